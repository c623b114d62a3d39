/*
 * Tests the bus page, which searches a shared line for drives, refreshes their values in a table
 * and loads a parameter file into the ticked ones. BusFixture puts three simulated drives on one
 * in-memory port and moves time by hand; FileFixture adds a file to load. A typical test searches
 * first, because the table has no rows to tick or select until then, then lets simulated time run
 * and checks the cells, the recorded requests and the drives' registers. Several tests also check
 * that the window's own drive, address 1, stays the one it works with.
 */
#include "uifixture.h"

#include "buspage.h"
#include "parameterfiles.h"
#include "paramfile.h"
#include "parametertable.h"
#include "pollscheduler.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <set>

namespace {

// Three drives on the window's port, at addresses 1, 3 and 7, each with
// values of its own; the window works with address 1. The page's timers
// run on the window's manual clock.
struct BusFixture : WindowFixture {
    DriveModel drive3{3};
    DriveModel drive7{7};
    // The factory gives the page timers of 200 ms on the manual clock, so nothing ticks until a
    // test advances it.
    BusPage page{context, clock, [this] { return std::make_unique<ManualTimer>(clock, 200); }};
    std::set<uint8_t> silentAt; // addresses that hear nothing
    // Taken from the page, so it must stay declared after it.
    QTableWidget *table = page.controls().drives;

    BusFixture()
    {
        comm.addDrive(&drive3);
        comm.addDrive(&drive7);
        // The first byte of a request is the address it is sent to. The set is looked up at each
        // write, so a test can silence a drive or bring it back at any moment.
        comm.fault = [this](const std::vector<uint8_t> &frame) {
            return silentAt.count(frame[0]) ? MemoryComm::Fault::Lost : MemoryComm::Fault::None;
        };
        // Supply voltages are in hundredths of a volt: 2400 is shown as 24 V, 4810 as 48.1 V and
        // 1195 as 11.95 V.
        drive.setReg(SupplyVoltage, 2400);
        drive.setReg(WarningStates, 0);
        drive3.setVariant(4);
        drive3.setReg(SupplyVoltage, 4810);
        drive3.setReg(WarningStates, 0x48); // over current, soft disable
        drive7.setReg(SupplyVoltage, 1195);
        drive7.setReg(WarningStates, 0x11); // short, low voltage
        // A value to recognise this drive by: finding 777 in the window's image later proves that
        // address 7 was read.
        drive7.setReg(Ci, 777);
        page.addTo(form);
        ui.Edit1->setText(QStringLiteral("1"));
        openLink();
    }

    // Answers whatever waits at once, else lets a millisecond pass.
    template <typename Until> void run(Until done, int maxMs = 60'000)
    {
        // Only advancing the clock counts towards maxMs; deliveries take no simulated time.
        // Running out of time is not reported, so the caller has to check the outcome.
        for (int ms = 0; ms < maxMs && !done();) {
            if (comm.waiting() > 0) {
                // Requests sent while this delivers are answered on a later pass, so done() is
                // looked at in between.
                comm.deliver();
            } else {
                clock.advance(1);
                ++ms;
            }
        }
    }
    void runFor(int ms)
    {
        // Never done, so exactly ms milliseconds pass. An answer to a request sent in the last of
        // them is left waiting.
        run([] { return false; }, ms);
    }
    void findDrives()
    {
        page.controls().find->click();
        // The search is over here, but the refresh that follows it has started and goes on sending
        // as time passes.
        run([&] { return !page.monitor().searching(); });
    }
    QString cell(uint8_t address, BusPage::Column column) const
    {
        const int row = page.rowOf(address);
        // The marker differs from an empty cell, so a test that expects an empty text still fails
        // when the row is missing.
        return row >= 0 && table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("<no row>");
    }
    void tick(uint8_t address)
    {
        // The address must have a row already, so findDrives() comes first.
        table->item(page.rowOf(address), BusPage::Tick)->setCheckState(Qt::Checked);
    }
    // The requests written since from, as (slave, function, register, value-or-count).
    std::vector<std::array<int, 4>> requestsSince(size_t from) const
    {
        std::vector<std::array<int, 4>> out;
        for (size_t i = from; i < comm.written.size(); ++i) {
            const auto &f = comm.written[i];
            // Registers and counts are sent high byte first: the bytes 80 00 00 20 after the
            // function code become 0x8000 and 32.
            out.push_back({f[0], f[1], f[2] << 8 | f[3], f[4] << 8 | f[5]});
        }
        return out;
    }
};

TEST(BusPage, ListsTheDrivesFoundWithTheirValuesAndLeavesTheWindowsDriveAlone)
{
    BusFixture f;
    EXPECT_EQ(f.ui.PageControl1->tabText(f.ui.PageControl1->count() - 1), QStringLiteral("Bus"));
    // Snapshots of the window's own image, compared at the end to show that the page's traffic did
    // not write into it.
    const RegisterBlock before = f.session.image().words();
    const bool fromDriveBefore = f.session.image().fromDrive(DriveVariant);
    const size_t from = f.comm.written.size();

    f.findDrives();
    ASSERT_EQ(f.table->rowCount(), 3);
    EXPECT_EQ(f.cell(1, BusPage::Address), QStringLiteral("1"));
    EXPECT_EQ(f.cell(3, BusPage::Edition), QStringLiteral("Vision_B"));
    EXPECT_EQ(f.cell(7, BusPage::Edition), QStringLiteral("Vision_A"));
    // Every address asked once, on the line as it is open, none by broadcast.
    std::set<int> asked;
    for (const auto &r : f.requestsSince(from))
        asked.insert(r[0]);
    // Modbus numbers its units 1 to 247 and keeps 0 for broadcast, so 247 different addresses
    // without 0 are the whole range.
    EXPECT_EQ(asked.size(), 247u);
    EXPECT_EQ(asked.count(0), 0u);
    EXPECT_TRUE(f.comm.isOpen());

    // Refresh starts by itself and brings each drive's values.
    EXPECT_TRUE(f.page.controls().refresh->isChecked());
    EXPECT_EQ(f.page.controls().refresh->text(), QStringLiteral("Stop Refreshing"));
    // Five ticks of the 200 ms timer, enough for each of the three drives to have its turn.
    f.runFor(1000);
    struct Row {
        uint8_t address;
        const char *warnings;
        const char *softDisable;
        const char *supply;
    };
    // Soft disable has a column of its own and is left out of the warnings: 0x48 has bits 3 and 6
    // set, giving "Over current" in one column and "yes" in the other.
    const Row rows[] = {
        {1, "none", "no", "24 V"},
        {3, "Over current", "yes", "48.1 V"},
        {7, "Short, Low voltage", "no", "11.95 V"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.address);
        EXPECT_EQ(f.cell(r.address, BusPage::Warnings), QLatin1String(r.warnings));
        EXPECT_EQ(f.cell(r.address, BusPage::SoftDisable), QLatin1String(r.softDisable));
        EXPECT_EQ(f.cell(r.address, BusPage::Supply), QLatin1String(r.supply));
        // The time of day cannot be predicted, so only its form is checked; "no answer" in this
        // cell would fail.
        EXPECT_TRUE(QTime::fromString(f.cell(r.address, BusPage::Refreshed), QStringLiteral("HH:mm:ss")).isValid())
            << f.cell(r.address, BusPage::Refreshed).toStdString();
    }
    // Neither the search nor the refresh is the window's drive's business.
    EXPECT_EQ(f.session.image().words(), before);
    EXPECT_EQ(f.session.image().fromDrive(DriveVariant), fromDriveBefore);
    EXPECT_EQ(f.link.terminalAddress(), 1);
    EXPECT_EQ(f.ui.Edit1->text(), QStringLiteral("1"));
    EXPECT_TRUE(f.notes.messages.isEmpty());
}

TEST(BusPage, RefreshGoesRoundTheDrivesAndWaitsForTheUsersRead)
{
    BusFixture f;
    f.findDrives();
    f.runFor(100);
    size_t from = f.comm.written.size();
    f.runFor(1200);
    std::vector<int> order;
    for (const auto &r : f.requestsSince(from)) {
        // Function 3 reading 13 registers from 0x8000 marks a refresh. The window's own read
        // starts at the same register but asks for 32, so the count tells them apart.
        EXPECT_EQ((std::array<int, 3>{r[1], r[2], r[3]}), (std::array<int, 3>{3, 0x8000, 13}));
        order.push_back(r[0]);
    }
    ASSERT_GE(order.size(), 6u);
    // The round may be caught at any drive, so each request is checked against the one before it:
    // 1, 3, 7, then 1 again.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(order[i], order[i - 1] == 1 ? 3 : order[i - 1] == 3 ? 7 : 1) << "request " << i;

    // The user's read is on the line, its answer not come yet: nothing else goes out.
    f.ui.Button12->click();
    from = f.comm.written.size();
    // The clock is moved directly because run() would deliver the answer. Counting from - 1 takes
    // in the user's read itself, so a list of one means that nothing followed it.
    f.clock.advance(150);
    EXPECT_EQ(f.requestsSince(from - 1), (std::vector<std::array<int, 4>>{{1, 3, 0x8000, 32}}));
    f.comm.deliver();
    EXPECT_EQ(f.ui.Gauge1->value(), 100);
    f.runFor(300);
    EXPECT_FALSE(f.requestsSince(from).empty());
    EXPECT_EQ(f.requestsSince(from).front()[3], 13); // the refresh again
}

TEST(BusPage, RefreshAndPollingShareTheLineOneRequestAtATime)
{
    BusFixture f;
    ManualTimer pollTicks{f.clock, PollScheduler::kDefaultIntervalMs};
    PollScheduler poller{f.link, f.session.image(), pollTicks, f.clock};
    f.findDrives();
    // Answers come 7 ms after their request: a send meanwhile would replace it.
    int overlaps = 0;
    int64_t sentUs = 0;
    // Replaces the fixture's handler, so silentAt has no effect in this test. It is called before
    // the new request is answered: any bytes waiting then belong to an earlier request, which
    // makes this send an overlap.
    f.comm.fault = [&](const std::vector<uint8_t> &) {
        overlaps += f.comm.waiting() > 0;
        sentUs = f.clock.nowUs();
        return MemoryComm::Fault::None;
    };
    poller.start();
    const size_t from = f.comm.written.size();
    for (int ms = 0; ms < 3000; ++ms) {
        // Stands in for run(), which would answer at once and leave no time for two requests to
        // collide. With nothing waiting, deliver() does nothing.
        if (f.clock.nowUs() - sentUs >= 7000)
            f.comm.deliver();
        f.clock.advance(1);
    }
    int polls = 0, refreshes = 0;
    // Whatever does not ask for 13 registers is counted as a poll.
    for (const auto &r : f.requestsSince(from))
        (r[3] == 13 ? refreshes : polls)++;
    EXPECT_GT(polls, 10);
    // 3000 ms hold 15 ticks of 200 ms, so more than 10 refreshes leaves room for some that had to
    // wait for a poll.
    EXPECT_GT(refreshes, 10);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(poller.unanswered(), 0);
}

TEST(BusPage, ADriveGoneSilentShowsNoAnswerAndComesBack)
{
    BusFixture f;
    f.findDrives();
    // Fills the row with real values first, so "no answer" has to replace a time.
    f.runFor(1000);
    f.silentAt = {3};
    f.runFor(1500);
    ASSERT_EQ(f.table->rowCount(), 3);
    EXPECT_EQ(f.cell(3, BusPage::Refreshed), QStringLiteral("no answer"));
    EXPECT_NE(f.cell(7, BusPage::Refreshed), QStringLiteral("no answer"));
    EXPECT_TRUE(f.notes.messages.isEmpty());
    EXPECT_TRUE(f.notes.errors.isEmpty());

    // Changed while the drive is silent: "none" in place of "Over current" then proves a fresh
    // read and not an old cell.
    f.drive3.setReg(WarningStates, 0);
    f.silentAt.clear();
    f.runFor(1500);
    EXPECT_NE(f.cell(3, BusPage::Refreshed), QStringLiteral("no answer"));
    EXPECT_EQ(f.cell(3, BusPage::Warnings), QStringLiteral("none"));
}

TEST(BusPage, WorkWithThisDriveMakesItTheTerminalAndReadsIt)
{
    BusFixture f;
    f.findDrives();
    // With the refresh off, the requests recorded from here on come from the button alone.
    f.page.controls().refresh->setChecked(false);
    // Brings the page to the front so that the later check for tab 0 shows a real switch.
    f.ui.PageControl1->setCurrentWidget(&f.page);
    f.table->setCurrentCell(f.page.rowOf(7), BusPage::Address);
    const size_t from = f.comm.written.size();
    f.page.controls().work->click();
    EXPECT_EQ(f.ui.Edit1->text(), QStringLiteral("7"));
    EXPECT_EQ(f.link.terminalAddress(), 7);
    EXPECT_TRUE(f.comm.isOpen());
    EXPECT_EQ(f.requestsSince(from), (std::vector<std::array<int, 4>>{{7, 3, 0x8000, 32}}));
    f.comm.deliver();
    EXPECT_EQ(f.session.image().word(Ci), 777);
    EXPECT_EQ(f.ui.PageControl1->currentIndex(), 0);

    // A double-click does the same.
    f.form.show();
    // The button has switched to the first tab; the table must be visible again before it can be
    // clicked.
    f.ui.PageControl1->setCurrentWidget(&f.page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    // The rectangle is in the viewport's coordinates, which is why the clicks go to the viewport
    // and not to the table.
    const QRect cell = f.table->visualItemRect(f.table->item(f.page.rowOf(3), BusPage::Address));
    // The press of a double-click comes first, as from a mouse.
    QTest::mouseClick(f.table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(f.table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(f.link.terminalAddress(), 3);
    EXPECT_EQ(f.requestsSince(from).back(), (std::array<int, 4>{3, 3, 0x8000, 32}));
}

// A parameter file that differs from every drive in its settings.
struct FileFixture : BusFixture {
    QString name = settings.filePath(QStringLiteral("set.esp"));
    ParameterImage file;

    FileFixture()
    {
        // Starts from the registers of the drive at address 1, so only the four settings below
        // differ from that drive.
        for (int k = 0; k < kImageWords; ++k)
            file.setWord(k, drive.reg(k));
        file.setWord(Ci, 250);
        file.setWord(CurrentLimit, 900);
        file.setWord(Vp, 310);
        file.setWord(RiseTime, 15);
        SaveServoPraToBinFile(name, file);
        // The file chooser answers with this name and the question is confirmed, so a click on the
        // load button goes ahead by itself. A test can change either one afterwards.
        files.openName = name;
        notes.answer = true;
    }
    void load(std::initializer_list<uint8_t> ticked)
    {
        // The ticks stay set after the load, so another click on the button takes the same drives.
        for (uint8_t address : ticked)
            tick(address);
        page.controls().load->click();
        // The condition is evaluated before each delivery and each millisecond, so the held queue
        // is sampled all through the load. When the question is declined, nothing is running and
        // this returns at once.
        run(
            [&] {
                // From first to last drive no command of the user's may slip in.
                if (page.load().running() && !link.queue().held())
                    ++openMoments;
                return !page.load().running();
            },
            120'000);
    }
    // Passes on which a load was running while the link's queue was not held; expected to stay 0.
    int openMoments = 0;
    bool holdsFile(const DriveModel &d) const
    {
        // Compares the words a download writes, not the whole image.
        for (int k : DownloadTable) {
            // The measured words are written too, and measured over again.
            if (k != SvInputVoltage && k != CurFeedback && d.reg(k) != file.word(k))
                return false;
        }
        return true;
    }
};

TEST(BusPage, LoadsTheFileIntoTheTickedDrivesOnlyAndVerifiesEach)
{
    FileFixture f;
    f.findDrives();
    f.runFor(1000);
    f.load({3, 7});

    ASSERT_EQ(f.notes.questions.size(), 1);
    EXPECT_TRUE(f.notes.questions[0].contains(QStringLiteral("addresses 3 and 7"))) << f.notes.questions[0].toStdString();
    EXPECT_TRUE(f.holdsFile(f.drive3));
    EXPECT_TRUE(f.holdsFile(f.drive7));
    // Address 1 was found but not ticked, so it must not receive a single write.
    EXPECT_EQ(f.drive.writeRequests(), 0);
    EXPECT_EQ(f.cell(3, BusPage::Result), QStringLiteral("loaded and verified"));
    EXPECT_EQ(f.cell(7, BusPage::Result), QStringLiteral("loaded and verified"));
    EXPECT_EQ(f.cell(1, BusPage::Result), QString());
    EXPECT_EQ(f.openMoments, 0) << "the link was free between two drives";
    // One box at the end, none per drive.
    ASSERT_EQ(f.notes.messages.size(), 1);
    EXPECT_TRUE(f.notes.messages[0].startsWith(QStringLiteral("2 of 2 drives loaded and verified.")))
        << f.notes.messages[0].toStdString();
    // The load addresses other drives in turn; afterwards the window must be back on its own.
    EXPECT_EQ(f.link.terminalAddress(), 1);
    EXPECT_EQ(f.ui.Edit1->text(), QStringLiteral("1"));
    EXPECT_TRUE(f.comm.isOpen());
    EXPECT_FALSE(f.link.queue().held());
}

TEST(BusPage, SaysForEachDriveWhyItWasNotLoaded)
{
    FileFixture f;
    f.findDrives();
    f.page.controls().refresh->setChecked(false);
    // The three drives end in three ways: 1 keeps its old CurrentLimit in place of the file's 900,
    // which the verification finds, 3 hears nothing, and 7 succeeds. A drive that fails does not
    // keep the next from its turn.
    f.drive.ignoreWrites(CurrentLimit);
    // Silenced only after the search, as otherwise address 3 would have no row to tick.
    f.silentAt = {3};
    f.load({1, 3, 7});
    EXPECT_TRUE(f.cell(1, BusPage::Result).startsWith(QStringLiteral("differs: CurrentLimit (register 0x8002)")))
        << f.cell(1, BusPage::Result).toStdString();
    EXPECT_EQ(f.cell(3, BusPage::Result), QStringLiteral("no answer"));
    EXPECT_EQ(f.cell(7, BusPage::Result), QStringLiteral("loaded and verified"));
    ASSERT_EQ(f.notes.messages.size(), 1);
    const QString summary = f.notes.messages[0];
    EXPECT_TRUE(summary.startsWith(QStringLiteral("1 of 3 drives loaded and verified. Not loaded: 1 (differs")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("3 (no answer)"))) << summary.toStdString();
    EXPECT_EQ(f.link.terminalAddress(), 1);
}

TEST(BusPage, CancelStopsAfterTheDriveInFlightAndNothingIsWrittenUnasked)
{
    FileFixture f;
    f.findDrives();
    f.page.controls().refresh->setChecked(false);

    // Declined: nothing is written.
    f.notes.answer = false;
    f.load({3, 7});
    EXPECT_EQ(f.drive3.writeRequests() + f.drive7.writeRequests(), 0);

    f.notes.answer = true;
    // Clicked directly, because the fixture's load() would run to the end before the test could
    // cancel. Both drives are still ticked from the declined attempt.
    f.page.controls().load->click();
    EXPECT_EQ(f.page.controls().load->text(), QStringLiteral("Cancel Loading"));
    // No answer has been delivered since the first click, so the cancel arrives while drive 3 is
    // in progress. That drive is still loaded in full, and drive 7 is never begun.
    f.page.controls().load->click();
    f.run([&] { return !f.page.load().running(); }, 120'000);
    EXPECT_TRUE(f.holdsFile(f.drive3));
    EXPECT_EQ(f.drive7.writeRequests(), 0);
    EXPECT_EQ(f.cell(7, BusPage::Result), QStringLiteral("cancelled"));
    EXPECT_EQ(f.link.terminalAddress(), 1);
}

} // namespace

namespace {

TEST(BusPage, LoadsATextFileAsItsEsp)
{
    FileFixture f;
    // Takes the place of the .esp name set by the fixture. The text file is written from the same
    // words, so holdsFile() applies to it unchanged.
    f.files.openName = f.settings.filePath(QStringLiteral("set.bldc.json"));
    writeParameterFile(f.files.openName, f.file.words(), stampNow());
    f.findDrives();
    f.runFor(1000);
    f.load({3});
    EXPECT_TRUE(f.notes.errors.isEmpty()) << f.notes.errors.join('\n').toStdString();
    EXPECT_TRUE(f.holdsFile(f.drive3));
    // Drive 7 was found but not ticked, and its settings differ from the file, so a match here
    // would mean it had been written.
    EXPECT_FALSE(f.holdsFile(f.drive7));
}

} // namespace
