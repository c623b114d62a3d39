#include "pollfixture.h"

#include "comparetable.h"

#include <QRegularExpression>
#include "parametertable.h"

namespace {

using Request = SessionFixture::Request;

// The drive's words, and a file that differs from them in three
// parameters, two of them sharing a word with others, and in the measured words.
struct CompareFixture : SessionFixture {
    RegisterBlock held; // what the drive holds
    RegisterBlock file;
    CompareFixture()
    {
        held = drive.registers();
        file = held;
        file[CurrentLimit] = 1500;                                          // 15.00 A
        file[HallPhasePolePair] = uint16_t(file[HallPhasePolePair] + 0x0100); // the next Hall phase
        file[SignalPolarity] = uint16_t(file[SignalPolarity] ^ 0x0004);     // FR level
        file[SvInputVoltage] = uint16_t(file[SvInputVoltage] + 999);        // measured: left out
        file[CurFeedback] = uint16_t(file[CurFeedback] + 7);
    }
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
    EXPECT_EQ(differing, (QStringList{"CurrentLimit", "HallPhase", "FrPolarity"}));
    EXPECT_EQ(rows.size(), 26u);
    EXPECT_FALSE(names.contains(QStringLiteral("SvInputVoltage")));
    EXPECT_FALSE(names.contains(QStringLiteral("CurFeedback")));
    EXPECT_TRUE(names.contains(QStringLiteral("PolePairs"))); // the other setting of the Hall word, equal
    const QLocale c = QLocale::c();
    const CompareRow &limit = rows[size_t(names.indexOf(QStringLiteral("CurrentLimit")))];
    EXPECT_EQ(limit.fileText(c), QStringLiteral("15.00"));
    EXPECT_EQ(limit.driveText(c), QStringLiteral("10.00"));
    EXPECT_EQ(limit.unit(), QStringLiteral("A"));
    const CompareRow &hall = rows[size_t(names.indexOf(QStringLiteral("HallPhase")))];
    EXPECT_EQ(hall.fileText(c), QStringLiteral("2"));
    EXPECT_EQ(hall.driveText(c), QStringLiteral("1"));

    // The copied text: a header, then one line per row, the three marked.
    const QStringList lines = compareTableText(rows, c).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 27);
    EXPECT_EQ(lines[0], QStringLiteral("\tSetting\tFile\tDrive\tUnit"));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\*\\t"))).size(), 3);
    EXPECT_TRUE(lines.contains(QStringLiteral("*\tCurrentLimit\t15.00\t10.00\tA")));
}

TEST(CompareWithFile, BitsNoParameterNamesGetARowOfTheirOwn)
{
    CompareFixture f;
    f.file = f.held;
    f.file[SignalPolarity] = uint16_t(f.file[SignalPolarity] | 0x8000);
    const std::vector<CompareRow> rows = compareRows(f.file, f.held);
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
        std::vector<Request> writes; // then the read-back
    };
    CompareFixture base;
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
        CompareFixture f;
        const std::vector<CompareRow> table = compareRows(f.file, f.held);
        std::vector<SelectedWrite::Result> results;
        f.session.selectedWrite().start(writesFor(table, f.tick(table, r.ticked)),
                                        [&](const SelectedWrite::Result &result) { results.push_back(result); });
        EXPECT_TRUE(f.link.exclusive()); // user commands wait
        while (f.comm.waiting() > 0)
            f.comm.deliver();
        std::vector<Request> expected = r.writes;
        expected.push_back({3, 0x8000, 32});
        EXPECT_EQ(f.requests(), expected);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].verified()) << results[0].text(QLocale::c()).toStdString();
        EXPECT_FALSE(f.link.exclusive());
        // What was ticked now matches the file; what was not, still differs.
        QStringList stillDiffering, differing;
        for (const CompareRow &before : table) {
            if (before.differs && !r.ticked.contains(before.name()))
                stillDiffering.append(before.name());
        }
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
    f.drive.ignoreWrites(CurrentLimit);
    const std::vector<CompareRow> table = compareRows(f.file, f.held);
    std::vector<SelectedWrite::Result> results;
    f.session.selectedWrite().start(writesFor(table, f.tick(table, {"CurrentLimit", "HallPhase"})),
                                    [&](const SelectedWrite::Result &result) { results.push_back(result); });
    while (f.comm.waiting() > 0)
        f.comm.deliver();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].verified());
    ASSERT_EQ(results[0].notTaken.size(), 1u);
    EXPECT_EQ(results[0].notTaken[0].word, CurrentLimit);
    const QString text = results[0].text(QLocale::c());
    EXPECT_TRUE(text.contains(QStringLiteral("CurrentLimit (register 0x8002): file 15.00 A, drive 10.00 A")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Verified")));
}

} // namespace
