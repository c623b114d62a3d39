/*
 * Compares a parameter file's register block with the drive's, checks how each row is worded, and
 * writes chosen rows back to a simulated drive. Rows come from compareRows, a list of ticks picks
 * among them, writesFor turns the picked rows into register writes, and the session's
 * selectedWrite sends these and reads the block back. Replies arrive only when a test delivers
 * them, so each write test drains the line before it looks at the result.
 */
#include "pollfixture.h"

#include "comparetable.h"

#include <algorithm>
#include "parametertable.h"

namespace {

using Request = SessionFixture::Request;

// The drive's words, and a file that differs from them in three
// parameters, two of them sharing a word with others, and in the measured words.
struct CompareFixture : SessionFixture {
    // A copy taken when the fixture is built; later writes to the drive do not show here, so it
    // stays the state before any write.
    RegisterBlock held; // what the drive holds
    RegisterBlock file;
    CompareFixture()
    {
        held = drive.registers();
        file = held;
        file[CurrentLimit] = 1500;                                          // 15.00 A
        // The Hall phase is the high byte and the pole pairs the low one, so adding 0x0100 turns
        // 0x0102 into 0x0202 and leaves the 2 pole pairs alone.
        file[HallPhasePolePair] = uint16_t(file[HallPhasePolePair] + 0x0100); // the next Hall phase
        // Flips a single bit, 0x0001 to 0x0005, so the other settings in this word stay equal to
        // the drive's.
        file[SignalPolarity] = uint16_t(file[SignalPolarity] ^ 0x0004);     // FR level
        file[SvInputVoltage] = uint16_t(file[SvInputVoltage] + 999);        // measured: left out
        file[CurFeedback] = uint16_t(file[CurFeedback] + 7);
    }
    // Gives one flag per row, in the order of the rows, which is how writesFor matches them. A
    // name that no row has ticks nothing and raises no error.
    std::vector<bool> tick(const std::vector<CompareRow> &rows, const QStringList &names) const
    {
        std::vector<bool> ticks;
        for (const CompareRow &r : rows)
            ticks.push_back(names.contains(r.name()));
        return ticks;
    }
};

TEST(CompareWithFile, ShowsEverySettingAndMarksTheThreeThatDiffer)
{
    CompareFixture f;
    const std::vector<CompareRow> rows = compareRows(f.file, f.held);
    QStringList names, differing;
    for (const CompareRow &r : rows) {
        names.append(r.name());
        if (r.differs)
            differing.append(r.name());
    }
    // The differing rows come in the order of their registers. The extra parentheses keep the
    // commas of the braced list from splitting the macro's arguments.
    EXPECT_EQ(differing, (QStringList{"CurrentLimit", "HallPhase", "FrPolarity"}));
    // Equal settings get rows too, so a setting added to or dropped from the comparison changes
    // this count.
    EXPECT_EQ(rows.size(), 26u);
    EXPECT_FALSE(names.contains(QStringLiteral("SvInputVoltage")));
    EXPECT_FALSE(names.contains(QStringLiteral("CurFeedback")));
    EXPECT_TRUE(names.contains(QStringLiteral("PolePairs"))); // the other setting of the Hall word, equal
    const QLocale c = QLocale::c();
    // Names and rows were filled in the same loop, so a position in one is the position in the
    // other.
    const CompareRow &limit = rows[size_t(names.indexOf(QStringLiteral("CurrentLimit")))];
    EXPECT_EQ(limit.fileText(c), QStringLiteral("15.00"));
    EXPECT_EQ(limit.driveText(c), QStringLiteral("10.00"));
    EXPECT_EQ(limit.unit(), QStringLiteral("A"));
    const CompareRow &hall = rows[size_t(names.indexOf(QStringLiteral("HallPhase")))];
    EXPECT_EQ(hall.fileText(c), QStringLiteral("Deg_300"));
    EXPECT_EQ(hall.driveText(c), QStringLiteral("Deg_120"));
}

// Each cell as the window shows the value: list items by their text, the
// pole pairs as their list has them, numbers in the unit beside them; a
// code no item stands for stays a number.
TEST(CompareWithFile, CellsHoldTheWindowsWordsAndUnits)
{
    struct Row {
        const char *setting;
        int word;
        // The whole register as the file has it, not just the setting's part: 0x0302 changes the
        // Hall phase to 3 and keeps 2 pole pairs, while 0x010A keeps phase 1 and makes it 10 pole
        // pairs.
        uint16_t fileWord;
        // Cells hold scaled values, not raw words: 60 reads as 120 ms, 25 as 2,5 s and 100 as 60
        // RPM.
        const char *file;
        const char *drive;
        const char *unit;
    };
    // The drive model holds Hall phase 1 with 2 pole pairs, input mode 2,
    // EN active high and the other levels low, 100 ms, 1 s.
    const Row rows[] = {
        {"HallPhase", HallPhasePolePair, 0x0302, "Deg_240", "Deg_120", ""},
        {"PolePairs", HallPhasePolePair, 0x010A, "10 pair", "2 pair", ""},
        {"PolePairs", HallPhasePolePair, 0x0103, "3", "2 pair", ""},
        {"InputSelect", InputSelect, 4, "X1,X2,X3 Sel mode2", "Internal setting", ""},
        {"InputSelect", InputSelect, 7, "7", "Internal setting", ""},
        {"EnPolarity", SignalPolarity, 0x0000, "Active low", "Active high", ""},
        {"BkPolarity", SignalPolarity, 0x0003, "low Level Brake", "high Level Brake", ""},
        {"FrPolarity", SignalPolarity, 0x0005, "high Level Positive", "low Level Positive", ""},
        {"LastSpeedSource", SignalPolarity, 0x0101, "Sv analog Input", "Internal", ""},
        {"CurrentLimit", CurrentLimit, 1234, "12,34", "10,00", "A"},
        {"OverCurTime", OverCurTime, 60, "120", "100", "ms"},
        {"RiseTime", RiseTime, 25, "2,5", "1", "s"},
        {"StopVel", StopVel, 100, "60", "50", "RPM"},
    };
    // A locale with a decimal comma shows that the cells follow the locale passed in: 1234 becomes
    // 12,34.
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(r.setting), QLatin1String(r.file)).toStdString());
        CompareFixture f;
        // Drops the differences the fixture put in, so the row's own word is the only one that
        // differs.
        f.file = f.held;
        f.file[size_t(r.word)] = r.fileWord;
        const std::vector<CompareRow> table = compareRows(f.file, f.held);
        // Looked up by name, because one register can give several rows, as the Hall and polarity
        // words do.
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&](const CompareRow &c) { return c.name() == QLatin1String(r.setting); });
        ASSERT_NE(row, table.end());
        EXPECT_TRUE(row->differs);
        EXPECT_EQ(row->fileText(german), QLatin1String(r.file));
        EXPECT_EQ(row->driveText(german), QLatin1String(r.drive));
        EXPECT_EQ(row->unit(), QLatin1String(r.unit));
    }
}

TEST(CompareWithFile, CopiedTextIsAHeaderThenOneCleanLinePerRow)
{
    CompareFixture f;
    const std::vector<CompareRow> all = compareRows(f.file, f.held);
    // The two rows of the Hall word and a row of bits no parameter names.
    std::vector<CompareRow> rows;
    for (const CompareRow &r : all) {
        if (r.word == HallPhasePolePair || r.word == CurrentLimit)
            rows.push_back(r);
    }
    // Built by hand: without a parameter the row goes by its register's name, shows both words in
    // hexadecimal and has no unit.
    rows.push_back({SignalPolarity, nullptr, 0x8001, 0x0001, true});
    EXPECT_EQ(compareTableText(rows, QLocale::c()),
              QStringLiteral("Setting\tFile\tDrive\tUnit\tDiffers\n"
                             "CurrentLimit\t15.00\t10.00\tA\tyes\n"
                             "HallPhase\tDeg_300\tDeg_120\t\tyes\n"
                             "PolePairs\t2 pair\t2 pair\t\tno\n"
                             "SignalPolarity\t0x8001\t0x0001\t\tyes\n"));
}

TEST(CompareWithFile, BitsNoParameterNamesGetARowOfTheirOwn)
{
    CompareFixture f;
    f.file = f.held;
    // Bit 15 belongs to no setting, so this difference would go unseen if only the named settings
    // were compared.
    f.file[SignalPolarity] = uint16_t(f.file[SignalPolarity] | 0x8000);
    const std::vector<CompareRow> rows = compareRows(f.file, f.held);
    // These point into rows, which must not change while they are in use. The ticks below are
    // found by comparing addresses, so that loop has to go by reference; a copied row would match
    // none.
    std::vector<const CompareRow *> differing;
    for (const CompareRow &r : rows) {
        if (r.differs)
            differing.push_back(&r);
    }
    ASSERT_EQ(differing.size(), 1u);
    EXPECT_EQ(differing[0]->parameter, nullptr);
    EXPECT_EQ(differing[0]->name(), QStringLiteral("SignalPolarity"));
    EXPECT_EQ(differing[0]->fileText(QLocale::c()), QStringLiteral("0x8001"));
    // Written alone, it keeps the named bits of the drive.
    std::vector<bool> ticks;
    for (const CompareRow &r : rows)
        ticks.push_back(&r == differing[0]);
    const auto writes = writesFor(rows, ticks);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, uint16_t(f.held[SignalPolarity] | 0x8000));
}

TEST(CompareWithFile, TickedRowsAreWrittenOneRegisterEachPartsMergedIntoTheDrivesWord)
{
    struct Row {
        const char *name;
        QStringList ticked;
        // Function code, register address, then the value: 6 writes a single register. The
        // read-back has code 3, and its last number is the count of registers.
        std::vector<Request> writes; // then the read-back
    };
    CompareFixture base;
    // Each of these words differs from the drive's in one setting only, so merging that setting
    // into the drive's word gives exactly the file's word.
    const uint16_t hallWord = base.file[HallPhasePolePair];
    const uint16_t polarity = base.file[SignalPolarity];
    const Row rows[] = {
        {"all three", {"CurrentLimit", "HallPhase", "FrPolarity"},
         {{6, 0x8002, 1500}, {6, 0x800F, hallWord}, {6, 0x801E, polarity}}},
        {"one of them", {"FrPolarity"}, {{6, 0x801E, polarity}}},
        // Pole pairs ticked, but the file's equal the drive's: the word as the drive has it.
        {"an equal setting only", {"PolePairs"}, {{6, 0x800F, base.held[HallPhasePolePair]}}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // A new fixture for each row, so that what one case wrote does not reach the next.
        CompareFixture f;
        const std::vector<CompareRow> table = compareRows(f.file, f.held);
        std::vector<SelectedWrite::Result> results;
        f.session.selectedWrite().start(writesFor(table, f.tick(table, r.ticked)),
                                        [&](const SelectedWrite::Result &result) { results.push_back(result); });
        // The queue is held from the start of the write until its result is reported, so no user
        // command can slip in between the writes and the read-back.
        EXPECT_TRUE(f.link.queue().held()); // user commands wait
        // An answer can cause the next request to be sent, so the loop asks again after each
        // delivery until nothing is waiting.
        while (f.comm.waiting() > 0)
            f.comm.deliver();
        std::vector<Request> expected = r.writes;
        expected.push_back({3, 0x8000, 32});
        EXPECT_EQ(f.requests(), expected);
        // The callback must run exactly once, after the read-back and not after each register.
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].verified()) << results[0].text(QLocale::c()).toStdString();
        EXPECT_FALSE(f.link.queue().held());
        // What was ticked now matches the file; what was not, still differs.
        QStringList stillDiffering, differing;
        for (const CompareRow &before : table) {
            if (before.differs && !r.ticked.contains(before.name()))
                stillDiffering.append(before.name());
        }
        // Compares with the session's image, which the read-back has refreshed; f.held is still
        // the state before the write.
        for (const CompareRow &after : compareRows(f.file, f.session.image().words())) {
            if (after.differs)
                differing.append(after.name());
        }
        EXPECT_EQ(differing, stillDiffering);
    }
}

TEST(CompareWithFile, AWriteTheDriveDoesNotKeepIsNamed)
{
    CompareFixture f;
    // The drive keeps its 10.00 A whatever is written to this register. Only the read-back can
    // show that, so the result is not verified although the write was sent.
    f.drive.ignoreWrites(CurrentLimit);
    const std::vector<CompareRow> table = compareRows(f.file, f.held);
    std::vector<SelectedWrite::Result> results;
    f.session.selectedWrite().start(writesFor(table, f.tick(table, {"CurrentLimit", "HallPhase"})),
                                    [&](const SelectedWrite::Result &result) { results.push_back(result); });
    while (f.comm.waiting() > 0)
        f.comm.deliver();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].verified());
    // The Hall phase was ticked as well and did arrive, so it must not be listed here.
    ASSERT_EQ(results[0].notTaken.size(), 1u);
    EXPECT_EQ(results[0].notTaken[0].word, CurrentLimit);
    const QString text = results[0].text(QLocale::c());
    EXPECT_TRUE(text.contains(QStringLiteral("CurrentLimit (register 0x8002): file 15.00 A, drive 10.00 A")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Verified")));
}

} // namespace
