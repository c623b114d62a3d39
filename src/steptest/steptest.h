#pragma once

#include "linequeue.h"

#include "drivelink.h"
#include "stepfiguretext.h"
#include "stepplan.h"
#include "stepresponse.h"

#include <QLocale>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// One reading during a step test, the speeds in RPM.
struct StepSample {
    double ms = 0; // since its run began
    int setpointRpm = 0;
    int velFeedRpm = 0;
    int velFeedbackRpm = 0;
    uint16_t warnings = 0;
};

// One run of the step with one gain set: its readings, where its two edges
// were written, and the figures of each.
struct StepRun {
    GainSet gains;
    std::vector<StepSample> samples;
    std::optional<double> upMs;   // the write of the target speed
    std::optional<double> downMs; // the write of the start speed
    std::optional<EdgeFigures> up;
    std::optional<EdgeFigures> down;
    double samplesPerSecond = 0;
};

// A restoring write at the end of a test, and whether the drive acknowledged it.
struct RestoreWrite {
    int word;
    uint16_t value;
    QString what;      // "the start speed, 500 RPM"
    QString ifMissing; // what the drive may still be doing without it
    bool done = false;
};

// The speed step test: with the drive in input mode "Internal setting" it
// steps InternalSpeed from a start speed to a target and back, reading the
// speeds back to back, once with the drive's gains and, if asked, once
// more with a second set. It holds the link from its start until every
// restoring write has been acknowledged or given up on, and ends at once
// on a stop, a warning, a speed above the limit, an unanswered read, a
// refused or lost write, or the loss of the port.
class StepTest {
public:
    // A read of the speeds unanswered this long ends the test, or the
    // link's own answer timeout if that is longer.
    static constexpr int kReadGiveUpMs = 500;
    // Sends of one restoring write before it is given up on.
    static constexpr int kRestoreAttempts = 3;
    // Before the step, the speed must stay this long within the settling
    // band around the start speed (or the hold time pass).
    static constexpr int kSteadyBeforeStepMs = 250;
    // ... or this long at most (or the hold time, if shorter), and the
    // drive's ramp to the start speed on top: a noisy drive may never stay
    // within the band.
    static constexpr int kMaxLeadInMs = 3000;
    static constexpr uint16_t kSpeedsRegister = 0x8008; // VelFeed .. WarningStates
    static constexpr uint16_t kSpeedsCount = 5;

    enum class Phase { Idle, Reading, Ready, Running, Restoring, KeepingGains, Finished };
    enum class End { None, Completed, Stopped, Warning, OverSpeed, ReadUnanswered, WriteFailed, PortLost, Refused };

    struct Hooks {
        std::function<void()> planReady;              // prepare() has read the drive
        std::function<void(const StepSample &)> sample; // of runs().back()
        std::function<void()> phaseChanged;
        std::function<void()> finished; // the test, or a read or a keep of gains, has ended
        // A kept gain the drive has acknowledged, for the window's copy.
        std::function<void(int word, uint16_t value)> gainKept;
    };

    explicit StepTest(DriveLink &link);
    ~StepTest();
    StepTest(const StepTest &) = delete;
    StepTest &operator=(const StepTest &) = delete;
    Hooks &hooks() { return m_hooks; }

    // Reads the drive afresh and makes the plan for these settings; the
    // line must be free but for a poll.
    void prepare(const StepSettings &settings);
    // The user's explicit start, for the plan prepare() made. Refused (and
    // nothing written) when the plan refuses or the line is busy.
    bool start();
    // Stop, Escape, a signal: the next request writes the start speed back.
    void stop();
    // Writes the set to Vp and Vi, each acknowledged before the next.
    bool keepGains(const GainSet &gains);

    Phase phase() const { return m_phase; }
    bool busy() const { return m_phase == Phase::Reading || m_phase == Phase::Running || m_phase == Phase::Restoring
                               || m_phase == Phase::KeepingGains; }
    const std::optional<StepPlan> &plan() const { return m_plan; }
    const std::vector<StepRun> &runs() const { return m_runs; }
    End end() const { return m_end; }
    const QString &endText() const { return m_endText; }
    const std::vector<RestoreWrite> &restores() const { return m_restores; }
    // Every restoring write reached the drive (true when none was needed).
    bool restored() const;
    // What ended it, what was written back, and what did not reach the drive.
    QString report() const;
    // Samples a second over the runs so far.
    double sampleRate() const;

private:
    struct Step {
        enum Kind { Write, Steady, Up, Hold, Down, NewRun } kind;
        int word = 0;
        uint16_t value = 0;
    };

    void setPhase(Phase phase);
    void take();
    void release();
    // Every transaction of the test ends here.
    void ended(const LineEnd &end, void (StepTest::*answered)(const LineEnd &),
               void (StepTest::*unanswered)(const DriveLink::Failure &));
    void planRead();
    void planAnswered(const LineEnd &end);
    void planUnanswered(const DriveLink::Failure &failure);
    void next();
    void runStep();
    void sendWrite(int word, uint16_t value);
        void writeAcked(const LineEnd &);
    void writeLost(const DriveLink::Failure &failure);
    void sendRead();
    void readAnswered(const LineEnd &end);
    void readUnanswered(const DriveLink::Failure &failure);
    bool holdOver(const StepSample &s);
    void fail(End end, const QString &text);
    void beginRestore();
    void restoreNext();
    void restoreAcked(const LineEnd &);
    void restoreLost(const DriveLink::Failure &failure);
    void portLost();
    void finish();
    double runMs() const;
    void measure(StepRun &run, bool upEdge) const;

    DriveLink &m_link;
    LineUser m_user;
    Hooks m_hooks;
    Phase m_phase = Phase::Idle;
    StepSettings m_settings;
    std::optional<StepPlan> m_plan;
    std::vector<Step> m_steps;
    size_t m_step = 0;
    std::vector<StepRun> m_runs;
    int64_t m_runStartUs = 0;
    double m_phaseStartMs = 0; // when the step in hand began, run time
    double m_steadySinceMs = -1;
    double m_leadInMs = 0; // the most the step in hand waits for the start speed
    int m_setpointRpm = 0;
    bool m_stopRequested = false;
    bool m_wroteAny = false;
    bool m_gainsTouched = false;
    bool m_inputTouched = false;
    std::vector<int> m_rampsTouched; // RiseTime, DecTime: written 0
    End m_end = End::None;
    QString m_endText;
    std::vector<RestoreWrite> m_restores;
    size_t m_restore = 0;
    int m_attempts = 0;
    Request m_lastWrite; // for the words of its loss
};
