#pragma once

#include "download.h"
#include "parameterimage.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class DriveLink;
class ReplyTimer;

// Loads one parameter file into several drives on the port, one after
// another: for each, the terminal address goes to it, the copy takes the
// file's words and the verified download writes and checks them, its end
// kept as that drive's result instead of a box. Cancelled, it stops after
// the drive in flight. At the end the terminal address goes back.
class BusLoad {
public:
    // How often it looks whether the drive in flight is done and the line free.
    static constexpr int kStepMs = 50;

    struct Result {
        enum Kind { Waiting, Loading, Verified, Failed, NotLoaded };
        uint8_t address = 0;
        Kind kind = Waiting;
        QString text; // "loaded and verified", "no answer", "differs: ..."
    };

    struct Hooks {
        // Puts the window's terminal address at a drive; throws an AppError
        // or ECommsError when the port will not open again.
        std::function<void(uint8_t address)> switchTo;
        std::function<void()> showFile; // the copy holds the file's words now
        std::function<void()> changed;  // a result
        std::function<void()> finished;
    };

    BusLoad(DriveLink &link, ParameterImage &image, ParameterDownload &download, ReplyTimer &ticks);
    ~BusLoad();
    Hooks &hooks() { return m_hooks; }

    // addresses: the drives to write, in order; restoreAddress: where the
    // terminal address goes at the end.
    void start(const ParameterImage &file, const std::vector<uint8_t> &addresses, uint8_t restoreAddress);
    void cancel() { m_cancelled = true; }
    // Ends it now, the download in flight with it, and puts the terminal
    // address back; returns what it ended, empty when it was not running.
    QString stop();
    bool running() const { return m_running; }
    bool cancelled() const { return m_cancelled; }
    const std::vector<Result> &results() const { return m_results; }
    // "2 of 3 drives loaded and verified. Not loaded: 7 (no answer)."
    QString summary() const;
    // Why the terminal address could not go back, if it could not.
    const QString &restoreError() const { return m_restoreError; }

    // The step timer's tick.
    void tick();

private:
    void next();
    void outcome(const DownloadOutcome &outcome);
    void finish();

    DriveLink &m_link;
    ParameterImage &m_image;
    ParameterDownload &m_download;
    ReplyTimer &m_ticks;
    Hooks m_hooks;
    ParameterImage m_file;
    std::vector<Result> m_results;
    size_t m_index = 0;
    uint8_t m_restoreAddress = 0;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_inFlight = false; // a download runs for m_results[m_index]
    QString m_restoreError;
};

// A drive's result in a few words.
QString outcomeText(const DownloadOutcome &outcome);
