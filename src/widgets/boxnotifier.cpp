#include "boxnotifier.h"

#include "handlerguard.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>

namespace {

// A box with a short text ("overtime") is narrower than its title: the
// window manager would cut the title. The title bar's font is the window
// manager's; a bold face of the application's title-bar font is as wide as
// the usual ones, and the bar holds an icon and up to three buttons.
void widenForTitle(QMessageBox *box)
{
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    if (!grid)
        return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int bar = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    const int width = QFontMetrics(font).horizontalAdvance(box->windowTitle()) + 4 * bar;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

BoxNotifier::BoxNotifier(const QString &title) : m_title(title), m_receiver(std::make_unique<QObject>()) {}

BoxNotifier::~BoxNotifier()
{
    // The box may outlive us as a child of a window: it must no longer
    // call back.
    m_receiver.reset();
    delete m_open;
}

void BoxNotifier::message(const QString &text)
{
    post({Kind::Message, text, {}, {}, {}});
}

void BoxNotifier::messageThen(const QString &text, std::function<void()> afterClose)
{
    Box box{Kind::Message, text, {}, {}, {}};
    if (afterClose)
        box.afterClose.push_back(std::move(afterClose));
    post(std::move(box));
}

void BoxNotifier::askThen(const QString &text, const QString &confirm, std::function<void()> onConfirm)
{
    Box box{Kind::Question, text, confirm, {}, {}};
    if (onConfirm)
        box.afterClose.push_back(std::move(onConfirm));
    post(std::move(box));
}

void BoxNotifier::offerThen(const QString &text, const QString &informative, const QString &action,
                            std::function<void()> onAction)
{
    Box box{Kind::Offer, text, informative, {}, action};
    if (onAction)
        box.afterClose.push_back(std::move(onAction));
    post(std::move(box));
}

void BoxNotifier::error(const QString &text, const QString &detail)
{
    post({Kind::Error, text, detail, {}, {}});
}

void BoxNotifier::whenIdle(std::function<void()> whenIdle)
{
    if (m_boxes.empty()) {
        whenIdle();
        return;
    }
    m_whenIdle = std::move(whenIdle);
}

void BoxNotifier::post(Box box)
{
    // A source that repeats itself (a stray byte every few milliseconds)
    // adds nothing while the user has not read the first box.
    for (Box &queued : m_boxes) {
        if (queued.kind == box.kind && queued.text == box.text && queued.detail == box.detail
            && queued.action == box.action) {
            for (auto &step : box.afterClose)
                queued.afterClose.push_back(std::move(step));
            return;
        }
    }
    m_boxes.push_back(std::move(box));
    if (!m_open)
        showNext();
}

QWidget *BoxNotifier::parentForBox() const
{
    // A box parented to the main window would open behind a modal dialog.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return m_parent;
}

void BoxNotifier::showNext()
{
    if (m_boxes.empty()) {
        if (auto idle = std::exchange(m_whenIdle, nullptr))
            idle();
        return;
    }
    const Box &next = m_boxes.front();
    const QMessageBox::Icon icon = next.kind == Kind::Error      ? QMessageBox::Critical
                                   : next.kind == Kind::Question ? QMessageBox::Question
                                                                 : QMessageBox::NoIcon;
    auto *box = new QMessageBox(icon, m_title, next.text,
                                next.kind == Kind::Question ? QMessageBox::NoButton : QMessageBox::Ok, parentForBox());
    if (next.kind == Kind::Question) {
        box->addButton(next.detail, QMessageBox::AcceptRole);
        // Enter or Escape right away writes nothing.
        QPushButton *cancel = box->addButton(QMessageBox::Cancel);
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
    } else if (!next.detail.isEmpty()) {
        box->setInformativeText(next.detail);
    }
    if (next.kind == Kind::Offer)
        box->addButton(next.action, QMessageBox::ActionRole);
    widenForTitle(box);
    // Modal as exec() would make it, but shown from the running loop.
    box->setWindowModality(Qt::ApplicationModal);
    m_open = box;
    QObject::connect(box, &QDialog::finished, m_receiver.get(), [this, box] { closed(box); });
    QObject::connect(box, &QObject::destroyed, m_receiver.get(), [this, box] {
        if (m_open == box)
            lost();
    });
    box->show();
}

void BoxNotifier::closed(QMessageBox *box)
{
    if (m_open != box)
        return;
    m_open = nullptr;
    box->deleteLater();
    Box done = std::move(m_boxes.front());
    m_boxes.pop_front();
    // A question goes on only with its confirm button, an offer with its own.
    const QMessageBox::ButtonRole role =
        box->clickedButton() ? box->buttonRole(box->clickedButton()) : QMessageBox::InvalidRole;
    if ((done.kind == Kind::Question && role != QMessageBox::AcceptRole)
        || (done.kind == Kind::Offer && role != QMessageBox::ActionRole))
        done.afterClose.clear();
    for (const auto &step : done.afterClose)
        runGuarded(*this, step);
    // A step may have shown the next box already.
    if (!m_open)
        showNext();
}

void BoxNotifier::lost()
{
    // Destroyed with its parent window, unread: what was to follow it is
    // dropped, and the rest waits for the event loop, which no longer runs
    // when the program is ending.
    m_open = nullptr;
    m_boxes.pop_front();
    QTimer::singleShot(0, m_receiver.get(), [this] {
        if (!m_open)
            showNext();
    });
}
