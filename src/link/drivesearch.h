#pragma once

#include "linequeue.h"

#include "scanplan.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class DriveLink;
class ReplyTimer;

// Looks for drives along a scan plan: at each line setting and address one
// read of the first register, whose answer is kept apart from the copy of
// the drive in use. It runs between the transactions of others: it starts
// once no request awaits its answer and nothing holds the link, and holds
// the link itself until it ends. The window's search and the CLI's scan are
// this one walk.
class DriveSearch {
public:
    // What a drive takes to turn round, beyond the line time and the link's latency.
    static constexpr int kTurnaroundMs = 20;
    // Round trips that vary by more than this make it ask twice: one silence
    // is no proof of absence there.
    static constexpr int kSteadyJitterMs = 3;
    // How often it looks whether the line is free before it starts.
    static constexpr int kWaitForLineMs = 50;

    struct Found {
        ScanPlan::Try at;
        int variant; // the drive's variant code; -1 when it refused the read
    };
    enum class End { Running, Completed, FirstFound, Cancelled, Failed };

    struct Hooks {
        // Puts the port at a line setting, reopening it; throws an AppError
        // or ECommsError when it cannot.
        std::function<void(const ScanPlan::Line &)> setLine;
        std::function<void(const Found &)> found;
        std::function<void()> progress; // a try is sent
        std::function<void()> finished;
    };

    // ticks: a timer of its own, for waiting until the line is free.
    DriveSearch(DriveLink &link, ReplyTimer &ticks);
    ~DriveSearch();
    Hooks &hooks() { return m_hooks; }

    // Starts at the first try of plan, at whatever line setting the port has
    // now (current: the plan's first, unless told otherwise).
    void start(ScanPlan plan, bool stopAtFirst, std::optional<ScanPlan::Line> portLine = {});
    // Ends it; a read in flight is left to its timeout, answered by nothing.
    void cancel();
    // Ends it with a reason, such as the port's loss.
    void fail(const QString &reason);

    bool running() const { return m_end == End::Running && m_started; }
    bool waitingForLine() const { return m_end == End::Running && !m_started; }
    End end() const { return m_end; }
    const QString &error() const { return m_error; }
    const ScanPlan &plan() const { return m_plan; }
    // Tries ended so far.
    size_t done() const { return m_index; }
    ScanPlan::Try current() const { return m_plan.at(m_index < m_plan.size() ? m_index : m_plan.size() - 1); }
    const std::vector<Found> &foundDrives() const { return m_found; }
    // The time the tries not yet sent take, if nothing answers them.
    int64_t remainingUs() const;

    // How long one try waits at a line setting on a link with this latency.
    static int tryWaitMs(const ScanPlan::Line &line, int latencyMs);
    // Every try waits this long instead (0: as tryWaitMs says).
    void setFixedWaitMs(int ms) { m_fixedWaitMs = ms; }

private:
    void tick();
    void sendTry();
    void ask();
    void answered(const std::vector<uint16_t> &words);
    void unanswered(const DriveLink::Failure &failure);
    void next();
    void finish(End end);
    int waitMs(const ScanPlan::Line &line) const;

    DriveLink &m_link;
    LineUser m_user;
    ReplyTimer &m_ticks;
    Hooks m_hooks;
    ScanPlan m_plan{{}, {}, {}, {{9600, Comm::Parity::None}, 1}};
    bool m_stopAtFirst = true;
    int m_fixedWaitMs = 0;
    bool m_started = false;
    bool m_askedAgain = false;
    std::optional<ScanPlan::Line> m_portLine;
    size_t m_index = 0;
    End m_end = End::Completed;
    QString m_error;
    std::vector<Found> m_found;
};
