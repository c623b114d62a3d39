/*
 * Runs the step test against the simulated drive and checks each way it can end. A test goes from
 * prepare, which reads the drive and builds a plan, through start to writes and feedback reads,
 * and then restores what it changed. The fixtures move the line, the clock and the drive model on
 * together, one millisecond at a time, so events can be placed at an exact moment. Results are
 * read both from the drive's registers and from the frames sent, since a refused write shows only
 * in the frames.
 */
#include "sessionfixture.h"

#include "pollscheduler.h"
#include "parameterimage.h"
#include "steptest.h"
#include "units.h"

#include <functional>
#include <tuple>

namespace {

using End = StepTest::End;

// The step test on a link to the drive model. The drive is found in input
// mode "analog input" with InternalSpeed 1000 RPM, Vp 300, Vi 50, a
// VelocityLimit of 4000 RPM and no ramps (RiseTime and DecTime 0); each
// millisecond of the test the drive model moves on by one.
struct StepFixture : SessionFixture {
    // Built on the link alone, without the session, so the session's own requests and the test's
    // meet only in the link's queue.
    StepTest test{link};
    int finished = 0;
    bool frozen = false; // the drive model's live values stay as the test set them

    // Mode 0 and 1000 RPM differ from what the test writes, so a forgotten restore shows up in the
    // registers.
    StepFixture()
    {
        drive.setReg(InputSelect, 0);
        drive.setReg(InternalSpeed, RpmToSpeed(1000));
        drive.setReg(Vp, 300);
        drive.setReg(Vi, 50);
        drive.setReg(VelocityLimit, RpmToSpeed(4000));
        drive.setReg(RiseTime, 0);
        drive.setReg(DecTime, 0);
        // Counts calls instead of setting a flag, so a test that reports its end twice is caught.
        test.hooks().finished = [this] { ++finished; };
        // The plan's text names the port, and a test below looks for this path in it.
        comm.setCommName(QStringLiteral("/dev/ttyUSB0"));
    }
    // Static because plan uses it as a default argument, which cannot call a member that needs an
    // object.
    static StepSettings settings()
    {
        StepSettings s;
        s.startRpm = 500;
        s.targetRpm = 1500;
        s.holdMs = 1000;
        return s;
    }
    // Reads the drive and shows the plan; true when it may start.
    bool plan(const StepSettings &s = settings())
    {
        // prepare only queues the reads, and the plan exists once they are answered. The pointer
        // is tested before the refusals because an unanswered read leaves no plan.
        test.prepare(s);
        answer();
        return test.plan() && test.plan()->refusals().isEmpty();
    }
    // Lets time pass a millisecond at a time, each request answered as it
    // comes, until the test ends or maxMs; at atMs, what the row does.
    void run(int maxMs, int atMs = -1, const std::function<void(StepFixture &)> &at = {})
    {
        // maxMs bounds a test that never ends, and the caller's check of the end then fails. The
        // default atMs of -1 matches no millisecond, so nothing is triggered.
        for (int ms = 0; ms < maxMs && test.busy(); ++ms) {
            // Comes before the delivery, so a fault set at millisecond 0 is in place before the
            // first request is answered.
            if (ms == atMs && at)
                at(*this);
            comm.deliver();
            clock.advance(1);
            // The model would compute a new speed in its next step and overwrite a VelFeedback set
            // by hand.
            if (!frozen)
                drive.advance(1);
        }
    }
    // The registers a test without ramp removal may write, read from the drive model itself and
    // not from what the test believes it holds.
    struct Words {
        int inputSelect, internalSpeed, vp, vi, warnings;
        bool operator==(const Words &o) const
        {
            return inputSelect == o.inputSelect && internalSpeed == o.internalSpeed && vp == o.vp && vi == o.vi
                && warnings == o.warnings;
        }
    };
    Words words() const
    {
        return {drive.reg(InputSelect), drive.reg(InternalSpeed), drive.reg(Vp), drive.reg(Vi), drive.reg(WarningStates)};
    }
    // Writes sent, as (register, value).
    std::vector<std::pair<int, int>> writes() const
    {
        // Taken from the frames sent, so writes that were refused or lost are listed as well.
        // Function 6 writes a single register.
        std::vector<std::pair<int, int>> out;
        for (const Request &r : requests())
            if (r.function == 6)
                out.push_back({r.reg, r.value});
        return out;
    }
};

std::ostream &operator<<(std::ostream &os, const StepFixture::Words &w)
{
    return os << "{InputSelect " << w.inputSelect << ", InternalSpeed " << w.internalSpeed << ", Vp " << w.vp
              << ", Vi " << w.vi << ", WarningStates " << w.warnings << "}";
}

MemoryComm::Fault faultOn(const std::vector<uint8_t> &frame, int function, int reg, int value = -1)
{
    // Bytes 2 and 3 hold the register and 4 and 5 the value, high byte first. A negative value
    // matches any, while a given one can refuse the target speed and still let the start speed
    // through to the same register.
    const bool match = frame[1] == function && (frame[2] << 8 | frame[3]) == reg
                    && (value < 0 || (frame[4] << 8 | frame[5]) == value);
    return match ? MemoryComm::Fault::Exception : MemoryComm::Fault::None;
}

// Every way a started test ends, and what the drive holds afterwards.
TEST(StepTestEnds, EveryEndLeavesTheDriveAsFoundOrSaysWhatItCouldNot)
{
    // The two states most ends leave behind. They differ only in WarningStates, where 64 is the
    // soft disable.
    const StepFixture::Words asFound{0, RpmToSpeed(1000), 300, 50, 0};
    const StepFixture::Words disabled{0, RpmToSpeed(1000), 300, 50, 64};
    struct Row {
        const char *name;
        std::function<void(StepSettings &)> settings;
        int atMs;
        std::function<void(StepFixture &)> at;
        End end;
        StepFixture::Words after;
        bool restored;
        const char *told; // in the report
    };
    // Each row edits a fresh copy of the settings; this one keeps the defaults.
    const auto none = [](StepSettings &) {};
    const auto secondGains = [](StepSettings &s) { s.secondGains = GainSet{500, 80}; };
    const Row rows[] = {
        {"completed, with a second gain set", secondGains, -1, {}, End::Completed, asFound, true, "completed"},
        {"Stop mid-hold soft-disables", secondGains, 1500, [](StepFixture &f) { f.test.stop(); }, End::Stopped,
         disabled, true, "Stopped by the user"},
        {"Stop mid-hold without soft disable", [](StepSettings &s) { s.softDisableWhenStopped = false; }, 1500,
         [](StepFixture &f) { f.test.stop(); }, End::Stopped, asFound, true, "Stopped"},
        {"a warning lights", none, 1200, [](StepFixture &f) { f.drive.setReg(WarningStates, 8); }, End::Warning,
         disabled, true, "OverCurrent"},
        {"feedback above the limit", none, 800,
         [](StepFixture &f) {
             // Without freezing, the model would replace the feedback before the test reads it.
             f.frozen = true;
             // One count above the limit, the smallest excess there is.
             f.drive.setReg(VelFeedback, RpmToSpeed(4000) + 1);
         },
         End::OverSpeed, disabled, true, "above the VelocityLimit"},
        {"the target write refused", none, 0,
         [](StepFixture &f) {
             // Only the 1500 RPM value is refused. The start speed goes to the same register, and
             // the way back needs it to succeed for the row to end restored.
             f.comm.fault = [](const std::vector<uint8_t> &fr) { return faultOn(fr, 6, 0x800E, RpmToSpeed(1500)); };
         },
         End::WriteFailed, disabled, true, "refused it"},
        {"a read unanswered", none, 1200,
         [](StepFixture &f) {
             f.comm.fault = [](const std::vector<uint8_t> &fr) {
                 // Reads fail but writes are still acknowledged, which is why this row can end as
                 // restored.
                 return fr[1] == 3 ? MemoryComm::Fault::Unanswered : MemoryComm::Fault::None;
             };
         },
         End::ReadUnanswered, disabled, true, "did not answer"},
        {"the soft disable refused on the way back", none, 1200,
         [](StepFixture &f) {
             // The stop comes first, so the refusal meets the soft disable of the way back.
             // Ignoring the write keeps the model's register at 0, and the fault makes the answer
             // an exception.
             f.test.stop();
             f.drive.ignoreWrites(WarningStates);
             f.comm.fault = [](const std::vector<uint8_t> &fr) { return faultOn(fr, 6, 0x800C); };
         },
         End::Stopped, asFound, false, "NOT written: 64 (soft disable) to 0x800C (WarningStates)"},
        {"the port lost", none, 1200,
         [](StepFixture &f) {
             // With the port gone no restoring write can go out. The drive stays in mode 2 at the
             // target speed, and the report has to say so.
             f.comm.stopComm();
             f.link.portLost(QStringLiteral("cable pulled"));
         },
         End::PortLost, StepFixture::Words{2, RpmToSpeed(1500), 300, 50, 0}, false,
         "NOT written: the start speed, 500 RPM to 0x800E (InternalSpeed)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StepFixture f;
        // Settings are edited before the plan is read, since the plan is made from them.
        StepSettings s = StepFixture::settings();
        row.settings(s);
        ASSERT_TRUE(f.plan(s));
        ASSERT_TRUE(f.test.start());
        f.run(10'000, row.atMs, row.at);
        EXPECT_EQ(f.test.phase(), StepTest::Phase::Finished);
        EXPECT_EQ(f.finished, 1);
        EXPECT_EQ(f.test.end(), row.end);
        EXPECT_EQ(f.words(), row.after);
        EXPECT_EQ(f.test.restored(), row.restored);
        EXPECT_TRUE(f.test.report().contains(QLatin1String(row.told))) << f.test.report().toStdString();
        // When something could not be written back the drive may still be running, so the report
        // must also say what will stop it.
        if (!row.restored) {
            EXPECT_TRUE(f.test.report().contains(QLatin1String("only its EN input or its power stops it")));
        }
        // A queue still held would keep other requests, such as the monitor's poll, waiting after
        // the test. This is checked for every end, the lost port included.
        EXPECT_FALSE(f.link.queue().held());
        EXPECT_EQ(f.drive.eepromStores(), 0);
    }
}

TEST(StepTestEnds, ALostRestoringWriteIsSentAgain)
{
    StepFixture f;
    ASSERT_TRUE(f.plan());
    ASSERT_TRUE(f.test.start());
    // Lives in the test body, outside both callbacks, because the fault goes on counting in it
    // after the callback that installed it has returned.
    int lost = 0;
    f.run(10'000, 1200, [&](StepFixture &fx) {
        fx.test.stop();
        // The first two sends of the start speed never reach the drive.
        fx.comm.fault = [&](const std::vector<uint8_t> &fr) {
            // The first start-speed write, at the beginning of the test, is not counted, as the
            // fault is only installed at 1200 ms.
            const bool startSpeed = fr[1] == 6 && (fr[2] << 8 | fr[3]) == 0x800E && (fr[4] << 8 | fr[5]) == RpmToSpeed(500);
            // The counter moves only on a start-speed frame: it is 0 and 1 for the two that are
            // lost and 2 for the one let through. That leaves 3, so the write was sent exactly
            // three times.
            return startSpeed && lost++ < 2 ? MemoryComm::Fault::Lost : MemoryComm::Fault::None;
        };
    });
    EXPECT_EQ(lost, 3);
    EXPECT_TRUE(f.test.restored()) << f.test.report().toStdString();
    EXPECT_EQ(f.drive.reg(InternalSpeed), RpmToSpeed(1000));
}

TEST(StepTestRun, StepsBetweenTheSpeedsAndMeasuresBothEdgesOfEachRun)
{
    StepFixture f;
    StepSettings s = StepFixture::settings();
    s.secondGains = GainSet{500, 80};
    ASSERT_TRUE(f.plan(s));
    ASSERT_TRUE(f.test.start());
    // Two runs of two holds each, plus the lead-in and the way back, need more time than the
    // single run's 10 s.
    f.run(20'000);
    ASSERT_EQ(f.test.end(), End::Completed) << f.test.report().toStdString();
    // The set-point first, then the mode that makes it count; the second set
    // while the motor turns at the start speed; then back as found.
    const std::vector<std::pair<int, int>> expected = {
        {0x800E, RpmToSpeed(500)}, {0x8010, 2},   {0x800E, RpmToSpeed(1500)}, {0x800E, RpmToSpeed(500)},
        {0x8006, 500},             {0x8007, 80},  {0x800E, RpmToSpeed(1500)}, {0x800E, RpmToSpeed(500)},
        {0x8006, 300},             {0x8007, 50},  {0x8010, 0},                {0x800E, RpmToSpeed(1000)}};
    // Comparing the whole list also rules out extra writes. On the way back mode 0 goes before the
    // 1000 RPM found, because in mode 2 that set-point would still move the motor.
    EXPECT_EQ(f.writes(), expected);
    ASSERT_EQ(f.test.runs().size(), 2u);
    EXPECT_EQ(f.test.runs()[1].gains, (GainSet{500, 80}));
    for (const StepRun &run : f.test.runs()) {
        ASSERT_TRUE(run.up && run.down);
        // Measured on the edge of its own direction, whatever the drive's dynamics.
        for (const EdgeFigures *edge : {&*run.up, &*run.down}) {
            ASSERT_TRUE(edge->t10Ms && edge->t90Ms && edge->settlingMs);
            EXPECT_LT(*edge->t10Ms, *edge->t90Ms);
            EXPECT_LE(*edge->t90Ms, *edge->settlingMs);
            // The settling time has to fall inside the hold, or it would have been taken from the
            // next step's samples.
            EXPECT_LT(*edge->settlingMs, s.holdMs);
        }
        EXPECT_EQ(run.up->toRpm, 1500);
        EXPECT_EQ(run.down->toRpm, 500);
        // Sampling must cover the whole hold after the step down, or the down edge would be
        // measured on a shortened curve.
        EXPECT_GE(run.samples.back().ms - *run.downMs, s.holdMs);
        EXPECT_GT(run.samplesPerSecond, 400); // one read a millisecond, at most
    }
}

// A soft-disabled drive is not a reason to refuse, unlike a short or an over voltage: the plan
// announces that it will be enabled and what is put back.
TEST(StepTestRun, ADriveFoundSoftDisabledIsEnabledForTheTestAndDisabledAtTheEnd)
{
    StepFixture f;
    f.drive.setReg(WarningStates, 64);
    ASSERT_TRUE(f.plan());
    EXPECT_TRUE(f.test.plan()->text().contains(QLatin1String("0x800C WarningStates: 0 (soft enable); restored to 64")));
    ASSERT_TRUE(f.test.start());
    f.run(10'000);
    EXPECT_EQ(f.test.end(), End::Completed) << f.test.report().toStdString();
    EXPECT_EQ(f.drive.reg(WarningStates), 64);
    const auto w = f.writes();
    // Counts only the enabling write of 0. The closing write of 64 is covered by the register
    // check above.
    EXPECT_EQ(std::count(w.begin(), w.end(), std::pair{0x800C, 0}), 1);
}

TEST(StepTestRun, TheMonitorPollWaitsWhileATestRuns)
{
    StepFixture f;
    // Ticks on the fixture's clock, so the poll comes due many times while run moves that clock.
    ManualTimer ticks{f.clock, 50};
    PollScheduler poller{f.link, f.session.image(), ticks, f.clock};
    ASSERT_TRUE(f.plan());
    poller.start();
    // Finishes the first poll before the test starts, so none is left in the queue to be mistaken
    // for a new one.
    f.answer();
    ASSERT_TRUE(f.test.start());
    const size_t before = f.comm.written.size();
    f.run(10'000);
    ASSERT_EQ(f.test.end(), End::Completed);
    for (size_t i = before; i < f.comm.written.size(); ++i) {
        const auto &fr = f.comm.written[i];
        // A poll is known by function 3 and start register 0x8005. This works only as long as the
        // test's own feedback reads begin at another register.
        EXPECT_FALSE(fr[1] == 3 && (fr[2] << 8 | fr[3]) == 0x8005) << "a poll at frame " << i;
    }
}

// What may not start, and that nothing is written when it does not.
TEST(StepTestRefusals, NothingIsWrittenWhenThePlanRefuses)
{
    struct Row {
        const char *name;
        std::function<void(StepFixture &, StepSettings &)> set;
        const char *reason;
    };
    // The reason is only part of the message, so a row fails if the plan refuses for some other
    // cause. WarningStates 1 and 32 refuse here, though 64 alone does not.
    const Row rows[] = {
        {"short", [](StepFixture &f, StepSettings &) { f.drive.setReg(WarningStates, 1); }, "Short"},
        {"over voltage", [](StepFixture &f, StepSettings &) { f.drive.setReg(WarningStates, 32); }, "OverVoltage"},
        {"target above the limit", [](StepFixture &, StepSettings &s) { s.targetRpm = 4001; }, "above the drive's VelocityLimit"},
        // 39322 RPM converts to 65537 speed units, which would go out as 1.
        {"39322 RPM", [](StepFixture &, StepSettings &s) { s.targetRpm = 39322; }, "39322 RPM is above"},
        {"a limit that does not convert back exactly",
         [](StepFixture &f, StepSettings &s) {
             // 6666 counts times 0.6 is 3999.6 RPM. The limit is shown rounded down as 3999, so a
             // target of 4000 cannot appear to be within it.
             f.drive.setReg(VelocityLimit, 6666); // 3999.6 RPM
             s.targetRpm = 4000;
         },
         "above the drive's VelocityLimit, 3999 RPM"},
        {"a negative start", [](StepFixture &, StepSettings &s) { s.startRpm = -10; }, "negative"},
        {"no step", [](StepFixture &, StepSettings &s) { s.targetRpm = s.startRpm; }, "the same"},
        {"hold beyond 30 s", [](StepFixture &, StepSettings &s) { s.holdMs = 30'001; }, "hold time"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StepFixture f;
        StepSettings s = StepFixture::settings();
        row.set(f, s);
        EXPECT_FALSE(f.plan(s));
        // A refused plan still exists, so that its reasons can be shown; only start turns it down.
        ASSERT_TRUE(f.test.plan());
        EXPECT_TRUE(f.test.plan()->refusals().join(' ').contains(QLatin1String(row.reason)))
            << f.test.plan()->refusals().join(' ').toStdString();
        EXPECT_FALSE(f.test.start());
        // Gives a test that started after all the time to send its writes, so the next check would
        // see them.
        f.run(100);
        EXPECT_TRUE(f.writes().empty());
    }
}

TEST(StepTestRefusals, NoStartWithoutAFreshPlanForThisDrive)
{
    StepFixture f;
    EXPECT_FALSE(f.test.start()); // no plan read
    ASSERT_TRUE(f.plan());
    // A plan holds for the address it was read from. Changing the address afterwards must make it
    // useless, or the restore values of one drive would be written to another.
    f.link.setTerminalAddress(2); // the plan named address 1
    EXPECT_FALSE(f.test.start());
    StepFixture broadcast;
    broadcast.link.setTerminalAddress(0);
    // Not through the plan helper, which calls answer and checks for a plan; here the read has to
    // run out unanswered.
    broadcast.test.prepare(StepFixture::settings());
    broadcast.run(1000); // no drive answers a broadcast read
    EXPECT_FALSE(broadcast.test.plan());
    EXPECT_FALSE(broadcast.test.start());
    EXPECT_TRUE(f.writes().empty());
    EXPECT_TRUE(broadcast.writes().empty());
}

TEST(StepTestPlan, NamesEveryRegisterItWritesWithItsRestoreValue)
{
    StepFixture f;
    // Soft-disabled and with a second gain set, so that the lines for WarningStates, Vp and Vi
    // appear in the plan at all.
    f.drive.setReg(WarningStates, 64);
    StepSettings s = StepFixture::settings();
    s.secondGains = GainSet{500, 80};
    ASSERT_TRUE(f.plan(s));
    // Copied before the start, so the writes are held against what the user was shown.
    const QString text = f.test.plan()->text();
    for (const char *line : {"address 1 on /dev/ttyUSB0 at 9600 baud, 8N1",
                             "0x800E InternalSpeed: 500 RPM, 1500 RPM, 500 RPM; restored to 1000 RPM",
                             "0x8010 InputSelect: 2 (Internal setting); restored to 0 (analog input)",
                             "0x800C WarningStates: 0 (soft enable); restored to 64 (soft disable)",
                             "0x8006 Vp: 500 for the second run; restored to 300",
                             "0x8007 Vi: 80 for the second run; restored to 50", "Nothing is stored to EEPROM",
                             "only its EN input or its power stops it"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    // And every register the run really writes is among them.
    ASSERT_TRUE(f.test.start());
    f.run(20'000);
    ASSERT_EQ(f.test.end(), End::Completed);
    // Turns the check round: each register written must be named in the text, so a write added to
    // the test but not to its plan fails here. The trailing space stops a match on the start of a
    // longer word.
    for (const auto &[reg, value] : f.writes())
        EXPECT_TRUE(text.contains(registerHex(reg) + QLatin1Char(' '))) << std::hex << reg;
}

TEST(StepTestGains, KeepWritesVpThenViAndStopsAtARefusal)
{
    StepFixture f;
    // Needs no plan beforehand: the gains are written directly, with nothing to put back.
    ASSERT_TRUE(f.test.keepGains({700, 90}));
    f.run(1000);
    EXPECT_EQ(f.writes(), (std::vector<std::pair<int, int>>{{0x8006, 700}, {0x8007, 90}}));
    EXPECT_EQ(f.test.end(), End::Completed);
    EXPECT_EQ(f.drive.eepromStores(), 0);

    StepFixture refused;
    // The model keeps its Vp and the answer is an exception, as from a drive that refuses the
    // value.
    refused.drive.ignoreWrites(Vp);
    refused.comm.fault = [](const std::vector<uint8_t> &fr) { return faultOn(fr, 6, 0x8006); };
    ASSERT_TRUE(refused.test.keepGains({700, 90}));
    refused.run(1000);
    // After the refused Vp no Vi is sent, so the drive is not left with a new Vi beside its old
    // Vp.
    EXPECT_EQ(refused.writes(), (std::vector<std::pair<int, int>>{{0x8006, 700}}));
    EXPECT_EQ(refused.test.end(), End::WriteFailed);
    EXPECT_FALSE(refused.test.restored());
    EXPECT_EQ(refused.drive.reg(Vi), 50);
}

// The drive's ramps: RiseTime and DecTime move its set-point by the whole
// VelocityLimit (4000 RPM here) per their tenths of a second.
struct RampFixture : StepFixture {
    // Runs after the base constructor has set both ramps to 0, so these values stand. The unit is
    // tenths of a second: 25 is 2.5 s.
    RampFixture(int riseTenths, int decTenths)
    {
        drive.setReg(RiseTime, uint16_t(riseTenths));
        drive.setReg(DecTime, uint16_t(decTenths));
    }
    // Call it before the run, as it notes how many writes had gone out when the restoring phase
    // began. The hook keeps a pointer to this fixture, which must therefore outlive the test and
    // stay where it is.
    void recordRestoring()
    {
        test.hooks().phaseChanged = [this] {
            if (test.phase() == StepTest::Phase::Restoring)
                restoringFrom = writes().size();
        };
    }
    // The writes sent from the start of the restoring writes on.
    std::vector<std::pair<int, int>> writesSinceRestoring() const
    {
        // writes builds a new vector on each call, so one copy is kept for both iterators. The min
        // turns the unset start into the end of the list and gives an empty result.
        const auto w = writes();
        return {w.begin() + long(std::min(restoringFrom, w.size())), w.end()};
    }
    // Larger than any count of writes, so a test that never reached the restoring phase yields no
    // writes instead of all of them.
    size_t restoringFrom = size_t(-1);
};

TEST(StepTestRamps, KeptRampsAreNamedInThePlanAndTheFiguresCountFromTheirEnd)
{
    // 1000 RPM up over 2.5 s per 4000 RPM: 625 ms; down at 2 s: 500 ms.
    RampFixture f(25, 20);
    StepSettings s = StepFixture::settings();
    // Longer than either ramp, so each step has time left to settle after its ramp.
    s.holdMs = 2000;
    ASSERT_TRUE(f.plan(s));
    const StepPlan &plan = *f.test.plan();
    EXPECT_NEAR(plan.rampMs(500, 1500), 625, 0.5);
    EXPECT_NEAR(plan.rampMs(1500, 500), 500, 0.5);
    const QString text = plan.text();
    for (const char *line : {"RiseTime 2.5 s and DecTime 2 s, each for a change of the whole VelocityLimit, 4000 RPM",
                             "protect the machine",
                             "the step to 1500 RPM ramps over 625 ms and the step back over 500 ms",
                             "measured from the end of each ramp"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    // Kept ramps are not written, so the plan must not list their register among those it changes.
    EXPECT_FALSE(text.contains(QLatin1String("0x8012")));
    ASSERT_TRUE(f.test.start());
    f.run(20'000);
    ASSERT_EQ(f.test.end(), End::Completed) << f.test.report().toStdString();
    for (const auto &[reg, value] : f.writes())
        EXPECT_TRUE(reg != 0x8012 && reg != 0x8013) << std::hex << reg;
    EXPECT_EQ(f.drive.reg(RiseTime), 25);

    const StepRun &run = f.test.runs().front();
    ASSERT_TRUE(run.up && run.down);
    // The same checks for both directions, each with the time of its own write, its ramp and its
    // target. The ramps differ, so figures swapped between the edges would be noticed.
    for (const auto &[edge, kind, at, rampMs, toRpm] :
         {std::tuple{&*run.up, StepEdge::Up, *run.upMs, 625.0, 1500},
          std::tuple{&*run.down, StepEdge::Down, *run.downMs, 500.0, 500}}) {
        SCOPED_TRACE(toRpm);
        EXPECT_NEAR(edge->rampMs, rampMs, 0.5);
        // The model's own set-point, VelFeed, reaches the target when the
        // ramp computed from its registers ends.
        const auto reached = std::find_if(run.samples.begin(), run.samples.end(), [&](const StepSample &x) {
            // VelFeed is the set-point after the ramp, not the measured speed, and so can be
            // compared exactly with the target.
            return x.ms >= at && x.velFeedRpm == toRpm;
        });
        ASSERT_NE(reached, run.samples.end());
        EXPECT_NEAR(reached->ms - at, rampMs, 10);
        // The speed follows the ramp closely: 10 % and 90 % pass during it,
        // and it settles soon after its end, not a ramp's length later.
        EXPECT_EQ(edge->t10Missing, Missing::DuringRamp);
        EXPECT_FALSE(edge->t10Ms);
        ASSERT_TRUE(edge->settlingMs) << edgeText(*edge, kind, QLocale::c()).toStdString();
        EXPECT_LT(*edge->settlingMs, 300);
        // Settled counts from the ramp's end: the speed is in the band there.
        const double settledAt = at + edge->rampMs + *edge->settlingMs;
        for (const StepSample &x : run.samples) {
            // Stops at the end of this hold, where the next write moves the speed away again.
            if (x.ms >= settledAt && x.ms < at + s.holdMs) {
                // 20 RPM is the 2 % band of a 1000 RPM step.
                ASSERT_LE(std::abs(x.velFeedbackRpm - toRpm), 20) << x.ms - at;
            }
        }
        EXPECT_TRUE(edgeText(*edge, kind, QLocale::c()).contains(QLatin1String("10 %: reached during the ramp")));
    }
    EXPECT_EQ(measuredFromText(*run.up, QLocale::c()), QLatin1String("measured from the end of the 625 ms ramp"));
}

TEST(StepTestRamps, ARampLongerThanTheHoldLeavesFiguresMissingWithTheirReasons)
{
    // 12.5 s for 4000 RPM: the step of 1000 RPM ramps over 3.1 s, three times the hold.
    RampFixture f(125, 125);
    // A ramp longer than the hold does not refuse the plan; the plan only warns about it, as
    // checked next.
    ASSERT_TRUE(f.plan());
    EXPECT_TRUE(f.test.plan()->text().contains(QLatin1String("A ramp is as long as the 1 s held or longer")))
        << f.test.plan()->text().toStdString();
    ASSERT_TRUE(f.test.start());
    f.run(20'000);
    ASSERT_EQ(f.test.end(), End::Completed) << f.test.report().toStdString();
    const StepRun &run = f.test.runs().front();
    ASSERT_TRUE(run.up && run.down);
    const QLocale c = QLocale::c();
    const QString up = edgeText(*run.up, StepEdge::Up, c);
    const QString down = edgeText(*run.down, StepEdge::Down, c);
    // Up: a third of the way when the hold ends.
    EXPECT_FALSE(run.up->t90Ms);
    EXPECT_EQ(run.up->t90Missing, Missing::NotReached);
    // Not the same as never settling: the hold ended 1 s into a ramp of 3.125 s, when the
    // set-point had risen about 320 RPM to some 820.
    EXPECT_EQ(run.up->settlingMissing, Missing::RampNotEnded);
    for (const char *part : {"90 %: not reached in the 1 s measured", "settled: the 3.1 s ramp had not ended",
                             "ripple not settled"})
        EXPECT_TRUE(up.contains(QLatin1String(part))) << part << "\n" << up.toStdString();
    // Down: begun from a speed far short of the target, no rise time, not a false 0 ms.
    EXPECT_FALSE(run.down->t10Ms);
    EXPECT_FALSE(run.down->t90Ms);
    // The way down begins near 820 RPM, already below the 1400 RPM that is 10 % of the way from
    // 1500 to 500. Without this reason the crossing would seem to happen at once.
    EXPECT_EQ(run.down->t10Missing, Missing::OffStart);
    EXPECT_TRUE(down.contains(QLatin1String("10 %: the speed never reached the target"))) << down.toStdString();
    // Its ramp back is from where the set-point had got to, at the same
    // rate: as long as the way up had run, 1 s, not 3.1 s.
    EXPECT_NEAR(run.down->rampMs, *run.downMs - *run.upMs, 1);
    EXPECT_LT(run.down->rampMs, 1100);
}

// Removed ramps go to 0 for the steps, and every end writes them back
// first, before the start speed: the motor then slows on its own ramp.
TEST(StepTestRamps, RemovedRampsAreZeroedForTheStepsAndRestoredFirstOnEveryEnd)
{
    const std::pair<int, int> riseBack{0x8012, 25};
    const std::pair<int, int> decBack{0x8013, 20};
    const std::pair<int, int> startSpeed{0x800E, RpmToSpeed(500)};
    const std::pair<int, int> asFound{0x800E, RpmToSpeed(1000)};
    struct Row {
        const char *name;
        int atMs;
        std::function<void(RampFixture &)> at;
        End end;
        // The restoring writes, from the first.
        std::vector<std::pair<int, int>> restoring;
        bool restored;
    };
    // The way back shared by all early ends: both ramps, the speed given, the soft disable, the
    // mode, and last the InternalSpeed found. A normal completion needs neither the start speed
    // nor the soft disable, as it already turns at the start speed.
    const auto rest = [&](std::pair<int, int> first) {
        return std::vector<std::pair<int, int>>{riseBack, decBack, first, {0x800C, 64}, {0x8010, 0}, asFound};
    };
    const auto refuse = [](int reg) {
        // The register is captured by value at both levels, because the fault is called long after
        // refuse has returned.
        return [reg](RampFixture &f) {
            f.comm.fault = [reg](const std::vector<uint8_t> &fr) { return faultOn(fr, 6, reg); };
        };
    };
    const Row rows[] = {
        {"completed", -1, {}, End::Completed, {riseBack, decBack, {0x8010, 0}, asFound}, true},
        {"Stop mid-hold", 1500, [](RampFixture &f) { f.test.stop(); }, End::Stopped, rest(startSpeed), true},
        {"a warning", 1200, [](RampFixture &f) { f.drive.setReg(WarningStates, 8); }, End::Warning, rest(startSpeed),
         true},
        {"feedback above the limit", 800,
         [](RampFixture &f) {
             f.frozen = true;
             f.drive.setReg(VelFeedback, RpmToSpeed(4000) + 1);
         },
         End::OverSpeed, rest(startSpeed), true},
        {"the target write refused", 0,
         [](RampFixture &f) {
             f.comm.fault = [](const std::vector<uint8_t> &fr) { return faultOn(fr, 6, 0x800E, RpmToSpeed(1500)); };
         },
         End::WriteFailed, rest(startSpeed), true},
        {"a read unanswered", 1200,
         [](RampFixture &f) {
             f.comm.fault = [](const std::vector<uint8_t> &fr) {
                 return fr[1] == 3 ? MemoryComm::Fault::Unanswered : MemoryComm::Fault::None;
             };
         },
         End::ReadUnanswered, rest(startSpeed), true},
        // Refused, RiseTime is not sent again; the start speed still follows.
        {"RiseTime refused on the way back", 1500,
         [&](RampFixture &f) {
             // The fault arrives at 1500 ms, after RiseTime was set to 0, so only the write that
             // restores it is refused. The list still shows it once, since the frame was sent, and
             // restored becomes false.
             f.test.stop();
             refuse(0x8012)(f);
         },
         End::Stopped, rest(startSpeed), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RampFixture f(25, 20);
        // Must come before start, or the change to the restoring phase could be missed.
        f.recordRestoring();
        StepSettings s = StepFixture::settings();
        s.removeRamps = true;
        ASSERT_TRUE(f.plan(s));
        ASSERT_TRUE(f.test.start());
        // Adapts the row's callback to the type run expects; the cast holds because f is a
        // RampFixture. This wrapper is never empty, so for the completed row, which has no
        // callback, only atMs -1 keeps the empty function from being called, which would throw.
        f.run(10'000, row.atMs, [&](StepFixture &fx) { row.at(static_cast<RampFixture &>(fx)); });
        EXPECT_EQ(f.test.end(), row.end) << f.test.report().toStdString();
        // Refused writes are sent too: what the frames say is the order.
        EXPECT_EQ(f.writesSinceRestoring(), row.restoring);
        EXPECT_EQ(f.test.restored(), row.restored) << f.test.report().toStdString();
        if (row.restored) {
            EXPECT_EQ(f.drive.reg(RiseTime), 25);
            EXPECT_EQ(f.drive.reg(DecTime), 20);
        } else {
            // A ramp left at 0 lets the motor follow later set-points abruptly, so the report must
            // name the register and the value it may still hold.
            EXPECT_TRUE(f.test.report().contains(
                QLatin1String("NOT written: RiseTime 2.5 s, as found to 0x8012 (RiseTime): RiseTime may still be 0")))
                << f.test.report().toStdString();
        }
        EXPECT_FALSE(f.link.queue().held());
    }
}

TEST(StepTestRamps, RemovedRampsAreListedInThePlanAndTheStepsAreMeasuredFromTheWrite)
{
    RampFixture f(25, 20);
    StepSettings s = StepFixture::settings();
    s.removeRamps = true;
    // With two runs the list of writes shows that the ramps are zeroed once for the whole test and
    // not once for each run.
    s.secondGains = GainSet{500, 80};
    ASSERT_TRUE(f.plan(s));
    const QString text = f.test.plan()->text();
    for (const char *line : {"0x8012 RiseTime: 0 s from when the motor turns at the start speed; restored to 2.5 s",
                             "0x8013 DecTime: 0 s from when the motor turns at the start speed; restored to 2 s",
                             "A ramp may be there to protect the machine", "Ramps removed for this test",
                             "restores the ramps first, then writes 500 RPM back"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    ASSERT_TRUE(f.test.start());
    f.run(20'000);
    ASSERT_EQ(f.test.end(), End::Completed) << f.test.report().toStdString();
    // Zeroed once, when the motor turns at the start speed, before the first
    // target; back before InternalSpeed as found.
    const std::vector<std::pair<int, int>> expected = {
        {0x800E, RpmToSpeed(500)}, {0x8010, 2},  {0x8012, 0},  {0x8013, 0},  {0x800E, RpmToSpeed(1500)},
        {0x800E, RpmToSpeed(500)}, {0x8006, 500}, {0x8007, 80}, {0x800E, RpmToSpeed(1500)}, {0x800E, RpmToSpeed(500)},
        {0x8012, 25},              {0x8013, 20}, {0x8006, 300}, {0x8007, 50}, {0x8010, 0}, {0x800E, RpmToSpeed(1000)}};
    // The ramps return before the gains, the mode and the speed found, so whatever changes the
    // set-point last already runs on the drive's own ramp.
    EXPECT_EQ(f.writes(), expected);
    for (const StepRun &run : f.test.runs()) {
        ASSERT_TRUE(run.up && run.down);
        // The lead-in waited for the start speed on the drive's ramp.
        const auto before = std::find_if(run.samples.rbegin(), run.samples.rend(),
                                         [&](const StepSample &x) { return x.ms < *run.upMs; });
        // The backward search gives the last sample before the step up. Finding none would mean
        // the step was written without a look at the speed.
        ASSERT_NE(before, run.samples.rend());
        EXPECT_NEAR(before->velFeedbackRpm, 500, 20);
        for (const EdgeFigures *edge : {&*run.up, &*run.down}) {
            // With the drive's ramps at 0 the figures count from the write itself, so 10 % and 90
            // % have values here, unlike with kept ramps.
            EXPECT_EQ(edge->rampMs, 0);
            ASSERT_TRUE(edge->t10Ms && edge->t90Ms && edge->settlingMs);
            EXPECT_LT(*edge->t90Ms, 150); // a step, not a 625 ms ramp
        }
    }
}

TEST(StepTestRamps, AStopBeforeTheRampsAreZeroedLeavesThemAlone)
{
    RampFixture f(25, 20);
    f.recordRestoring();
    StepSettings s = StepFixture::settings();
    s.removeRamps = true;
    ASSERT_TRUE(f.plan(s));
    ASSERT_TRUE(f.test.start());
    // From rest, 500 RPM takes about 312 ms on a ramp of 2.5 s per 4000 RPM, so at 50 ms the motor
    // is still on its way and the ramps have not been touched.
    f.run(10'000, 50, [](StepFixture &fx) { fx.test.stop(); });
    EXPECT_EQ(f.test.end(), End::Stopped);
    EXPECT_TRUE(f.test.restored());
    // Not even a harmless rewrite of the found value is allowed: only registers the test changed
    // are put back.
    for (const auto &[reg, value] : f.writes())
        EXPECT_TRUE(reg != 0x8012 && reg != 0x8013) << std::hex << reg;
    EXPECT_EQ(f.drive.reg(RiseTime), 25);
}

} // namespace
