#pragma once

#include "blockread.h"
#include "comparison.h"
#include "linequeue.h"
#include "wordwrite.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class DriveLink;
class ParameterImage;

// Writes chosen settings to the drive one register at a time, each once the
// drive has acknowledged the one before (sent again when it is not, as the
// download does), then reads the drive back and compares. User commands are
// refused meanwhile, as during a download.
class SelectedWrite {
public:
    static constexpr int kSendsPerWrite = 4;

    using Write = WordWrite;
    struct Result {
        int total = 0;
        int written = 0;    // acknowledged
        int stoppedAt = -1; // the word never acknowledged; -1 when every one was
        DriveLink::Failure failure; // why it was not
        bool readBack = false;
        std::vector<Difference> notTaken; // written but not held, by parameter

        bool verified() const { return stoppedAt < 0 && readBack && notTaken.empty(); }
        QString text(const QLocale &locale) const;
    };

    SelectedWrite(DriveLink &link, ParameterImage &image)
        : m_link(link), m_image(image), m_user(link, LinePriority::Sequence), m_read(m_user) {}

    // done runs once, with the image holding what the drive answered.
    void start(std::vector<Write> writes, std::function<void(const Result &)> done);
    bool running() const;
    // While it runs, where it got, for the message of a lost port.
    QString interruptionText() const;

private:
    void sendCurrent();
    void acknowledged();
    void unacknowledged(const DriveLink::Failure &failure);
    void readBack();
    void readBackDone(bool answered);

    DriveLink &m_link;
    ParameterImage &m_image;
    LineUser m_user;
    BlockRead m_read;
    std::vector<Write> m_writes;
    std::function<void(const Result &)> m_done;
    Result m_result;
    size_t m_pos = 0;
    int m_sends = 0;
    bool m_running = false;
};
