// Several buses at once, each --port with its own addresses: every line and
// JSON object names its drive's port, lines of different buses never mix,
// and the exit status is the worst of all drives.
#include "clirun.h"
#include "drivefiles.h"
#include "simprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Two buses, each a simulated drive process with its own dump.
struct TwoBuses {
    // Index 0 is the bus that {0} names in a row's arguments, index 1 the one for {1}.
    std::unique_ptr<SimProcess> sims[2];
    QString dumps[2];
    QString devices[2];

    // Starts both processes at once; each writes a dump file of its own, so the same address on
    // both buses can be told apart afterwards.
    TwoBuses(const QTemporaryDir &dir, const QStringList &first, const QStringList &second)
    {
        const QStringList options[2] = {first, second};
        for (int i = 0; i < 2; ++i) {
            dumps[i] = dir.filePath(QStringLiteral("bus%1.dump").arg(i));
            sims[i] = std::make_unique<SimProcess>(QStringList{"--baud", "115200", "--dump", dumps[i]} + options[i]);
            devices[i] = sims[i]->device();
        }
    }
    // Stops the drive process before reading its file, so a check may call this only when it needs
    // nothing more from that bus.
    Dump dump(int i)
    {
        sims[i]->stop();
        return Dump::read(dumps[i]);
    }
};

// One run of the command-line tool against a fresh pair of buses; check looks at the output, the
// dumps or both once the exit status has been compared.
struct Row {
    const char *name;
    QStringList first, second; // the simulated drives' options
    QStringList args;          // {0} and {1} are the buses' devices, {dir} the test's folder
    int status;
    std::function<void(const CliRun &, TwoBuses &)> check;
};

// A failed ASSERT leaves only this function, so the rows after it still run; the trace puts the
// row's name on each failure.
void runRow(const Row &row, const QTemporaryDir &dir)
{
    SCOPED_TRACE(row.name);
    TwoBuses buses(dir, row.first, row.second);
    ASSERT_FALSE(buses.devices[0].isEmpty() || buses.devices[1].isEmpty());
    QStringList args;
    // Taken by value, since replace() changes the string in place and the row is const.
    for (QString a : row.args)
        args << a.replace(QLatin1String("{0}"), buses.devices[0])
                    .replace(QLatin1String("{1}"), buses.devices[1])
                    .replace(QLatin1String("{dir}"), dir.path());
    // The same baud rate as the simulated drives were started with.
    const CliRun r = runCli(args + QStringList{"--baud", "115200"});
    EXPECT_EQ(r.status, row.status) << r.err.toStdString();
    row.check(r, buses);
}

// The JSON objects of standard output by "port address"; a line that is
// not one whole object fails.
QMap<QString, QJsonObject> objectsByDrive(const QString &out)
{
    QMap<QString, QJsonObject> objects;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        // A second object for the same drive would replace the first, so the map shows which
        // drives answered, not how often.
        objects.insert(QStringLiteral("%1 %2").arg(o.value("port").toString()).arg(o.value("address").toInt()), o);
    }
    return objects;
}

} // namespace

TEST(CliBuses, EachBusWithItsDrivesAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeParameterFile(dir.filePath(QStringLiteral("changed.esp")), {{6, 400}, {18, 25}}));
    // Within the 20 A of the file's variant, not the 10 A of variant 0.
    ASSERT_TRUE(writeParameterFile(dir.filePath(QStringLiteral("15A.esp")), {{2, 1500}, {6, 400}}));
    // Addresses 1 and 5 exist on both buses in several rows, so only the port tells those drives
    // apart.
    const QStringList oneAndFive{"--address", "1,5"};
    const Row rows[] = {
        {"JSON from both buses, a silent drive among them", oneAndFive, oneAndFive,
         {"get", "Vp", "--json", "--retries", "0", "--port", "{0}@1,5", "--port", "{1}@5,2"}, 3,
         [](const CliRun &r, TwoBuses &b) {
             const QMap<QString, QJsonObject> o = objectsByDrive(r.out);
             const QStringList drives{b.devices[0] + " 1", b.devices[0] + " 5", b.devices[1] + " 5",
                                      b.devices[1] + " 2"};
             // Compared as sets: a missing drive and an unexpected one both fail, while the order
             // of the lines is left open.
             EXPECT_EQ(QSet<QString>(o.keyBegin(), o.keyEnd()), QSet<QString>(drives.begin(), drives.end()))
                 << r.out.toStdString();
             for (const QString &drive : drives) {
                 // Address 2 on the second bus is not simulated. Its status 3 becomes the exit
                 // status of the whole run, although the other three drives report 0.
                 const bool silent = drive == drives.last();
                 EXPECT_EQ(o[drive].value("status").toInt(), silent ? 3 : 0) << drive.toStdString();
                 if (!silent) {
                     EXPECT_EQ(o[drive].value("parameters").toObject().value("Vp").toInt(), 300);
                 }
             }
             EXPECT_TRUE(o[drives.last()].value("error").toString().startsWith(
                 QStringLiteral("No answer from address 2 on %1").arg(b.devices[1])));
         }},
        {"lines and the table name the port, in the order given", oneAndFive, oneAndFive,
         {"get", "Vi", "--port", "{1}@5", "--port", "{0}", "--address", "1,5"}, 0,
         [](const CliRun &r, TwoBuses &b) {
             // The second --port has no addresses of its own and takes 1 and 5 from --address. The
             // lines are looked for one by one, so their order is not checked here.
             for (const QString &line : {QStringLiteral("address 5 on %1: 50\n").arg(b.devices[1]),
                                         QStringLiteral("address 1 on %1: 50\n").arg(b.devices[0]),
                                         QStringLiteral("address 5 on %1: 50\n").arg(b.devices[0])})
                 EXPECT_TRUE(r.out.contains(line)) << line.toStdString() << r.out.toStdString();
             // The port column is as wide as the longer device path; the negative widths below pad
             // on the right.
             const int width = int(std::max(b.devices[0].size(), b.devices[1].size()));
             // The table is where the order counts: the second bus comes first because its --port
             // did. %3 stands twice, for both drives of the first bus.
             const QString table = QStringLiteral("%1  address  result\n%2        5  ok\n%3        1  ok\n%3        5  ok\n")
                                       .arg(QStringLiteral("port"), -width)
                                       .arg(b.devices[1], -width)
                                       .arg(b.devices[0], -width);
             EXPECT_TRUE(r.out.endsWith(table)) << r.out.toStdString();
         }},
        {"load --verify on both buses", oneAndFive, {"--address", "3"},
         {"load", "{dir}/changed.esp", "--verify", "--port", "{0}@1,5", "--port", "{1}@3"}, 0,
         [](const CliRun &, TwoBuses &b) {
             // Read from the drives' own dumps, so the values are known to have arrived and not
             // merely to have been reported.
             const Dump first = b.dump(0);
             const Dump second = b.dump(1);
             for (int k : {6, 18}) {
                 EXPECT_EQ(first.word(1, k), k == 6 ? 400 : 25);
                 EXPECT_EQ(first.word(5, k), k == 6 ? 400 : 25);
                 EXPECT_EQ(second.word(3, k), k == 6 ? 400 : 25);
             }
         }},
        {"one drive refusing the file stops the load on every bus", {"--address", "1,5", "--variant", "5:0"},
         oneAndFive, {"load", "{dir}/15A.esp", "--port", "{0}@1,5", "--port", "{1}@1,5"}, 4,
         [](const CliRun &r, TwoBuses &b) {
             // Address 5 on the first bus is the one started as variant 0, whose 10 A the file
             // exceeds.
             EXPECT_TRUE(r.err.contains(QStringLiteral("address 5 on %1: The file was not downloaded").arg(b.devices[0])))
                 << r.err.toStdString();
             for (int i = 0; i < 2; ++i) {
                 const Dump d = b.dump(i);
                 // Words 2 and 6 are the two the file sets. They must keep their start values on
                 // all four drives, also on those of the second bus, where no drive was given
                 // variant 0.
                 for (int address : {1, 5}) {
                     EXPECT_EQ(d.word(address, 2), kStart[2]) << i << " " << address;
                     EXPECT_EQ(d.word(address, 6), kStart[6]) << i << " " << address;
                 }
             }
         }},
        {"a port that does not open: its drives fail, the other bus is done", {}, {},
         {"disable", "--port", "/nonexistent/tty@1,2", "--port", "{1}"}, 3,
         [](const CliRun &r, TwoBuses &b) {
             // The first simulated bus runs but is not used in this row; the port that fails is a
             // path that does not exist.
             EXPECT_TRUE(r.err.contains(QLatin1String("Cannot open /nonexistent/tty"))) << r.err.toStdString();
             EXPECT_TRUE(r.out.contains(QStringLiteral("address 1 on %1: disabled\n").arg(b.devices[1])));
             // The blanks match only while the other bus's device path is no longer than this
             // one's 16 characters, as the longest path sets the column's width.
             EXPECT_TRUE(r.out.contains(QLatin1String("/nonexistent/tty        2  no answer\n"))) << r.out.toStdString();
             // The drive's own state, besides the printed line, shows that the command was carried
             // out on the bus that did open.
             EXPECT_EQ(b.dump(1).word(1, 12), 64);
         }},
    };
    // Each row starts new processes but shares the folder: the parameter files are written once,
    // and the dump files have the same names in every row.
    for (const Row &row : rows)
        runRow(row, dir);
}
