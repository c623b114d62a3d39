#pragma once

#include "blockread.h"
#include "comparison.h"
#include "drivelink.h"
#include "failurewords.h"
#include "linequeue.h"
#include "parameterimage.h"

#include <QLocale>
#include <vector>

#include <array>
#include <functional>

class ParameterImage;
class Progress;

// A download that stopped at word, written of DownloadTable's values
// acknowledged before it, for downloadEndText().
DownloadStop stoppedAt(int word, int written);
// What a download that stopped at word leaves in the drive; sent: word's
// own write went out, so the drive may have taken it.
QString downloadStoppedText(int word, int written, bool sent);

// How a download ended, for a caller that tells it itself.
struct DownloadOutcome {
    enum Kind {
        Written,        // every value acknowledged, not read back
        Verified,       // read back: the drive holds every setting
        NotTaken,       // read back: the drive holds others (notTaken)
        Unverified,     // written, but the read-back went unanswered
        Unacknowledged, // a write was given up on (failure, written)
    };
    Kind kind = Written;
    DriveLink::Failure failure;
    int written = 0;
    std::vector<Difference> notTaken;
    QString text; // what the box would say
};

// Writes a loaded parameter set to the drive one register at a time, each
// write sent when the drive has acknowledged the one before. A write that
// is not acknowledged is sent again; when it never is, the download stops,
// says where, and reads the drive back so that the window shows what the
// drive holds. User commands are refused while it runs.
//
// Verified (the program turns it on), a download that wrote every register
// reads them back and compares the settings with what it wrote: it says
// "Download complete, verified", or names each register the drive did not
// take. User commands wait for that too.
class ParameterDownload {
public:
    static constexpr int kSendsPerWrite = 4; // the first and three more

    // readBack shows what the drive holds after a download given up on, and
    // runs its argument once it has.
    ParameterDownload(DriveLink &link, ParameterImage &image, Progress &progress,
                      std::function<void(std::function<void()> then)> readBack)
        : m_link(link), m_image(image), m_progress(progress), m_readBack(std::move(readBack)),
          m_user(link, LinePriority::Sequence),
          m_verifyRead(m_user) {}

    void start();
    // start() in two steps: prepare() takes the link, so that nothing else
    // is sent, and sendFirst() sends the first write, unless the download
    // ended meanwhile (a lost port); for a caller that lets the window
    // settle in between.
    void prepare();
    void sendFirst();
    // Reply action: the write in flight was acknowledged.
    void DownloadStep();
    // Writes acknowledged so far.
    int position() const { return m_downloadPos; }
    bool running() const { return m_running && m_user.holding(); }
    // Ends it where it is and lets go of the link; the write in flight, if
    // any, may still reach the drive, and its answer runs nothing. Returns
    // where it stopped (interruptionText()); empty when it was not running.
    QString stop();

    void setVerified(bool verified) { m_verified = verified; }
    // Its owner on the line. A sequence of downloads (a bus load) holds the
    // line through it between drives: a download that found the line held
    // for it leaves it held.
    LineUser &lineUser() { return m_user; }
    bool verifying() const { return running() && m_verifying; }
    // While it runs, where it got, for the message of a lost port; empty
    // when it is not running.
    QString interruptionText() const;
    // Set, the end is told here instead of in a box, and a download given
    // up on reads nothing back: a caller loading several drives moves on.
    void setOutcomeHook(std::function<void(const DownloadOutcome &)> hook) { m_outcomeHook = std::move(hook); }

private:
    void sendCurrent();
    void unacknowledged(const DriveLink::Failure &failure);
    void end();
    void finish();
    void readBackDone(bool answered);
    void report(DownloadOutcome outcome);

    DriveLink &m_link;
    ParameterImage &m_image;
    Progress &m_progress;
    std::function<void(std::function<void()>)> m_readBack;
    LineUser m_user;
    BlockRead m_verifyRead;
    RegisterBlock m_written{}; // the words as the download started
    int m_downloadPos = 0;
    int m_sends = 0; // of the write in flight
    bool m_running = false;
    bool m_verified = false;
    bool m_verifying = false;
    bool m_ownHold = false; // it took the line itself, and gives it back
    std::function<void(const DownloadOutcome &)> m_outcomeHook;
};

// Why a write was given up on after attempts sends: "The drive did not
// acknowledge Vp (register 0x8006) after 4 attempts."
QString unacknowledgedText(int word, const DriveLink::Failure &failure, int attempts);

// "CurrentLimit (register 0x8002): file 12.00 A, drive 10.00 A; ...": the
// settings a drive did not take, one per differing parameter.
QString notTakenText(const std::vector<Difference> &rows, const QLocale &locale);
