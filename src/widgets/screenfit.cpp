#include "screenfit.h"

#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// A window never shown reports a frame a pixel smaller than itself: none.
QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {std::max(0, client.left() - frame.left()), std::max(0, client.top() - frame.top()),
            std::max(0, frame.right() - client.right()), std::max(0, frame.bottom() - client.bottom())};
}

} // namespace

QRect fitFrame(const QRect &available, const QRect &wantedFrame)
{
    if (available.isEmpty())
        return wantedFrame;
    QRect fitted(wantedFrame.topLeft(), wantedFrame.size().boundedTo(available.size()));
    // Right and bottom first: where both ends cannot fit, the title bar and
    // the top-left corner are the ones kept on the screen.
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

void fitToScreen(QWidget *dialog, const QWidget *anchor)
{
    const QWidget *window = anchor ? anchor->window() : nullptr;
    QScreen *screen = window ? window->screen() : dialog->screen();
    if (!screen)
        return;
    // The minimum size is the layout's once it has been worked out.
    if (dialog->layout())
        dialog->layout()->activate();
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    // Before its first showing a dialog has no frame yet: the window manager
    // gives it the frame it gave the main window.
    QMargins frame = frameMargins(dialog);
    if (frame.isNull() && window)
        frame = frameMargins(window);
    QRect wanted = dialog->frameGeometry();
    wanted.setSize(dialog->size().grownBy(frame));
    if (!dialog->testAttribute(Qt::WA_Moved) && window && window != dialog)
        wanted.moveCenter(window->frameGeometry().center());
    const QRect fitted = fitFrame(screen->availableGeometry(), wanted);
    dialog->resize(fitted.size().shrunkBy(frame).expandedTo(dialog->minimumSize()));
    // A window's position is its frame's.
    dialog->move(fitted.topLeft());
}
