#include "afterpaint.h"

#include <QEvent>
#include <QWidget>

AfterPaint::AfterPaint(QWidget *window, std::function<void()> job) : QObject(window), m_job(std::move(job)) {}

void AfterPaint::run(QWidget *window, std::function<void()> job)
{
    if (!window->isVisible() || !window->updatesEnabled()) {
        job(); // nothing to wait for
        return;
    }
    auto *watch = new AfterPaint(window, std::move(job));
    window->installEventFilter(watch);
    // Asked for, so that a window with nothing new to show still has its turn.
    window->update();
}

bool AfterPaint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest) {
        watched->removeEventFilter(this);
        queueJob(); // after the paint this request starts
    }
    return false;
}

void AfterPaint::queueJob()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            const std::function<void()> job = std::move(m_job);
            deleteLater();
            if (job)
                job();
        },
        Qt::QueuedConnection);
}
