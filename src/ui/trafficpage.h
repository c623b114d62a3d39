#pragma once

#include "appcontext.h"
#include "trafficlog.h"

#include <QTimer>
#include <functional>
#include <QWidget>

class FileChooser;
class FileWriter;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TForm1;

// The "Traffic" page: every frame the link sends and receives, with its
// time, direction, bytes and what the link made of it. The link's traffic
// hook only queues; the page takes a batch every kBatchMs.
class TrafficPage : public QWidget {
public:
    static constexpr int kBatchMs = 100;

    struct Controls {
        QPlainTextEdit *view;
        QPushButton *pause; // checkable
        QPushButton *clear;
        QPushButton *save;
        QLabel *status;
    };

    TrafficPage(AppContext context, FileChooser &logFiles, QWidget *parent = nullptr,
                const FileWriter *writer = nullptr);
    ~TrafficPage() override;

    // Becomes the window's last tab, "Traffic", and takes the link's
    // traffic hook, passing each record on to one installed before.
    void addTo(TForm1 &window);

    const Controls &controls() const { return m_controls; }
    TrafficLog &log() { return m_log; }
    // Moves the queued records into the view; the page's timer calls it.
    void takeBatch();

private:
    void recordArrived(const TrafficRecord &record);
    void pauseToggled(bool paused);
    void clearClicked();
    void saveClicked();
    void showState();

    AppContext m_context;
    FileChooser &m_logFiles;
    const FileWriter &m_writer;
    TrafficLog m_log;
    Controls m_controls{};
    QTimer m_batch;
};
