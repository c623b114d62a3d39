// One written form per quantity: the command-line tool's lines and JSON,
// the recording and the Monitor page write the same words alike.
#include "../ui/uifixture.h"

#include "clicontext.h"
#include "monitorpage.h"
#include "parametertable.h"
#include "pollscheduler.h"
#include "quantitytext.h"
#include "samplerecorder.h"

#include <QJsonDocument>
#include <QLabel>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Sets the default locale for one scope and restores the one before.
struct LocaleScope {
    QLocale saved;
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved); }
};

// A drive that answers by itself: the command-line tool waits for its
// answers on the event loop, as it does for a port's.
class AnsweringComm : public MemoryComm {
public:
    using MemoryComm::MemoryComm;
    bool writeCommData(const uint8_t *data, int length) override
    {
        const bool written = MemoryComm::writeCommData(data, length);
        QMetaObject::invokeMethod(qApp, [this] { deliver(); }, Qt::QueuedConnection);
        return written;
    }
};

// The tool run in this process on the drive; its standard output.
QString cliOutput(DriveModel &drive, const QStringList &args)
{
    AnsweringComm comm(&drive);
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int status = runCli(args + QStringList{"--port", "drive", "--baud", "9600", "--address", "1"}, outStream,
                              errStream, comm, QStringLiteral("/nonexistent/isp.ini"));
    outStream.flush();
    errStream.flush();
    EXPECT_EQ(status, 0) << err.toStdString();
    return out;
}

// The value after "name" and sep in a line of cells two spaces apart.
QString cell(const QString &line, const QString &name, const QString &sep)
{
    const QRegularExpression re(QStringLiteral("(?:^|  )%1%2(.*?)(?=  |$)")
                                    .arg(QRegularExpression::escape(name), QRegularExpression::escape(sep)));
    return re.match(line.trimmed()).captured(1);
}

// The value of name in a line of JSON, as written: "24.00" stays "24.00".
QString jsonToken(const QString &line, const char *name)
{
    EXPECT_FALSE(QJsonDocument::fromJson(line.toUtf8()).isNull()) << line.toStdString();
    const QRegularExpression re(QStringLiteral("\"%1\": (\"[^\"]*\"|[^,}]+)").arg(QLatin1String(name)));
    return re.match(line).captured(1);
}

QString csvCell(const RegisterBlock &words, const char *name)
{
    const QDateTime start(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
    const QStringList header = SampleRecorder::headerRow().split(QLatin1Char(','));
    const QStringList row = SampleRecorder::row(PollSample{0, words}, 0, start).split(QLatin1Char(','));
    for (int i = 0; i < header.size() && i < row.size(); ++i) {
        if (header[i].section(QLatin1Char(' '), 0, 0) == QLatin1String(name))
            return row[i];
    }
    return QStringLiteral("(no column)");
}

// The Monitor page polling the same drive; its line of inputs.
struct MonitorFixture : WindowFixture {
    ManualTimer ticks{clock, PollScheduler::kDefaultIntervalMs};
    PollScheduler poller{link, session.image(), ticks, clock};
    ScriptedFiles recordingFiles;
    MonitorPage page{context, poller, recordingFiles, clock};

    QString inputsAfterPoll()
    {
        openLink();
        page.controls().start->click();
        while (comm.waiting() > 0)
            comm.deliver();
        clock.advanceUs(MonitorPage::kLabelIntervalUs);
        page.refresh();
        return page.controls().inputs->text();
    }
};

struct Row {
    const char *name;
    int word;
    uint16_t value;
    const char *text;   // a person's line: number, unit
    const char *number; // JSON and CSV
    const char *pageKey; // its caption on the Monitor page, if the page shows it
};

const Row kRows[] = {
    {"SupplyVoltage", SupplyVoltage, 2400, "24.00 V", "24.00", nullptr},
    {"SupplyVoltage", SupplyVoltage, 2412, "24.12 V", "24.12", nullptr},
    {"CurFeedback", CurFeedback, 0xFF38, "-2.00 A", "-2.00", nullptr},
    {"CurFeedback", CurFeedback, 0xFFFF, "-0.01 A", "-0.01", nullptr},
    {"VelFeed", VelFeed, 1000, "600 RPM", "600", nullptr},
    {"VelFeedback", VelFeedback, 1001, "601 RPM", "601", nullptr}, // 600.6
    {"SvInputVoltage", SvInputVoltage, 32768, "2.5000 V", "2.5000", nullptr},
    {"SvInputVoltage", SvInputVoltage, 65535, "4.9999 V", "4.9999", nullptr}, // 4.99992
    {"HallStates", HallStates, 3, "011", "\"011\"", "Hall"},
    {"HallStates", HallStates, 4, "100", "\"100\"", "Hall"},
    {"X1X2X3", IoStates, 0b011000, "011", "\"011\"", "X1X2X3"},
    {"EnPin", IoStates, 0b000001, "1", "1", "EN"},
    {"FrPin", IoStates, 0b000001, "0", "0", "FR"},
    {"OverCurrent", WarningStates, 0x08, "1", "1", nullptr},
};

TEST(QuantityForms, TheToolsLinesItsJsonTheRecordingAndTheMonitorPageAgree)
{
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        const LocaleScope scope(locale);
        for (const Row &row : kRows) {
            SCOPED_TRACE(std::string(row.name) + " = " + std::to_string(row.value) + " in "
                         + locale.name().toStdString());
            DriveModel drive(1);
            drive.setReg(row.word, row.value);
            const QString csvNumber = QString::fromLatin1(row.number).remove(QLatin1Char('"'));

            EXPECT_EQ(cliOutput(drive, {"get", row.name}), QLatin1String(row.text) + QLatin1Char('\n'));
            EXPECT_EQ(jsonToken(cliOutput(drive, {"get", row.name, "--json"}), row.name), QLatin1String(row.number));
            const QString monitored = cliOutput(drive, {"monitor", "--count", "1"});
            if (row.word == WarningStates)
                EXPECT_TRUE(monitored.contains(QStringLiteral("warnings=%1").arg(QLatin1String(row.name))));
            else
                EXPECT_EQ(cell(monitored, QLatin1String(row.name), QStringLiteral("=")), QLatin1String(row.text));
            EXPECT_EQ(jsonToken(cliOutput(drive, {"monitor", "--count", "1", "--json"}), row.name),
                      QLatin1String(row.number));
            EXPECT_EQ(csvCell(drive.registers(), row.name), csvNumber);

            if (row.pageKey) {
                MonitorFixture f;
                f.drive.setReg(row.word, row.value);
                EXPECT_EQ(cell(f.inputsAfterPoll(), QLatin1String(row.pageKey), QStringLiteral(" ")),
                          QLatin1String(row.text));
            }
        }
    }
}

// The form itself: decimals of each scale, exact rounding, the separator.
TEST(QuantityForms, EachScaleHasItsDecimalsAndRoundsTheExactValue)
{
    struct Case {
        const char *name;
        uint16_t word;
        const char *text;
        const char *number;
    };
    const Case cases[] = {
        {"CurrentLimit", 1000, "10.00 A", "10.00"},
        {"RiseTime", 20, "2.0 s", "2.0"}, // the window trims it to "2"
        {"RiseTime", 65535, "6553.5 s", "6553.5"},
        {"OverCurTime", 50, "100 ms", "100"},
        {"StopVel", 65535, "39321 RPM", "39321"},
        {"CurFeedback", 0x8000, "-327.68 A", "-327.68"},
        {"CurFeedback", 0x7FFF, "327.67 A", "327.67"},
        {"AdcOffset", 0, "0.0000 V", "0.0000"},
        {"AdcOffset", 1, "0.0001 V", "0.0001"},       // 0.0000763
        {"AdcOffset", 13107, "1.0000 V", "1.0000"},   // 0.99998
        {"AdcOffset", 2048, "0.1563 V", "0.1563"},    // 0.15625: a half, away from zero
        {"PolePairs", 0x0108, "8", "8"},
        {"WarningStates", 0x48, "72", "72"},          // flags, each named on its own
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.word));
        const Parameter &p = parameterNamed(c.name);
        EXPECT_EQ(quantityText(p, c.word, QLocale::c()), QLatin1String(c.text));
        EXPECT_EQ(quantityNumber(p, c.word), QLatin1String(c.number));
        // On screen the locale's separator, the digits the same.
        EXPECT_EQ(quantityText(p, c.word, german), QString::fromLatin1(c.text).replace(QLatin1Char('.'), QLatin1Char(',')));
    }
}

} // namespace
