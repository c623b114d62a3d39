#include "designlook.h"

#include "textfit.h"

#include <QLabel>

void installFontSubstitutes()
{
    // The full-width colons of the captions come from the SongTi stand-in,
    // as on the system the window was drawn for, rather than from yet
    // another CJK font loaded for one glyph.
    QFont::insertSubstitutions(kSansSerif, {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                            QStringLiteral("DejaVu Sans"), QStringLiteral("AR PL UMing CN")});
    QFont::insertSubstitutions(kSongTi, {QStringLiteral("SimSun"), QStringLiteral("AR PL UMing CN"),
                                         QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("DejaVu Sans")});
}

QFont designFont(const QString &family, int pixelHeight)
{
    // Before the first look-up of a designed family: a family once
    // resolved stays resolved for the program's life.
    static const bool substituted = (installFontSubstitutes(), true);
    Q_UNUSED(substituted);
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

namespace {

// How far a label's text may run: to the end of its box, and not under a
// control placed over its row to its right.
int roomForText(const QLabel *label, bool fitsText)
{
    int room = fitsText ? QWIDGETSIZE_MAX : label->contentsRect().width();
    const QObjectList &siblings = label->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(label) + 1; i < siblings.size(); ++i) { // stacked above
        const auto *w = qobject_cast<const QWidget *>(siblings.at(i));
        if (!w || w->isWindow() || w->x() <= label->x() || w->y() >= label->y() + label->height()
            || w->y() + w->height() <= label->y())
            continue;
        room = qMin(room, w->x() - label->x());
    }
    return room;
}

} // namespace

void fitLabelsToText(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue;
        const bool fitsText = label->property("fitsText").toBool();
        fitFontToTexts(label, {label->text()}, roomForText(label, fitsText));
        if (!fitsText)
            continue;
        label->adjustSize();
        // As wide as the screen's hinting may make the text.
        const int frame = label->width() - label->contentsRect().width();
        label->resize(qMax(label->width(), widestAdvance(label->font(), {label->text()}) + frame), label->height());
    }
}
