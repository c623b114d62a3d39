#include "textfit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// Condensed no further than this (per cent of the normal width), and no
// more than this many pixels below the designed height: beyond, a text is
// no longer comfortable to read.
constexpr int kNarrowestStretch = 80;
constexpr int kStretchStep = 2;
constexpr int kMostPixelsSmaller = 3;

} // namespace

int widestAdvance(const QFont &font, const QStringList &texts)
{
    int widest = 0;
    for (QFont::HintingPreference hinting :
         {font.hintingPreference(), QFont::PreferNoHinting, QFont::PreferFullHinting}) {
        QFont hinted = font;
        hinted.setHintingPreference(hinting);
        const QFontMetrics metrics(hinted);
        for (const QString &text : texts)
            widest = qMax(widest, metrics.horizontalAdvance(text));
    }
    return widest;
}

void fitFontToTexts(QWidget *box, const QStringList &texts, int width)
{
    QFont font = box->font();
    if (widestAdvance(font, texts) <= width)
        return;
    // Condensing keeps the designed character height, so it comes first.
    const int designed = font.pixelSize();
    for (int pixels = designed; pixels >= designed - kMostPixelsSmaller; --pixels) {
        font.setPixelSize(pixels);
        for (int stretch = 100; stretch >= kNarrowestStretch; stretch -= kStretchStep) {
            font.setStretch(stretch);
            if (widestAdvance(font, texts) <= width) {
                box->setFont(font);
                return;
            }
        }
    }
    box->setFont(font); // as much as can be read
}

void showWholeEntries(QComboBox *list)
{
    auto fitOpenList = [list] {
        QAbstractItemView *view = list->view();
        QStringList entries;
        int widest = 0;
        for (int i = 0; i < list->count(); ++i) {
            entries.append(list->itemText(i));
            widest = qMax(widest, QFontMetrics(view->font()).horizontalAdvance(entries.last()));
        }
        // The entries' own size hints carry the margins the style gives
        // them; the screen's hinting may make a text a little wider.
        int width = view->sizeHintForColumn(0) + widestAdvance(view->font(), entries) - widest
            + 2 * view->frameWidth();
        if (list->count() > list->maxVisibleItems())
            width += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
        view->setMinimumWidth(width);
    };
    fitOpenList();
    QAbstractItemModel *model = list->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, list, fitOpenList);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, fitOpenList);
    QObject::connect(model, &QAbstractItemModel::dataChanged, list, fitOpenList);
    QObject::connect(model, &QAbstractItemModel::modelReset, list, fitOpenList);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, list, fitOpenList);

    auto showText = [list] { list->setToolTip(list->currentText()); };
    showText();
    // The program sets a list's text with the list's signals blocked; its
    // text field still says when its text changes.
    if (QLineEdit *edit = list->lineEdit())
        QObject::connect(edit, &QLineEdit::textChanged, list, showText);
    QObject::connect(list, &QComboBox::currentTextChanged, list, showText);
}

namespace {

// The frame as QLineEdit paints its own.
QStyleOptionFrame panelOf(const QLineEdit *edit)
{
    QStyleOptionFrame panel;
    panel.initFrom(edit);
    panel.rect = edit->contentsRect();
    panel.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, edit) : 0;
    panel.midLineWidth = 0;
    panel.state |= QStyle::State_Sunken;
    if (edit->isReadOnly())
        panel.state |= QStyle::State_ReadOnly;
    panel.features = QStyleOptionFrame::None;
    return panel;
}

// Where QLineEdit puts its text: inside the style's contents, its own
// text margins and the margins it keeps besides.
QRect textArea(const QLineEdit *edit)
{
    constexpr int kHorizontalMargin = 2;
    constexpr int kVerticalMargin = 1;
    const QStyleOptionFrame panel = panelOf(edit);
    return edit->style()
        ->subElementRect(QStyle::SE_LineEditContents, &panel, edit)
        .marginsRemoved(edit->textMargins())
        .adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

// Paints the cut text in place of the field's own painting. A filter rather
// than a field of another class: a list given a new field puts it last in
// the window's tab order.
class MiddleElision : public QObject {
public:
    explicit MiddleElision(QLineEdit *edit) : QObject(edit), m_edit(edit) { edit->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit || event->type() != QEvent::Paint)
            return false;
        const QString shown = middleElidedText(m_edit);
        if (shown == m_edit->text())
            return false;
        QPainter painter(m_edit);
        const QStyleOptionFrame panel = panelOf(m_edit);
        m_edit->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, m_edit);
        painter.setPen(m_edit->palette().color(QPalette::Text));
        painter.drawText(textArea(m_edit),
                         int(QStyle::visualAlignment(m_edit->layoutDirection(), m_edit->alignment())), shown);
        return true;
    }

private:
    QLineEdit *m_edit;
};

} // namespace

QString middleElidedText(const QLineEdit *edit)
{
    // Editing needs the cursor on the real text.
    const QString whole = edit->text();
    const QFontMetrics metrics = edit->fontMetrics();
    const int room = textArea(edit).width();
    if (edit->hasFocus() || edit->echoMode() != QLineEdit::Normal || metrics.horizontalAdvance(whole) <= room)
        return whole;
    const QString ellipsis(QChar(0x2026));
    // The device's name whole, and as much of the folders before it as fits;
    // a name too long for that keeps its end, where ports differ.
    const qsizetype slash = whole.lastIndexOf(QLatin1Char('/'));
    const QString name = whole.mid(slash < 0 ? 0 : slash);
    if (metrics.horizontalAdvance(ellipsis + name) > room) {
        qsizetype kept = name.size();
        while (kept > 0 && metrics.horizontalAdvance(ellipsis + whole.right(kept)) > room)
            --kept;
        return ellipsis + whole.right(kept);
    }
    qsizetype start = slash;
    while (start > 0 && metrics.horizontalAdvance(whole.left(start) + ellipsis + name) > room)
        --start;
    return whole.left(start) + ellipsis + name;
}

void elideInTheMiddle(QComboBox *list)
{
    new MiddleElision(list->lineEdit());
}

namespace {

// Keeps the mask of a child up to date with where it lies on its parent.
class OutsideParentMask : public QObject {
public:
    explicit OutsideParentMask(QWidget *child) : QObject(child), m_child(child)
    {
        child->installEventFilter(this);
        child->parentWidget()->installEventFilter(this);
        update();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            update();
        return false;
    }

private:
    void update()
    {
        const QRect parentArea(m_child->mapFromParent(QPoint(0, 0)), m_child->parentWidget()->size());
        const QRegion outside = QRegion(m_child->rect()).subtracted(parentArea);
        // An empty mask would mean no mask: a child wholly inside paints.
        if (outside != m_child->mask())
            m_child->setMask(outside);
    }

    QWidget *m_child;
};

} // namespace

void paintOnlyOutsideParent(QWidget *child)
{
    new OutsideParentMask(child);
}
