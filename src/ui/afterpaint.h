#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Runs a job once a window has handled its next update request: painted,
// when it shows, and flushed to the display. Work that must not share the
// event loop with that paint (the synchronous round trips to the display
// after a dialog closes, say) starts after it. A hidden window paints
// nothing: the job runs at once. Owned by the window while it waits; it
// goes with the window, job and all, and deletes itself once run.
class AfterPaint : public QObject {
    Q_OBJECT

public:
    static void run(QWidget *window, std::function<void()> job);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AfterPaint(QWidget *window, std::function<void()> job);
    void queueJob();

    std::function<void()> m_job;
};
