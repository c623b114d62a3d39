#include "keyboard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

namespace {

const char kSendsToDrive[] = "bldcSendsToDrive";
const char kFocusedByUser[] = "bldcFocusedByUser";

bool sendsToDrive(const QObject *o)
{
    return o && o->property(kSendsToDrive).toBool();
}

// Return, or Enter of the keypad, with nothing else held.
bool isEnter(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Notes for each button that sends whether the user put the focus on it:
// Tab, a click or its shortcut did; a dialog opening, a program's setFocus
// or a focused control being disabled (Qt then tabs on by itself) did not.
// Enter clicks such a button only in the first case, and does nothing
// in the others. One for the application.
class SendingButtonFocus : public QObject {
public:
    explicit SendingButtonFocus(QObject *parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            m_pushedOn = false;
            const auto *key = static_cast<QKeyEvent *>(event);
            auto *button = qobject_cast<QPushButton *>(watched);
            if (!button || !sendsToDrive(button) || !isEnter(key))
                return false;
            if (button->isEnabled() && focusedByUser(button) && !key->isAutoRepeat())
                button->click();
            return true;
        }
        case QEvent::MouseButtonPress:
            m_pushedOn = false;
            return false;
        case QEvent::FocusOut: {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget)
                return false;
            // The focus leaves a control that can no longer hold it: where
            // it lands is Qt's choice, whatever reason it gives.
            if (!widget->isEnabled() || !widget->isVisible())
                m_pushedOn = true;
            if (sendsToDrive(widget) && !keepsPlace(static_cast<QFocusEvent *>(event)->reason()))
                widget->setProperty(kFocusedByUser, false);
            return false;
        }
        case QEvent::FocusIn: {
            const bool pushed = std::exchange(m_pushedOn, false);
            if (!sendsToDrive(watched))
                return false;
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            case Qt::MouseFocusReason:
            case Qt::ShortcutFocusReason:
                watched->setProperty(kFocusedByUser, true);
                break;
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
                watched->setProperty(kFocusedByUser, !pushed);
                break;
            case Qt::ActiveWindowFocusReason:
            case Qt::PopupFocusReason:
            case Qt::MenuBarFocusReason:
                break; // back where it was before the window or menu took it
            default:
                watched->setProperty(kFocusedByUser, false);
                break;
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    static bool keepsPlace(Qt::FocusReason reason)
    {
        return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
            || reason == Qt::MenuBarFocusReason;
    }
    static bool focusedByUser(const QPushButton *button) { return button->property(kFocusedByUser).toBool(); }

    bool m_pushedOn = false;
};

// Watches the application, so that it sees the key as it reaches the
// focused button, before the button's own handling, whenever that button
// was made. Goes with its window.
class EnterClicksButton : public QObject {
public:
    explicit EnterClicksButton(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!isEnter(key))
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        // isAncestorOf stops at a window's edge: a dialog of the window
        // has its own. A button that sends is the other filter's.
        if (!button || sendsToDrive(button) || !m_window->isAncestorOf(button) || !button->isEnabled())
            return false;
        // A held key clicks once, as Space does.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }

private:
    QWidget *m_window;
};

} // namespace

void clickButtonsOnEnter(QWidget *window)
{
    qApp->installEventFilter(new EnterClicksButton(window));
}

void markSendingButton(QPushButton *button)
{
    static QPointer<SendingButtonFocus> watcher;
    if (!watcher) {
        watcher = new SendingButtonFocus(qApp);
        qApp->installEventFilter(watcher);
    }
    button->setProperty(kSendsToDrive, true);
    button->setProperty(kFocusedByUser, false);
    button->setAutoDefault(false);
    button->setDefault(false);
}

void keepFocusOffSendingButtons(QWidget *area, QWidget *harmless)
{
    QWidget *focused = area->window()->focusWidget();
    const bool inArea = focused && (focused == area || area->isAncestorOf(focused));
    if ((!focused && area->isWindow())
        || (inArea && (sendsToDrive(focused) || !focused->isEnabled() || !focused->isVisibleTo(area))))
        harmless->setFocus(Qt::OtherFocusReason);
}

QWidget *firstInTabOrder(QWidget *window)
{
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(window))
            return w;
    }
    return nullptr;
}
