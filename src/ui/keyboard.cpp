#include "keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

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
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        // isAncestorOf stops at a window's edge: a dialog of the window
        // has its own.
        if (!button || !m_window->isAncestorOf(button) || !button->isEnabled())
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

QWidget *firstInTabOrder(QWidget *window)
{
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(window))
            return w;
    }
    return nullptr;
}
