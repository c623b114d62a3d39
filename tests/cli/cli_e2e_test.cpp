// The command-line tool against the simulated drive on a pseudo-terminal.
#include "clirun.h"
#include "drivefiles.h"
#include "simprocess.h"
#include "smalldisk.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// One row of a table that runCase() plays: what to start, what to run and what to check. Rows are
// aggregates filled by position, so a new field belongs at the end with a default, as `output`
// has; anywhere else it would shift the meaning of the rows already written.
struct Case {
    const char *name;
    QStringList sim;  // options of the simulated drive beyond the dump
    QStringList args; // {dir} is the test's folder; the port and baud rate are added
    // Across the tables 0 is success, 1 a drive that refused, differs or did not keep a value, 2
    // arguments that cannot be used, 3 no usable answer or a port that does not open, and 4 a file
    // that cannot be read, written or accepted.
    int status;
    const char *out;  // must appear in the standard output
    const char *err;  // must appear in the standard error
    // Called with the drive's words once the simulator has stopped, and with the test's folder for
    // files the command wrote. A row that gives {} leaves it unset and runCase() skips it.
    std::function<void(const Dump &, const QString &dir)> after;
    std::function<void(const CliRun &)> output = {}; // checks beyond out and err
};

// Runs one row from nothing: a new folder, new input files and a new simulated drive, so no row
// sees what an earlier one wrote. The ASSERTs return from this function only, so a row that cannot
// be set up fails under its own name and the rows after it still run.
void runCase(const Case &c)
{
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The inner braces matter: the QFile destructors close and flush the files there, before
        // the tool is started and reads them.
        QFile f(dir.filePath("changed.esp"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Three words differ from the drive's starting values, and the rows of the file tests
        // count on just these: Vp 300 to 400, RiseTime 10 to 25 (1.0 s to 2.5 s), and one bit of
        // word 30, which the dry run shows as FrPolarity 0 to 1.
        f.write(parameterFile({{6, 400}, {18, 25}, {30, 0x0005}}));
        QFile s(dir.filePath("short.esp"));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        // One byte short of the 64 a parameter file must have, so it is the closest size that
        // still has to be refused.
        s.write(parameterFile({}).left(63));
        // Within the 20 A of the file's variant, not the 10 A of variant 0.
        QFile t(dir.filePath("15A.esp"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write(parameterFile({{2, 1500}, {6, 400}}));
        QFile r(dir.filePath("random.esp"));
        ASSERT_TRUE(r.open(QIODevice::WriteOnly));
        // Two values out of range at once, 9711 (97.11 A) and 130 for a list that ends at 4, so
        // that the message can be checked to name both. Vp = 400 is valid and must stay unwritten
        // along with them.
        r.write(parameterFile({{2, 9711}, {6, 400}, {16, 130}}));
    }
    const QString dump = dir.filePath(QStringLiteral("drive.dump"));
    // The row's options come last, after the baud rate and dump path that every row shares. The
    // simulator needs the same 115200 that is passed to the tool below.
    SimProcess sim(QStringList{"--baud", "115200", "--dump", dump} + c.sim);
    ASSERT_FALSE(sim.device().isEmpty());
    QStringList args;
    // The arguments are const and replace() works in place, so each one is copied before {dir} is
    // filled in.
    for (const QString &a : c.args)
        args << QString(a).replace(QLatin1String("{dir}"), dir.path());
    args << "--port" << sim.device() << "--baud" << "115200";
    const CliRun r = runCli(args);
    EXPECT_EQ(r.status, c.status) << r.err.toStdString();
    // Only a fragment is looked for, so text the row does not mention passes unnoticed. A row that
    // must rule something out, or count lines, does it in `output`.
    EXPECT_TRUE(r.out.contains(QLatin1String(c.out))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String(c.err))) << r.err.toStdString();
    if (c.output)
        c.output(r);
    // The simulator is stopped before its dump is read, so the checks see the state the drive
    // ended in and not one it could still be changing. Swapping the two steps would make the
    // result depend on timing.
    sim.stop();
    if (c.after)
        c.after(Dump::read(dump), dir.path());
}

// Nothing on standard output says the command was done.
std::function<void(const CliRun &)> notDone(const char *word)
{
    // The pointer is captured by value because the lambda is stored in a table row and called long
    // after notDone() has returned; it must therefore point to a string literal or something that
    // lives as long. The second check is the stricter one: even a results table without the word
    // fails.
    return [word](const CliRun &r) {
        EXPECT_FALSE(r.out.contains(QLatin1String(word))) << r.out.toStdString();
        EXPECT_TRUE(r.out.trimmed().isEmpty()) << r.out.toStdString();
    };
}

// Empty parts are dropped, so the newline that ends the output does not count as a line: "a\nb\n"
// gives 2. The tests that compare the number of lines rely on this, and blank lines in between go
// unnoticed too.
QStringList lines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Drive 1 holds the settings it started with: nothing was written.
void unchanged(const Dump &d, const QString &)
{
    // Word 12 is left out because enabling and disabling change it; rows about that check it
    // themselves. Words 28 and 29 are left out because the drive measures them. Only address 1 is
    // looked at, so a row with a second drive must check that one on its own.
    const int settings[] = {1, 2, 3, 6, 7, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31};
    for (int k : settings)
        EXPECT_EQ(d.word(1, k), kStart[k]) << "word " << k;
}

} // namespace

// Rows that must send nothing pair the bad value with a good one, usually Vp=400. A tool that
// wrote each value as it parsed it would leave 400 in word 6, and the check against the starting
// 300 would catch it.
TEST(CliOnPty, ParametersByNameInTheirUnits)
{
    const Case cases[] = {
        {"read", {}, {"read"}, 0, "CurrentLimit       10.00 A\n", "", {}},
        {"read --raw", {}, {"read", "--raw"}, 0, "0x8000 256\n0x8001 200\n", "", {}},
        {"get", {}, {"get", "RiseTime", "currentlimit", "HallPhase"}, 0, "1.0 s\n10.00 A\n1\n", "", {}},
        {"set in units, parts of a word kept apart", {}, {"set", "RiseTime=2.5", "Vp=400", "PolePairs=8", "BkPolarity=1"},
         0, "", "",
         [](const Dump &d, const QString &) {
             // RiseTime is held in tenths of a second, so 2.5 s is 25.
             EXPECT_EQ(d.word(1, 18), 25);
             EXPECT_EQ(d.word(1, 6), 400);
             // Two parameters share this word: the pole pairs in the low byte, here 8, and the
             // Hall phase in the high byte, here 1. Setting one has to read the word and put the
             // other back, or the result would be 0x0008.
             EXPECT_EQ(d.word(1, 15), 0x0108); // Hall phase kept
             // The same in single bits: BkPolarity is bit 1 and EN is bit 0, so 0x0001 becomes
             // 0x0003. Writing the new bit alone would give 0x0002 and clear EN.
             EXPECT_EQ(d.word(1, 30), 0x0003); // EN kept
         }},
        {"a value that does not fit sends nothing", {}, {"set", "Vp=400", "Ci=70000"}, 2, "", "Ci 70000 is outside 0 to 65535.",
         [](const Dump &d, const QString &) { EXPECT_EQ(d.word(1, 6), 300); }},
        {"a read-only value", {}, {"set", "VelFeed=10"}, 2, "", "VelFeed is reported by the drive", {}},
        {"unknown name", {}, {"get", "Nope"}, 2, "", "No parameter is named 'Nope'", {}},
        {"a current above the drive's ceiling is refused, never cut", {"--variant", "0"},
         {"set", "Vp=400", "CurrentLimit=30"}, 2, "",
         "CurrentLimit 30 A is outside 0 to 10.00 A (Max portect current 10A).", unchanged},
        {"a range names the drive's own limit", {"--variant", "1"}, {"set", "CurrentLimit=-5"}, 2, "",
         "CurrentLimit -5 A is outside 0 to 20.00 A.", unchanged},
        {"a value between two steps is refused, naming both", {}, {"set", "Vp=400", "RiseTime=2.55"}, 2, "",
         "RiseTime 2.55 s is no value the drive can hold: the nearest are 2.5 s and 2.6 s.", unchanged},
        {"a speed's message tells the drive's own limit", {}, {"set", "Speed3=5000"}, 2, "",
         "Speed3 5000 RPM is no value the drive can hold: the nearest are 4999.8 RPM and 5000.4 RPM; the drive "
         "limits its speed to 4000 RPM (VelocityLimit).", unchanged},
        {"--nearest takes the nearest step and says what was written", {},
         {"set", "RiseTime=2.55", "OverCurTime=101", "InternalSpeed=1000", "Vp=400", "--nearest"}, 0,
         "RiseTime 2.55 s written as 2.6 s\nOverCurTime 101 ms written as 100 ms\n"
         "InternalSpeed 1000 RPM written as 1000.2 RPM\n", "",
         [](const Dump &d, const QString &) {
             // 2.55 s is 25.5 steps and is stored as 26, while 101 ms is 50.5 steps of 2 ms and is
             // stored as 50. Both lie midway between two steps, and the row fixes which neighbour
             // each one takes.
             EXPECT_EQ(d.word(1, 18), 26);
             EXPECT_EQ(d.word(1, 3), 50);
             // One step is 0.6 RPM: 1000 / 0.6 is 1666.67, so the nearest word is 1667, which
             // reads back as 1000.2 RPM. Vp=400 is exact and so has no "written as" line in the
             // expected output.
             EXPECT_EQ(d.word(1, 14), 1667);
             EXPECT_EQ(d.word(1, 6), 400);
         }},
        {"exact values need no --nearest", {}, {"set", "RiseTime=2.6", "InternalSpeed=1000.2", "CurrentLimit=9.7"}, 0,
         "", "",
         [](const Dump &d, const QString &) {
             // These decimals have no exact binary form. In double arithmetic 9.7 * 100 comes out
             // just below 970, so a conversion that cut off the fraction would store 969, and one
             // that asked for exact equality would refuse a value the drive can hold.
             EXPECT_EQ(d.word(1, 18), 26);
             EXPECT_EQ(d.word(1, 14), 1667);
             EXPECT_EQ(d.word(1, 2), 970);
         }},
        {"a drive that does not store the value", {"--ignore-register", "0x8006"}, {"set", "Vp=400"}, 1, "",
         "holds Vp = 300, not 400 as asked", {}},
        {"silent address", {}, {"read", "--address", "9", "--retries", "0"}, 3, "",
         "No answer from address 9 on", {}},
        {"silent address: what was tried and what to check", {}, {"read", "--address", "9", "--retries", "0"}, 3, "",
         "(1 attempt of 200 ms) at 115200 baud, 8N1. Check the drive's address and baud rate, the A/B wiring and the "
         "adapter's echo setting; 'bldc-config-cli scan' finds a drive whose settings are not known.",
         {}},
        {"several drives", {"--address", "1,5"}, {"set", "Vi=77", "--address", "1-2,5"}, 3, "      5  ok", "address 2",
         [](const Dump &d, const QString &) {
             // Address 2 sits between these two and is silent. Both hold the new value all the
             // same, so a drive that does not answer changes the exit status to 3 but does not
             // keep `set` from going on to the next one.
             EXPECT_EQ(d.word(1, 7), 77);
             EXPECT_EQ(d.word(5, 7), 77);
         }},
        {"get from several drives: a block each, then the table", {"--address", "1,5"},
         {"get", "Vp", "Vi", "--address", "1,5"}, 0,
         "address 1: 300\naddress 1: 50\naddress 5: 300\naddress 5: 50\naddress  result\n      1  ok\n      5  ok\n", "", {}},
        {"read from several drives", {"--address", "1,5"}, {"read", "--address", "5,1"}, 0,
         "address 5: CurrentLimit       10.00 A\n", "",
         {},
         [](const CliRun &r) {
             // Drive 5's block comes whole before drive 1's.
             const int lastOf5 = r.out.lastIndexOf(QLatin1String("address 5: "));
             // The last line of drive 5 has to come before the first line of drive 1, which rules
             // out mixed blocks. If drive 1 printed nothing, indexOf() would give -1 and the check
             // would fail as well.
             EXPECT_LT(lastOf5, r.out.indexOf(QLatin1String("address 1: ")));
             EXPECT_EQ(r.out.count(QLatin1String("address 1: ")), r.out.count(QLatin1String("address 5: ")));
         }},
        {"a refusal and a silent drive are told apart; the silent one's status wins",
         {"--address", "1", "--ignore-register", "0x8006"}, {"set", "Vp=400", "--address", "1,2", "--retries", "0"}, 3,
         "      1  refused\n      2  no answer\n", "holds Vp = 300, not 400 as asked", {}},
        {"a difference is not a refusal", {"--address", "1,5", "--ignore-register", "0x8012"},
         {"load", "{dir}/changed.esp", "--verify", "--address", "1,5"}, 1, "      1  differs\n      5  differs\n",
         "did not take every setting", {}},
    };
    for (const Case &c : cases)
        runCase(c);

    // This run stands outside the table because runCase() adds the simulator's own port to the
    // arguments. A port that cannot be opened ends with 3, the same status as a drive that does
    // not answer.
    const CliRun none = runCli({"read", "--port", "/nonexistent/tty"});
    EXPECT_EQ(none.status, 3);
    EXPECT_TRUE(none.err.contains(QLatin1String("Cannot open /nonexistent/tty"))) << none.err.toStdString();
}

// The whole output is parsed in one go, and fromJson() reports an error when anything follows the
// first value. That is what proves there is a single object and no table or message beside it.
TEST(CliOnPty, JsonIsOneObjectOfTheValues)
{
    SimProcess sim({"--baud", "115200"});
    const CliRun r = runCli({"read", "--json", "--port", sim.device(), "--baud", "115200"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    const QJsonObject values = doc.object().value("parameters").toObject();
    EXPECT_EQ(values.value("CurrentLimit").toDouble(), 10.0);
    EXPECT_EQ(values.value("OverCurTime").toInt(), 100);
    EXPECT_EQ(values.value("HallStates").type(), QJsonValue::String);
    EXPECT_EQ(doc.object().value("address").toInt(), 1);
}

namespace {

// Each line of standard output as a JSON object; a line that is not one
// (a table, a message) fails.
QList<QJsonObject> jsonLines(const QString &out)
{
    // EXPECT is used because an ASSERT cannot return from a function with a result. A line that
    // fails to parse still adds an empty object, so the number of objects stays the number of
    // lines and the caller's size check keeps its meaning.
    QList<QJsonObject> objects;
    for (const QString &line : lines(out)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        // isObject() is needed besides the parse error, since an array is valid JSON too.
        EXPECT_TRUE(error.error == QJsonParseError::NoError && doc.isObject()) << line.toStdString();
        objects << doc.object();
    }
    return objects;
}

} // namespace

// Every command that talks to drives: an object per drive, failed or not,
// with the fields every object has.
TEST(CliOnPty, JsonForEveryDriveCommand)
{
    // `addresses` lists one entry per expected object in output order, which is the order asked
    // for and not the numeric one. `check` runs only after the number of objects has been
    // confirmed, so it may index them directly.
    struct Row {
        const char *name;
        QStringList args;
        int status;
        std::vector<int> addresses; // of the objects, in order
        std::function<void(const QList<QJsonObject> &)> check;
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString changed = dir.filePath(QStringLiteral("changed.esp"));
    {
        QFile f(changed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A single changed word, so that `diff` and the dry run each have one entry to report and
        // the test can check it completely.
        f.write(parameterFile({{6, 400}}));
    }
    const Row rows[] = {
        {"set", {"set", "Vp=350", "--address", "1,5"}, 0, {1, 5},
         [](const QList<QJsonObject> &o) {
             // value() on a missing key gives an undefined value and toInt() turns that into 0, so
             // a drive whose object lacks the parameter fails here just as one with a wrong number
             // does.
             for (const QJsonObject &d : o)
                 EXPECT_EQ(d.value("parameters").toObject().value("Vp").toInt(), 350);
         }},
        {"get with a silent drive between two", {"get", "Vp", "--address", "5,2,1", "--retries", "0"}, 3, {5, 2, 1},
         [](const QList<QJsonObject> &o) {
             // The silent drive stands in the middle on purpose: the third object shows that the
             // tool went on after the failure, and the second that a failed drive keeps its place
             // in the output but carries no parameters a script could take for real ones.
             EXPECT_EQ(o[0].value("parameters").toObject().value("Vp").toInt(), 300);
             EXPECT_EQ(o[1].value("status").toInt(), 3);
             EXPECT_TRUE(o[1].value("error").toString().startsWith("No answer from address 2"));
             EXPECT_FALSE(o[1].contains("parameters"));
             EXPECT_EQ(o[2].value("parameters").toObject().value("Vp").toInt(), 300);
         }},
        {"disable with a silent drive", {"disable", "--address", "1,2", "--retries", "0"}, 3, {1, 2},
         [](const QList<QJsonObject> &o) {
             EXPECT_EQ(o[0].value("done").toString(), "disabled");
             EXPECT_FALSE(o[1].contains("done"));
         }},
        {"diff", {"diff", changed}, 1, {1},
         [](const QList<QJsonObject> &o) {
             // The values are compared as text in the form shown to a user, so they are strings
             // even for a plain number. A difference counts as not ok: the status is 1 and the
             // error field says "differs".
             const QJsonArray rows = o[0].value("differences").toArray();
             ASSERT_EQ(rows.size(), 1);
             EXPECT_EQ(rows[0].toObject().value("name").toString(), "Vp");
             EXPECT_EQ(rows[0].toObject().value("drive").toString(), "300");
             EXPECT_EQ(rows[0].toObject().value("file").toString(), "400");
             EXPECT_EQ(o[0].value("error").toString(), "differs");
         }},
        {"load --dry-run", {"load", changed, "--dry-run"}, 0, {1},
         [](const QList<QJsonObject> &o) {
             // at() gives an undefined value when the array is empty, so a dry run that lists no
             // change fails the comparisons below instead of reading past the end.
             const QJsonObject change = o[0].value("changes").toArray().at(0).toObject();
             EXPECT_EQ(change.value("from").toString(), "300");
             EXPECT_EQ(change.value("to").toString(), "400");
         }},
        {"scan", {"scan", "--address", "1-6", "--timeout", "500"}, 0, {1, 5},
         [](const QList<QJsonObject> &o) {
             // Here the silent addresses give no object: of 1 to 6 only 1 and 5 appear, and the
             // status is still 0. The other commands in this table report each address they were
             // asked for.
             EXPECT_EQ(o[0].value("baud").toInt(), 115200);
             EXPECT_EQ(o[0].value("parity").toString(), "N");
             EXPECT_EQ(o[0].value("variant").toInt(), 1);
         }},
        {"monitor", {"monitor", "--count", "2", "--interval", "20", "--address", "5,1"}, 0, {5, 1, 5, 1},
         [](const QList<QJsonObject> &o) {
             // Two rounds over the list 5,1 give four objects in the order 5, 1, 5, 1, so each one
             // must carry its own time and address to be told apart.
             for (const QJsonObject &d : o) {
                 EXPECT_TRUE(d.value("values").toObject().contains("VelFeed"));
                 EXPECT_TRUE(QDateTime::fromString(d.value("time").toString(), Qt::ISODateWithMs).isValid());
             }
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new simulator, because `set` leaves Vp at 350 and the later rows expect
        // the starting value of 300.
        SimProcess sim({"--baud", "115200", "--address", "1,5"});
        ASSERT_FALSE(sim.device().isEmpty());
        const CliRun r = runCli(row.args + QStringList{"--json", "--port", sim.device(), "--baud", "115200"});
        EXPECT_EQ(r.status, row.status) << r.err.toStdString();
        const QList<QJsonObject> objects = jsonLines(r.out);
        // This must be an ASSERT: the loop and the row's check index by position and would run
        // past the end if an object were missing.
        ASSERT_EQ(objects.size(), int(row.addresses.size())) << r.out.toStdString();
        for (int i = 0; i < objects.size(); ++i) {
            const QJsonObject &o = objects[i];
            EXPECT_EQ(o.value("address").toInt(), row.addresses[size_t(i)]);
            EXPECT_EQ(o.value("port").toString(), sim.device());
            EXPECT_EQ(o.value("ok").toBool(), o.value("status").toInt() == 0);
            // isNull() is false for a key that is not there, so a successful object has to carry
            // "error": null explicitly. Leaving the field out on success would fail this line.
            EXPECT_EQ(o.value("error").isNull(), o.value("ok").toBool()) << r.out.toStdString();
        }
        row.check(objects);
    }

    // A port that does not open: still an object per drive.
    const CliRun none = runCli({"get", "Vp", "--json", "--address", "1,2", "--port", "/nonexistent/tty"});
    // No drive was ever asked, yet there is one object for each address, so a script can match
    // results to addresses without treating a port failure as a special case.
    EXPECT_EQ(none.status, 3);
    const QList<QJsonObject> objects = jsonLines(none.out);
    ASSERT_EQ(objects.size(), 2);
    for (const QJsonObject &o : objects)
        EXPECT_TRUE(o.value("error").toString().startsWith("Cannot open /nonexistent/tty"));
}

// Works with the files runCase() puts in the folder. The rows follow one rule from both sides: a
// file is judged in full, against the variant the drive reports, before the first write. So a
// refused file leaves every word as it was, while a download the drive interrupts must say how far
// it got.
TEST(CliOnPty, FilesAgainstDrives)
{
    const Case cases[] = {
        {"save", {}, {"save", "{dir}/saved.esp"}, 0, "saved", "",
         [](const Dump &d, const QString &dir) {
             QFile f(dir + "/saved.esp");
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             const QByteArray bytes = f.readAll();
             ASSERT_EQ(bytes.size(), 64);
             // Word k lies at byte 2k, low byte first, so word 1 is bytes 2 and 3. The casts are
             // needed where char is signed: the low byte of 200 is 0xC8, which would otherwise be
             // extended to a negative number and spoil the OR.
             EXPECT_EQ(uint8_t(bytes[2]) | uint8_t(bytes[3]) << 8, d.word(1, 1));
         }},
        {"save several needs %a", {"--address", "1,5"}, {"save", "{dir}/x.esp", "--address", "1,5"}, 2, "",
         "needs %a", {}},
        {"save several", {"--address", "1,5"}, {"save", "{dir}/d%a.esp", "--address", "1,5"}, 0, "      5  ok", "",
         [](const Dump &, const QString &dir) {
             // %a in the name is replaced by the drive's address. Without it two drives would be
             // saved to the same path, which the row above expects to be refused with status 2.
             EXPECT_TRUE(QFile::exists(dir + "/d1.esp"));
             EXPECT_TRUE(QFile::exists(dir + "/d5.esp"));
         }},
        {"diff", {}, {"diff", "{dir}/changed.esp"}, 1, "Vp: file 400, drive 300\nRiseTime: file 2.5 s, drive 1.0 s\n", "",
         {}},
        {"dry run changes nothing", {}, {"load", "{dir}/changed.esp", "--dry-run"}, 0, "Vp: 300 -> 400\nRiseTime: 1.0 s -> 2.5 s\nFrPolarity: 0 -> 1\n", "",
         [](const Dump &d, const QString &) { EXPECT_EQ(d.word(1, 6), 300); }},
        {"load and verify", {}, {"load", "{dir}/changed.esp", "--verify"}, 0, "verified", "",
         [](const Dump &d, const QString &) {
             EXPECT_EQ(d.word(1, 6), 400);
             EXPECT_EQ(d.word(1, 18), 25);
             EXPECT_EQ(d.word(1, 30), 5);
         }},
        {"verify catches a register the drive does not store", {"--ignore-register", "0x8012"},
         {"load", "{dir}/changed.esp", "--verify"}, 1, "RiseTime: file 2.5 s, drive 1.0 s", "did not take every setting",
         [](const Dump &d, const QString &) { EXPECT_EQ(d.word(1, 6), 400); }},
        // The fourth request: the read of the drive's variant, then Ci, CurrentLimit, OverCurTime.
        {"a refused write stops the download and says where", {"--exception-every", "4"},
         {"load", "{dir}/changed.esp"}, 1, "", "stopped at OverCurTime (register 0x8003) with 2 of 24", {}},
        // The second: the first write. Nothing was written, and it says so, as the window does.
        {"a download refused at its first write leaves the old values", {"--exception-every", "2"},
         {"load", "{dir}/changed.esp"}, 1, "",
         "stopped at Ci (register 0x8001), the first value, before the drive acknowledged it, so the drive holds its "
         "old values",
         unchanged},
        {"missing file", {}, {"load", "{dir}/none.esp"}, 4, "", "none.esp", {}},
        {"values outside their ranges send nothing", {}, {"load", "{dir}/random.esp", "--verify"}, 4, "",
         "The file was not downloaded: these values are outside what the drive accepts: CurrentLimit 97.11 A "
         "(0 to 20.00 A); InputSelect 130 (0 to 4).",
         unchanged},
        {"a dry run refuses them too", {}, {"load", "{dir}/random.esp", "--dry-run"}, 4, "",
         "CurrentLimit 97.11 A (0 to 20.00 A)", unchanged},
        {"judged by the drive's variant, not the file's", {"--variant", "0"}, {"load", "{dir}/15A.esp"}, 4, "",
         "CurrentLimit 15.00 A (0 to 10.00 A)", unchanged},
        {"one drive refusing stops the load of every drive", {"--address", "1,5", "--variant", "5:0"},
         {"load", "{dir}/15A.esp", "--address", "1,5"}, 4, "",
         "address 5: The file was not downloaded: these values are outside what the drive accepts: CurrentLimit "
         "15.00 A (0 to 10.00 A).",
         [](const Dump &d, const QString &dir) {
             // Drive 1 has a variant that allows 15 A, and another row loads this same file into
             // it. It must still be untouched, so all drives have to be judged before any is
             // written to. unchanged() covers address 1 only; for drive 5 the two words the file
             // would change are checked here.
             unchanged(d, dir);
             EXPECT_EQ(d.word(5, 2), kStart[2]);
             EXPECT_EQ(d.word(5, 6), kStart[6]);
         }},
        {"a drive whose variant allows it loads", {}, {"load", "{dir}/15A.esp", "--verify"}, 0, "verified", "",
         [](const Dump &d, const QString &) {
             EXPECT_EQ(d.word(1, 2), 1500);
             EXPECT_EQ(d.word(1, 6), 400);
         }},
        {"63-byte file", {}, {"diff", "{dir}/short.esp"}, 4, "", "must be exactly 64 bytes",
         [](const Dump &d, const QString &) { EXPECT_EQ(d.eepromStores.value(1), 0); }},
    };
    for (const Case &c : cases)
        runCase(c);
}

// A drive holding values a load would refuse is saved as it holds them, as
// a backup must be; a warning names them in the words the load of the file
// then refuses them with, and the exit status stays 0.
TEST(CliOnPty, SaveKeepsValuesALoadWouldRefuseAndWarns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One text serves both the warning of `save` and the refusal of `load`, so the test fails if
    // the wording of the two drifts apart.
    const QString refused = QStringLiteral("CurrentLimit 15.00 A (0 to 10.00 A); InputSelect 7 (0 to 4)");
    // The first override names its register by address, 0x8002, the second by word number, 16.
    // They put 15.00 A into a drive whose variant stops at 10 A, and 7 into a list that ends at 4.
    const QStringList held{"--variant", "0", "--register", "0x8002=1500", "--register", "16=7"};
    struct Row {
        const char *name;
        QStringList sim;
        const char *file;
        bool warned;
    } rows[] = {
        {"values a load takes", {}, "ok.esp", false},
        {"above variant 0's 10 A, a mode no item names", held, "held.esp", true},
        {"the same as text", held, "held.bldc.json", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SimProcess sim(QStringList{"--baud", "115200"} + r.sim);
        ASSERT_FALSE(sim.device().isEmpty());
        const QStringList port{"--port", sim.device(), "--baud", "115200"};
        const QString path = dir.filePath(QLatin1String(r.file));
        const CliRun save = runCli(QStringList{"save", path} + port);
        EXPECT_EQ(save.status, 0) << save.err.toStdString();
        EXPECT_EQ(save.out, QStringLiteral("saved %1\n").arg(path));
        if (r.warned) {
            // The whole of standard error is compared, so a second message would fail. Both texts
            // go into one arg() call, which fills the markers in a single pass; chained calls
            // would also replace a marker that happened to be part of the path.
            EXPECT_EQ(save.err, QStringLiteral("warning: %1 is saved, but the tool will not load it back: these values "
                                               "are outside what the drive accepts: %2.\n")
                                    .arg(path, refused));
        } else {
            EXPECT_EQ(save.err, QString());
        }

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const bool text = path.endsWith(QLatin1String(".bldc.json"));
        if (text) {
            // In the text form a value is stored as it is displayed, with its unit. InputSelect 7
            // matches no item of its list, so the bare number is kept and nothing is lost from the
            // backup.
            EXPECT_TRUE(bytes.contains("\"CurrentLimit\": \"15.00 A\"")) << bytes.toStdString();
            EXPECT_TRUE(bytes.contains("\"InputSelect\": \"7\"")) << bytes.toStdString();
        } else {
            ASSERT_EQ(bytes.size(), 64);
            // Words 2 and 16 lie at bytes 4 and 32, low byte first: 1500 is 0x05DC, stored as DC
            // 05. The saved file must hold the drive's value as it is, not one pulled back into
            // range.
            EXPECT_EQ(uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8, r.warned ? 1500 : kStart[2]);
            EXPECT_EQ(uint8_t(bytes[32]) | uint8_t(bytes[33]) << 8, r.warned ? 7 : kStart[16]);
        }

        // Loading it back is refused as the warning said.
        const CliRun load = runCli(QStringList{"load", path} + port);
        EXPECT_EQ(load.status, r.warned ? 4 : 0) << load.err.toStdString();
        // The text file is refused with a different message: "7" has to be found among the item
        // names, and that fails in its own words. Only the binary file is expected to give the
        // range message that the warning quoted.
        if (r.warned && text) {
            EXPECT_TRUE(load.err.contains(QLatin1String("InputSelect \"7\" is not an item of its list")))
                << load.err.toStdString();
        } else if (r.warned) {
            EXPECT_TRUE(load.err.contains(QStringLiteral("The file was not downloaded: these values are outside "
                                                         "what the drive accepts: %1.").arg(refused)))
                << load.err.toStdString();
        }
    }
}

// Word 12 shows whether a command reached the drive: it starts at 0 and is 64 after a disable. In
// the rows with --echo and --address 2 no drive is at address 1, the one the tool asks, so
// anything that looks like an acknowledgement can only be the tool's own request coming back.
TEST(CliOnPty, DriveCommandsScanAndMonitor)
{
    const Case cases[] = {
        {"eeprom refuses an enabled drive", {}, {"eeprom"}, 1, "", "--soft-disable",
         [](const Dump &d, const QString &) { EXPECT_EQ(d.eepromStores.value(1), 0); }},
        {"eeprom after soft disable", {}, {"eeprom", "--soft-disable"}, 0, "stored to EEPROM", "",
         [](const Dump &d, const QString &) {
             // One store, not just some: a request repeated without need would raise the count.
             // Word 12 is still 64 afterwards, so the drive stays disabled once the values are
             // stored.
             EXPECT_EQ(d.eepromStores.value(1), 1);
             EXPECT_EQ(d.word(1, 12), 64);
         }},
        {"disable", {}, {"disable"}, 0, "disabled", "", [](const Dump &d, const QString &) { EXPECT_EQ(d.word(1, 12), 64); }},
        // An adapter that hands back every request: only the drive's own
        // acknowledgement counts, and with no drive behind it nothing is done.
        {"disable through an echoing adapter", {"--echo"}, {"disable"}, 0, "disabled", "",
         [](const Dump &d, const QString &) { EXPECT_EQ(d.word(1, 12), 64); }},
        {"eeprom through an echoing adapter", {"--echo"}, {"eeprom", "--soft-disable"}, 0, "stored to EEPROM", "",
         [](const Dump &d, const QString &) { EXPECT_EQ(d.eepromStores.value(1), 1); }},
        {"an echo and no drive: disable is not done", {"--echo", "--address", "2"}, {"disable"}, 3, "",
         "No answer from address 1", {}},
        // Echo set to Off through an adapter that echoes: the copy of a write
        // would pass for its acknowledgement. Nothing is written or called done.
        {"echo off, an echo and no drive: disable", {"--echo", "--address", "2"}, {"disable", "--echo", "off"}, 3, "",
         "The adapter echoes", {}, notDone("disabled")},
        {"echo off, an echo and no drive: enable", {"--echo", "--address", "2"}, {"enable", "--echo", "off"}, 3, "",
         "Set Echo to Auto or On", {}, notDone("enabled")},
        {"echo off, an echo and no drive: clear", {"--echo", "--address", "2"}, {"clear", "--echo", "off"}, 3, "",
         "The adapter echoes", {}, notDone("cleared")},
        {"echo off, an echo and no drive: load", {"--echo", "--address", "2"},
         {"load", "{dir}/changed.esp", "--echo", "off"}, 3, "", "", {}, notDone("loaded")},
        {"echo off, an echo and a drive: disable writes nothing", {"--echo"}, {"disable", "--echo", "off"}, 3, "",
         "The adapter echoes", [](const Dump &d, const QString &) { EXPECT_EQ(d.word(1, 12), 0); }, notDone("disabled")},
        {"echo off, an echo and a drive: load writes nothing", {"--echo"}, {"load", "{dir}/changed.esp", "--echo", "off"},
         3, "", "The adapter echoes", unchanged, notDone("loaded")},
        // A wait that an answering drive must meet leaves room for a loaded
        // machine; only the silent addresses spend it.
        {"scan finds two drives on one bus", {"--address", "1,5", "--variant", "5:4"},
         {"scan", "--address", "1-8", "--timeout", "500"}, 0,
         "address 1 at 115200 baud: Vision_A (variant 1)\naddress 5 at 115200 baud: Vision_B (variant 4)\n", "", {}},
        {"scan with nobody there", {}, {"scan", "--address", "2-3", "--timeout", "50"}, 3, "", "No drive answered", {}},
        {"scan stops at the first drive", {"--address", "1,5"}, {"scan", "--address", "1-8", "--first", "--timeout", "1000"},
         0, "address 1 at 115200 baud: Vision_A (variant 1)\n", "", {},
         [](const CliRun &r) { EXPECT_EQ(lines(r.out).size(), 1) << r.out.toStdString(); }},
        {"scan tries the current parity first, then the listed others", {},
         {"scan", "--address", "1", "--parities", "O,N,E", "--timeout", "1000"}, 0,
         "address 1 at 115200 baud, parity N: Vision_A (variant 1)\n"
         "address 1 at 115200 baud, parity O: Vision_A (variant 1)\n"
         "address 1 at 115200 baud, parity E: Vision_A (variant 1)\n",
         "", {}},
        {"scan tries the current rate first", {}, {"scan", "--address", "1", "--bauds", "9600", "--first", "--timeout", "1000"},
         0, "address 1 at 115200 baud: ", "", {},
         [](const CliRun &r) { EXPECT_EQ(lines(r.out).size(), 1) << r.out.toStdString(); }},
        {"disable several", {"--address", "1,5"}, {"disable", "--address", "1,5"}, 0,
         "address 1: disabled\naddress 5: disabled\naddress  result\n", "",
         [](const Dump &d, const QString &) {
             EXPECT_EQ(d.word(1, 12), 64);
             EXPECT_EQ(d.word(5, 12), 64);
         }},
        {"monitor polls several drives in turn", {"--address", "1,5"},
         {"monitor", "--count", "2", "--interval", "20", "--address", "1,5"}, 0, "", "", {},
         [](const CliRun &r) {
             const QStringList rows = lines(r.out);
             ASSERT_EQ(rows.size(), 7) << r.out.toStdString(); // four samples, then the table's three lines
             // Even rows must come from drive 1 and odd ones from drive 5. This shows that the
             // list is polled in turn, and not two samples from one drive and then two from the
             // other.
             for (int i = 0; i < 4; ++i)
                 EXPECT_TRUE(rows[i].startsWith(i % 2 ? "address 5: " : "address 1: ")) << rows[i].toStdString();
         }},
        {"monitor of a list with a silent drive", {},
         {"monitor", "--count", "2", "--interval", "20", "--timeout", "500", "--retries", "0", "--address", "1-2"}, 3,
         "address 1: ", "No sample was answered by address 2", {}},
        {"monitor of a list records a file per drive", {"--address", "1,5"},
         {"monitor", "--count", "2", "--interval", "20", "--address", "1,5", "--csv", "{dir}/live-%a.csv"}, 0, "", "",
         [](const Dump &, const QString &dir) {
             for (const char *name : {"/live-1.csv", "/live-5.csv"}) {
                 QFile f(dir + name);
                 ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
                 // Three lines are the header and one row for each of the two rounds, so each file
                 // holds the samples of its own drive and none of the other's.
                 EXPECT_EQ(lines(QString::fromUtf8(f.readAll())).size(), 3) << name;
             }
         }},
        {"monitor of a list needs %a in the file name", {}, {"monitor", "--address", "1,5", "--csv", "{dir}/live.csv"}, 2,
         "", "needs %a in the --csv file name", {}},
        {"monitor to CSV", {}, {"monitor", "--count", "3", "--interval", "20", "--csv", "{dir}/live.csv"}, 0, "", "",
         [](const Dump &, const QString &dir) {
             QFile f(dir + "/live.csv");
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             // The local variable hides the helper lines(), so the split is written out here. Four
             // lines are the header and the three samples asked for.
             const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
             ASSERT_EQ(lines.size(), 4);
             // The columns of the window's recording.
             EXPECT_TRUE(lines[0].startsWith("time,elapsed_ms,VelFeed (RPM),VelFeedback (RPM),CurFeedback (A)"));
             const QStringList cells = lines[1].split(',');
             // Equal counts mean that no value brings a comma of its own, for example as a decimal
             // separator, which would push the later cells out of their columns.
             EXPECT_EQ(cells.size(), lines[0].split(',').size());
             EXPECT_EQ(cells[6], "0.0000"); // the simulated drive's Sv input, in volts
             EXPECT_EQ(cells[7], "1");    // its EN pin
         }},
        // A recording replaces its file only with a sample to put in it.
        {"monitor to CSV with no drive answering", {"--address", "2"},
         {"monitor", "--count", "2", "--interval", "20", "--timeout", "50", "--csv", "{dir}/changed.esp"}, 3, "",
         "No sample was answered",
         [](const Dump &, const QString &dir) {
             QFile f(dir + "/changed.esp");
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             // The recording was pointed at a file that already exists. These values repeat the
             // ones runCase() writes to changed.esp and have to be changed together with them.
             EXPECT_EQ(f.readAll(), parameterFile({{6, 400}, {18, 25}, {30, 0x0005}}));
         }},
    };
    for (const Case &c : cases)
        runCase(c);
}

// A save that runs out of space must behave as if it had not been tried: status 4, no "saved", the
// old file byte for byte as it was and nothing left beside it. The test is skipped where the small
// disk cannot be mounted.
TEST(CliOnPty, SaveOnAFullDiskFailsAndKeepsTheOldFile)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const QString path = disk.filePath(QStringLiteral("drive.esp"));
    const QByteArray before = parameterFile({{6, 400}});
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    // Filling comes after the old file is written; the other way round there would be no room for
    // it and nothing to compare with at the end.
    ASSERT_TRUE(disk.fill());
    SimProcess sim({"--baud", "115200"});
    ASSERT_FALSE(sim.device().isEmpty());
    const CliRun r = runCli({"save", path, "--port", sim.device(), "--baud", "115200"});
    EXPECT_EQ(r.status, 4) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("No space left on device"))) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QLatin1String("saved")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The list of entries catches what the content check cannot: a partly written or temporary
    // file left next to the intact one.
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("drive.esp")});
}

namespace {

// Requests the CLI sent, from its frame log.
int requestsSent(const QString &err)
{
    // This counts lines of the log, so it is right only if the command ran with the bldc.frames
    // debug category switched on. Without that the result is 0, whatever was sent.
    int n = 0;
    for (const QString &line : err.split(QLatin1Char('\n')))
        n += line.contains(QLatin1String("bldc.frames: tx ")) ? 1 : 0;
    return n;
}

// Each command is first run over a plain link to learn how many requests it needs, then over each
// awkward link, where the count must be the same. With --retries 0 a reply that is given up on
// also ends the command with an error, so the status and the count both guard the rule.
TEST(CliOnPty, SlowAndSplittingLinksCostNoRetry)
{
    // Replies handed over in bursts, split with their tail late, or behind an
    // echoing adapter: every one is taken on the first try.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("changed.esp"));
    ASSERT_TRUE(writeParameterFile(file, {{6, 400}, {18, 25}}));
    const QMap<QString, QString> frameLog{{QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("bldc.frames.debug=true")}};
    const QList<QStringList> commands = {{"read"}, {"load", file, "--verify"}};
    // Runs one command against a new simulator and returns the number of requests sent. A lambda
    // with a result cannot use ASSERT, so a simulator without a device gives -1, which no real
    // count equals and which the checks below therefore report as a failure.
    const auto sent = [&](const QStringList &simOptions, const QStringList &command) {
        SimProcess sim(QStringList{"--baud", "115200"} + simOptions);
        if (sim.device().isEmpty())
            return -1;
        const CliRun r = runCli(command + QStringList{"--port", sim.device(), "--baud", "115200", "--retries", "0"},
                                frameLog);
        sim.stop();
        EXPECT_EQ(r.status, 0) << simOptions.join(' ').toStdString() << ": " << r.err.toStdString();
        return requestsSent(r.err);
    };
    // The counts on the plain link, in the order of `commands`; the loop over the links uses the
    // same index for both.
    std::vector<int> direct;
    for (const QStringList &command : commands)
        direct.push_back(sent({}, command));
    // Without these two checks a frame log that was never switched on would give 0 everywhere, and
    // 0 == 0 would pass for every link. The load has to exceed 24 because it writes 24 words and
    // also reads, for the variant and for the verification.
    ASSERT_GT(direct[0], 0);
    ASSERT_GT(direct[1], 24);
    const QList<QStringList> links = {
        {"--burst-ms", "16"}, {"--burst-ms", "40"}, {"--split-at", "64:40"}, {"--echo", "--burst-ms", "16"},
    };
    for (const QStringList &link : links) {
        SCOPED_TRACE(link.join(' ').toStdString());
        for (int i = 0; i < commands.size(); ++i)
            EXPECT_EQ(sent(link, commands[i]), direct[size_t(i)]) << commands[i].join(' ').toStdString();
    }
}

} // namespace
