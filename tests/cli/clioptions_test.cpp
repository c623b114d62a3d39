#include "clicompletion.h"
#include "clicontext.h"
#include "clihelp.h"
#include "clioptions.h"
#include "clioptiontable.h"
#include "memorycomm.h"
#include "parametertable.h"
#include "simoptions.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QString usageError(const QStringList &args)
{
    try {
        parseCommandLine(args);
    } catch (const CliFailure &f) {
        EXPECT_EQ(f.status, ExitUsage);
        return f.message;
    }
    return {};
}

} // namespace

TEST(CliOptions, AddressListsAndTheirRefusals)
{
    EXPECT_EQ(parseAddressList(QStringLiteral("1,3,5-8")), (std::vector<uint8_t>{1, 3, 5, 6, 7, 8}));
    EXPECT_EQ(parseAddressList(QStringLiteral("7,2-3,3")), (std::vector<uint8_t>{7, 2, 3}));
    EXPECT_EQ(parseAddressList(QStringLiteral("247")), (std::vector<uint8_t>{247}));
    for (const char *bad : {"0", "248", "1-", "5-3", "1,,2", "a", "1-2-3", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseAddressList(QLatin1String(bad)), CliFailure);
    }
}

TEST(CliOptions, CommandsTakeOnlyTheirOwnOptionsBeforeOrAfterThem)
{
    const CliOptions o = parseCommandLine({"--port=/dev/x", "load", "f.esp", "--verify", "--address", "1-3",
                                           "--parity", "e", "--retries", "0", "--stop-bits", "2", "--echo=OFF"});
    EXPECT_EQ(o.command, QStringLiteral("load"));
    EXPECT_EQ(o.args, QStringList{"f.esp"});
    EXPECT_EQ(o.ports, QStringList{QStringLiteral("/dev/x")});
    EXPECT_TRUE(o.verify);
    EXPECT_EQ(o.parity, Comm::Parity::Even);
    EXPECT_EQ(o.retries, 0);
    EXPECT_EQ(o.stopBits, 2);
    EXPECT_EQ(o.echo, DriveLink::EchoMode::Off);

    struct Row {
        QStringList args;
        const char *message;
    };
    const Row rows[] = {
        {{"frobnicate"}, "Unknown command 'frobnicate'"},
        {{"read", "--verify"}, "read does not take --verify."},
        {{"--json", "config-path"}, "config-path does not take --json."},
        {{"ports", "--json"}, "ports does not take --json."},
        {{"monitor", "--json", "--csv", "x.csv"}, "monitor takes --json or --csv, not both."},
        {{"read", "--json", "--raw"}, "read takes --json or --raw, not both."},
        {{"read", "--baud"}, "--baud needs a value."},
        {{"read", "--baud", "fast"}, "--baud takes a whole number"},
        {{"read", "--parity", "X"}, "--parity takes N, E or O"},
        {{"read", "--stop-bits", "3"}, "--stop-bits takes 1 or 2, not '3'."},
        {{"read", "--stop-bits", "1.5"}, "--stop-bits takes 1 or 2, not '1.5'."},
        {{"read", "--stop-bits"}, "--stop-bits needs a value."},
        {{"read", "--echo", "maybe"}, "--echo takes auto, on or off, not 'maybe'."},
        {{"read", "--address", "0"}, "--address takes bus addresses 1 to 247"},
        {{"read", "--json=yes"}, "--json takes no value."},
        {{"monitor", "--interval", "5"}, "--interval takes a whole number from 20"},
        {{"read", "extra"}, "read takes no arguments, not 'extra'."},
        {{"enable", "now"}, "enable takes no arguments, not 'now'."},
        {{"scan", "--bauds", "9600", "all"}, "scan takes no arguments, not 'all'."},
        {{"scan", "--parities", "N,X"}, "--parities takes a list of N, E and O such as N,E, not 'N,X'."},
        {{"scan", "--parities", "N,,E"}, "--parities takes a list of N, E and O"},
        {{"scan", "--parities"}, "--parities needs a value."},
        {{"read", "--first"}, "read does not take --first."},
        {{"monitor", "--parities", "E"}, "monitor does not take --parities."},
        {{"scan", "--first=yes"}, "--first takes no value."},
        {{"read", "--port", "/dev/a@1,300"}, "--port /dev/a@ takes bus addresses 1 to 247 such as 1,3,5-8, not '1,300'."},
        {{"read", "--port", "/dev/a@"}, "--port takes PORT or PORT@LIST"},
        {{"read", "--port", "@1-3"}, "--port takes PORT or PORT@LIST"},
        {{"read", "--port", "/dev/a@1", "--port", "/dev/a@2"}, "--port /dev/a is given twice"},
        {{"save", "f%a.esp", "--port", "/dev/a@1", "--port", "/dev/b@1"}, "save works on one bus; give --port once."},
        {{"monitor", "--port", "/dev/a", "--port", "/dev/b"}, "monitor works on one bus"},
        {{"scan", "--port", "/dev/a", "--port", "/dev/b"}, "scan works on one bus"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        EXPECT_TRUE(usageError(r.args).startsWith(QLatin1String(r.message))) << usageError(r.args).toStdString();
    }
}

// The list is what follows the last '@', and only digits, commas and dashes
// make one: a name with an '@' of its own stays whole.
TEST(CliOptions, PortWithItsAddressList)
{
    struct Row {
        const char *given;
        const char *port;
        const char *list;
    };
    const Row rows[] = {
        {"/dev/ttyUSB0@1,3,5-8", "/dev/ttyUSB0", "1,3,5-8"},
        {"tcp://cabinet-3:4001@1-4", "tcp://cabinet-3:4001", "1-4"},
        {"rfc2217://[fe80::1]:2217@7", "rfc2217://[fe80::1]:2217", "7"},
        {"/dev/serial/by-id/usb-a@b@2", "/dev/serial/by-id/usb-a@b", "2"},
        {"/dev/serial/by-id/usb-x@y", "/dev/serial/by-id/usb-x@y", ""},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.given);
        const PortAndList p = splitPortList(QLatin1String(r.given));
        EXPECT_EQ(p.port, QLatin1String(r.port));
        EXPECT_EQ(p.list, QLatin1String(r.list));
    }
}

// Each bus its own list; a port without one takes --address, or the
// window's address when none is given.
TEST(CliOptions, EveryBusWithItsAddresses)
{
    MemoryComm comm(nullptr, {});
    QString text;
    QTextStream out(&text);
    const QString ini = QStringLiteral("/nonexistent/isp.ini");
    CliContext c{parseCommandLine({"read", "--port", "/dev/a@3,1", "--port", "tcp://h:1@2-3", "--port", "/dev/c",
                                   "--address", "9", "--baud", "9600"}),
                 out, out, comm, {}, {}, {}};
    c.resolveBus(ini);
    ASSERT_EQ(c.buses.size(), 3u);
    EXPECT_EQ(c.buses[0].port, QStringLiteral("/dev/a"));
    EXPECT_EQ(c.buses[0].addresses, (std::vector<uint8_t>{3, 1}));
    EXPECT_EQ(c.buses[1].port, QStringLiteral("tcp://h:1"));
    EXPECT_EQ(c.buses[1].addresses, (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(c.buses[2].addresses, (std::vector<uint8_t>{9}));
    // The first bus is also the one a single-bus command works on.
    EXPECT_EQ(c.bus.port, QStringLiteral("/dev/a"));
    EXPECT_EQ(c.addresses, (std::vector<uint8_t>{3, 1}));

    // Every port with its own list: no --address is wanted, even where the
    // window's address is none; a port without a list still wants one.
    QTemporaryDir dir;
    const QString noAddress = dir.filePath(QStringLiteral("isp.ini"));
    QFile file(noAddress);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[\xE7\xBB\x88\xE7\xAB\xAF\xE5\x9C\xB0\xE5\x9D\x80]\nrtuno=0\n");
    file.close();
    CliContext listed{parseCommandLine({"read", "--port", "/dev/a@1", "--port", "/dev/b@2", "--baud", "9600"}), out,
                      out, comm, {}, {}, {}};
    EXPECT_NO_THROW(listed.resolveBus(noAddress));
    CliContext unlisted{parseCommandLine({"read", "--port", "/dev/a@1", "--port", "/dev/b", "--baud", "9600"}), out,
                        out, comm, {}, {}, {}};
    try {
        unlisted.resolveBus(noAddress);
        ADD_FAILURE() << "a port without a list needs an address from somewhere";
    } catch (const CliFailure &f) {
        EXPECT_TRUE(f.message.startsWith(QLatin1String("--address is needed"))) << f.message.toStdString();
    }
}

namespace {

QStringList allCommands()
{
    QStringList names;
    for (const CommandHelp &h : commandHelps())
        names << QLatin1String(h.name);
    return names;
}

// Whether the command's help lists the option.
bool helpLists(const QString &command, const QString &option)
{
    const QRegularExpression line(QStringLiteral("^  %1(\\s|$)").arg(QRegularExpression::escape(option)),
                                  QRegularExpression::MultilineOption);
    return line.match(commandHelpText(*findCommandHelp(command))).hasMatch();
}

} // namespace

// Who takes what, written out: the table, the parser and the help must all
// say the same, and every other command refuses the option by name.
TEST(CliOptionTable, EachOptionIsTakenByExactlyItsCommands)
{
    const QStringList all = allCommands();
    const QStringList drives{"read", "get",   "set",  "save",    "load",   "diff", "eeprom", "enable",
                             "disable", "clear", "scan", "monitor", "report", "step", "convert"};
    QStringList json = drives;
    json.removeAll(QStringLiteral("report"));
    json.removeAll(QStringLiteral("convert"));
    struct Row {
        QStringList given; // the option with a value it takes
        QStringList takers;
    };
    const Row rows[] = {
        {{"--help"}, all},
        {{"-h"}, all},
        {{"--version"}, all},
        {{"--man"}, all},
        {{"--bash-completion"}, all},
        {{"--port", "/dev/ttyUSB0@1-3"}, drives},
        {{"--baud", "19200"}, drives},
        {{"--address", "1,4"}, drives},
        {{"--parity", "E"}, drives},
        {{"--stop-bits", "2"}, drives},
        {{"--echo", "off"}, drives},
        {{"--timeout", "500"}, drives},
        {{"--retries", "0"}, drives},
        {{"--json"}, json},
        {{"--raw"}, {"read"}},
        {{"--nearest"}, {"set"}},
        {{"--verify"}, {"load"}},
        {{"--dry-run"}, {"load"}},
        {{"--bauds", "9600,19200"}, {"scan"}},
        {{"--parities", "N,O"}, {"scan"}},
        {{"--first"}, {"scan"}},
        {{"--interval", "20"}, {"monitor"}},
        {{"--count", "3"}, {"monitor"}},
        {{"--csv", "live.csv"}, {"monitor"}},
        {{"--pdf", "r.pdf"}, {"report"}},
        {{"--html", "r.html"}, {"report"}},
        {{"--markdown", "r.md"}, {"report"}},
        {{"--page", "Letter"}, {"report"}},
        {{"--file", "a.esp"}, {"report"}},
        {{"--compare", "b.esp"}, {"report"}},
        {{"--target", "1500"}, {"step"}},
        {{"--start", "300"}, {"step"}},
        {{"--hold", "400"}, {"step"}},
        {{"--vp", "500", "--vi", "80"}, {"step"}},
        {{"--vi", "80", "--vp", "500"}, {"step"}},
        {{"--soft-disable"}, {"eeprom", "step"}},
        {{"--no-soft-disable"}, {"step"}},
        {{"--no-ramps"}, {"step"}},
        {{"--yes"}, {"step"}},
        {{"--base", "a.esp"}, {"convert"}},
    };
    QStringList covered;
    for (const Row &r : rows) {
        const QString name = r.given.first();
        SCOPED_TRACE(name.toStdString());
        const CliOption *option = findCliOption(name);
        ASSERT_NE(option, nullptr);
        covered << option->name;
        const bool listed = option->section != CliOption::Section::Program;
        for (const QString &command : all) {
            SCOPED_TRACE(command.toStdString());
            // step wants its target whatever else is given.
            const QStringList args = QStringList{command}
                + (command == QLatin1String("step") ? QStringList{"--target", "100"} : QStringList{}) + r.given;
            const bool takes = r.takers.contains(command);
            EXPECT_EQ(option->takenBy(command), takes);
            if (takes) {
                EXPECT_EQ(usageError(args), QString());
            } else {
                EXPECT_EQ(usageError(args), QStringLiteral("%1 does not take %2.").arg(command, option->name));
            }
            if (listed) {
                EXPECT_EQ(helpLists(command, option->name), takes);
            }
        }
    }
    // Every option of the table is in the rows above.
    for (const CliOption &option : cliOptions())
        EXPECT_TRUE(covered.contains(option.name)) << "no row for " << option.name.toStdString();
}

TEST(CliOptionTable, OptionsRefuseAMissingValueOrAValueTheyDoNotTake)
{
    const QStringList commands = allCommands();
    for (const CliOption &option : cliOptions()) {
        SCOPED_TRACE(option.name.toStdString());
        const auto taker = std::find_if(commands.begin(), commands.end(),
                                        [&](const QString &c) { return option.takenBy(c); });
        ASSERT_NE(taker, commands.end());
        const QStringList before{*taker, "--target", "100"}; // step's own needs met; others refuse --target later
        switch (option.value) {
        case CliOption::Value::Required:
            EXPECT_EQ(usageError(before + QStringList{option.name}), QStringLiteral("%1 needs a value.").arg(option.name));
            break;
        case CliOption::Value::None:
            EXPECT_EQ(usageError(before + QStringList{option.name + QStringLiteral("=x")}),
                      QStringLiteral("%1 takes no value.").arg(option.name));
            break;
        case CliOption::Value::Optional:
            // Nothing follows: the default place, an empty value.
            EXPECT_EQ(usageError({*taker, option.name}), QString());
            break;
        }
    }
    // --markdown's file is the next word unless that is an option or the command.
    EXPECT_EQ(parseCommandLine({"report", "--markdown"}).markdown, QString());
    EXPECT_EQ(parseCommandLine({"report", "--markdown", "r.md"}).markdown, QStringLiteral("r.md"));
    EXPECT_EQ(parseCommandLine({"report", "--markdown", "--page", "A4"}).markdown, QString());
    const CliOptions first = parseCommandLine({"--markdown", "report"});
    EXPECT_EQ(first.command, QStringLiteral("report"));
    EXPECT_EQ(first.markdown, QString());
    EXPECT_EQ(usageError({"read", "--frobnicate=1"}),
              QStringLiteral("Unknown option --frobnicate; 'bldc-config-cli --help' lists them."));
}

// A command's synopsis names only options it takes, with the table's placeholders.
TEST(CliOptionTable, SynopsesAgreeWithTheTable)
{
    const QRegularExpression mention(QStringLiteral("(--[a-z-]+)(?: \\[?([A-Z][^\\s\\]]*))?"));
    for (const CommandHelp &h : commandHelps()) {
        auto it = mention.globalMatch(QLatin1String(h.synopsis));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            SCOPED_TRACE(std::string(h.name) + ' ' + m.captured(0).toStdString());
            const CliOption *option = findCliOption(m.captured(1));
            ASSERT_NE(option, nullptr);
            EXPECT_TRUE(option->takenBy(QLatin1String(h.name)));
            if (m.hasCaptured(2)) {
                EXPECT_EQ(m.captured(2), option->placeholder);
            }
        }
    }
}

TEST(CliOptions, ScanTakesParitiesAndFirst)
{
    const CliOptions o = parseCommandLine({"scan", "--parities=e,O", "--first", "--bauds", "9600,19200"});
    EXPECT_EQ(o.parities, (std::vector<Comm::Parity>{Comm::Parity::Even, Comm::Parity::Odd}));
    EXPECT_TRUE(o.first);
    EXPECT_EQ(o.bauds, (std::vector<int32_t>{9600, 19200}));
    EXPECT_FALSE(parseCommandLine({"scan"}).first);
}

// The version printed is the one the project's CMakeLists.txt declares.
TEST(CliHelp, VersionIsTheProjectsVersion)
{
    QFile lists(QFileInfo(QStringLiteral(BLDC_CLI_MANUAL)).absolutePath() + QStringLiteral("/../../CMakeLists.txt"));
    ASSERT_TRUE(lists.open(QIODevice::ReadOnly));
    const QRegularExpression project(QStringLiteral("project\\(bldc-config VERSION ([0-9.]+)"));
    const QString version = project.match(QString::fromUtf8(lists.readAll())).captured(1);
    ASSERT_FALSE(version.isEmpty());
    MemoryComm comm(nullptr, {});
    for (const QStringList &args : {QStringList{"--version"}, QStringList{"read", "--version"}}) {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        EXPECT_EQ(runCli(args, outStream, errStream, comm, QStringLiteral("/nonexistent/isp.ini")), ExitOk);
        outStream.flush();
        EXPECT_EQ(out, QStringLiteral("bldc-config-cli %1\n").arg(version));
        EXPECT_TRUE(err.isEmpty());
    }
}

TEST(CliOptions, TheWindowsSettingsFillWhatIsNotGiven)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("isp.ini"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Port entry 2 of the probe list, 115200 baud, address 5: as the window stores them.
    file.write("[\xE9\x80\x9A\xE4\xBF\xA1\xE5\x8F\x82\xE6\x95\xB0]\ncomnuber=1\nbps=8\n"
               "[\xE7\xBB\x88\xE7\xAB\xAF\xE5\x9C\xB0\xE5\x9D\x80]\nrtuno=5\n");
    file.close();
    MemoryComm comm(nullptr, {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyACM1")});
    QString sink;
    QTextStream out(&sink);

    CliContext c{parseCommandLine({"read"}), out, out, comm, {}, {}, {}};
    c.resolveBus(ini);
    EXPECT_EQ(c.bus.port, QStringLiteral("/dev/ttyACM1"));
    EXPECT_EQ(c.bus.baud, 115200);
    EXPECT_EQ(c.addresses, std::vector<uint8_t>{5});

    CliContext given{parseCommandLine({"read", "--port", "/dev/pts/9", "--baud", "1200", "--address", "7"}), out,
                     out, comm, {}, {}, {}};
    given.resolveBus(ini);
    EXPECT_EQ(given.bus.port, QStringLiteral("/dev/pts/9"));
    EXPECT_EQ(given.bus.baud, 1200);
    EXPECT_EQ(given.addresses, std::vector<uint8_t>{7});

    MemoryComm onePort(nullptr, {QStringLiteral("/dev/ttyUSB0")});
    CliContext missing{parseCommandLine({"read"}), out, out, onePort, {}, {}, {}};
    try {
        missing.resolveBus(ini);
        ADD_FAILURE() << "an unresolvable port must ask for --port";
    } catch (const CliFailure &f) {
        EXPECT_EQ(f.status, ExitUsage);
        EXPECT_TRUE(f.message.startsWith(QLatin1String("--port is needed"))) << f.message.toStdString();
    }
}

// A port typed into the window (comnuber -1) and the line settings of its
// Monitor page, unless the command line says otherwise.
TEST(CliOptions, TheWindowsTypedPortAndLineSettingsFillWhatIsNotGiven)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("isp.ini"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[\xE9\x80\x9A\xE4\xBF\xA1\xE5\x8F\x82\xE6\x95\xB0]\ncomnuber=-1\nbps=3\nparity=E\nstopbits=2\n"
               "echo=on\nrecentports=tcp://10.0.0.5:4001|/dev/pts/4\n"
               "[\xE7\xBB\x88\xE7\xAB\xAF\xE5\x9C\xB0\xE5\x9D\x80]\nrtuno=1\n");
    file.close();
    MemoryComm comm(nullptr, {QStringLiteral("/dev/ttyUSB0")});
    QString sink;
    QTextStream out(&sink);

    CliContext saved{parseCommandLine({"read"}), out, out, comm, {}, {}, {}};
    saved.resolveBus(ini);
    EXPECT_EQ(saved.bus.port, QStringLiteral("tcp://10.0.0.5:4001"));
    EXPECT_EQ(saved.bus.parity, Comm::Parity::Even);
    EXPECT_EQ(saved.bus.stopBits, 2);
    EXPECT_EQ(saved.bus.echo, DriveLink::EchoMode::On);

    CliContext given{parseCommandLine({"read", "--parity", "n", "--stop-bits", "1", "--echo", "auto"}), out, out,
                     comm, {}, {}, {}};
    given.resolveBus(ini);
    EXPECT_EQ(given.bus.parity, Comm::Parity::None);
    EXPECT_EQ(given.bus.stopBits, 1);
    EXPECT_EQ(given.bus.echo, DriveLink::EchoMode::Auto);

    // What the client opens with.
    BusClient client(comm, saved.bus);
    EXPECT_EQ(comm.parity(), Comm::Parity::Even);
    EXPECT_EQ(comm.stopBits(), 2);
    EXPECT_EQ(comm.bitsPerChar(), 12);
}

TEST(CliHelp, TheManualPageInTheSourcesIsTheOneTheHelpTextsMake)
{
    QFile page(QStringLiteral(BLDC_CLI_MANUAL));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << BLDC_CLI_MANUAL;
    EXPECT_EQ(QString::fromUtf8(page.readAll()), manualPage())
        << "regenerate it: bldc-config-cli --man > src/cli/bldc-config-cli.1";
    for (const CommandHelp &h : commandHelps())
        EXPECT_TRUE(commandHelpText(h).startsWith(QStringLiteral("usage: bldc-config-cli %1").arg(h.name)));
}

namespace {

// One option of a help text or a manual page: "--seed N" and its words,
// joined by single spaces.
struct OptionText {
    QString synopsis;
    QString words;
};

QString joined(const QStringList &lines)
{
    return lines.join(QLatin1Char(' ')).simplified();
}

QString simulatorHelp()
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    printUsage(out);
    std::fclose(out);
    const QString text = QString::fromUtf8(buffer, int(size));
    std::free(buffer);
    return text;
}

// The help's option lines start with two spaces and a dash; their words run
// on in lines indented further. Other lines are prose.
std::vector<OptionText> helpOptions(const QString &help, QStringList *prose)
{
    std::vector<OptionText> options;
    QStringList words;
    bool inOption = false;
    const auto finish = [&] {
        if (inOption)
            options.back().words = joined(words);
        words.clear();
        inOption = false;
    };
    const QRegularExpression optionLine(QStringLiteral("^  (-\\S*(?: \\S+)?)(?:\\s{2,}(.*))?$"));
    for (const QString &line : help.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = optionLine.match(line);
        if (m.hasMatch()) {
            finish();
            options.push_back({m.captured(1), {}});
            words << m.captured(2);
            inOption = true;
        } else if (inOption && line.startsWith(QLatin1String("   "))) {
            words << line;
        } else {
            finish();
            prose->append(line);
        }
    }
    finish();
    return options;
}

// The manual's OPTIONS section: each ".TP", ".B SYNOPSIS", then its words.
std::vector<OptionText> manualOptions(const QString &page)
{
    QString text = page;
    text.replace(QLatin1String("\\-"), QLatin1String("-"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::vector<OptionText> options;
    QStringList words;
    bool inOptions = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.startsWith(QLatin1String(".SH")))
            inOptions = line == QLatin1String(".SH OPTIONS");
        if (!inOptions)
            continue;
        if (line.startsWith(QLatin1Char('.'))) {
            if (!options.empty() && options.back().words.isEmpty())
                options.back().words = joined(words);
            words.clear();
            if (line == QLatin1String(".TP") && i + 1 < lines.size()
                && lines[i + 1].startsWith(QLatin1String(".B ")))
                options.push_back({lines[++i].mid(3), {}});
        } else {
            words << line;
        }
    }
    if (!options.empty() && options.back().words.isEmpty())
        options.back().words = joined(words);
    return options;
}

} // namespace

TEST(Manuals, TheSimulatorsPageHoldsItsHelpWordForWord)
{
    QFile page(QStringLiteral(BLDC_SIM_MANUAL));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << BLDC_SIM_MANUAL;
    const QString manual = QString::fromUtf8(page.readAll());
    QStringList prose;
    const std::vector<OptionText> help = helpOptions(simulatorHelp(), &prose);
    const std::vector<OptionText> documented = manualOptions(manual);
    ASSERT_GE(help.size(), 15u) << "the help's option lines were not found";

    const auto find = [](const std::vector<OptionText> &in, const QString &synopsis) {
        return std::find_if(in.begin(), in.end(), [&](const OptionText &o) { return o.synopsis == synopsis; });
    };
    for (const OptionText &option : help) {
        SCOPED_TRACE(option.synopsis.toStdString());
        const auto it = find(documented, option.synopsis);
        if (it == documented.end()) {
            ADD_FAILURE() << "the manual page lacks this option";
            continue;
        }
        EXPECT_EQ(it->words.toStdString(), option.words.toStdString());
    }
    // Nothing the program does not take; --help is the one the help leaves out.
    for (const OptionText &option : documented) {
        if (option.synopsis != QLatin1String("-h, --help")) {
            EXPECT_TRUE(find(help, option.synopsis) != help.end())
                << "not an option of the program: " << option.synopsis.toStdString();
        }
    }

    // The prose around the options: its usage line names the program, and
    // each sentence is in the page.
    ASSERT_FALSE(prose.isEmpty());
    EXPECT_TRUE(prose.takeFirst().startsWith(QLatin1String("usage: bldc-drive-sim")));
    QString flat = manual;
    flat.replace(QLatin1String("\\-"), QLatin1String("-"));
    flat = flat.simplified();
    const QString sentences = joined(prose);
    for (const QString &sentence : sentences.split(QStringLiteral(". "), Qt::SkipEmptyParts))
        EXPECT_TRUE(flat.contains(sentence)) << sentence.toStdString();
}

TEST(CliHelp, BashCompletionKnowsEveryCommandAndParameter)
{
    QFile script(QStringLiteral(BLDC_CLI_COMPLETION));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());
    const auto wordList = [&](const char *variable) {
        const QRegularExpression re(QStringLiteral("local %1=\"([^\"]*)\"").arg(QLatin1String(variable)));
        return re.match(text).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    const QStringList commands = wordList("commands");
    for (const CommandHelp &h : commandHelps())
        EXPECT_TRUE(commands.contains(QLatin1String(h.name))) << h.name;
    EXPECT_EQ(commands.size(), int(commandHelps().size()));
    const QStringList names = wordList("names");
    const QStringList settings = wordList("settings");
    for (const Parameter &p : kParameters) {
        EXPECT_TRUE(names.contains(QLatin1String(p.name))) << p.name;
        EXPECT_EQ(settings.contains(QLatin1String(p.name)), p.writable) << p.name;
    }
    EXPECT_EQ(names.size(), int(kParameters.size()));
    // Every option a command's help lists is offered for it.
    const QStringList common = wordList("common");
    const QRegularExpression option(QStringLiteral("^  (--[a-z-]+)"), QRegularExpression::MultilineOption);
    for (const CommandHelp &h : commandHelps()) {
        if (!h.bus)
            continue;
        auto it = option.globalMatch(commandHelpText(h));
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            EXPECT_TRUE(common.contains(name) || text.contains(name)) << h.name << ' ' << name.toStdString();
        }
    }
    for (const char *option : {"--stop-bits", "--echo"})
        EXPECT_TRUE(common.contains(QLatin1String(option))) << option;
}

TEST(CliHelp, TheBashCompletionInTheSourcesIsTheOneTheTableMakes)
{
    QFile script(QStringLiteral(BLDC_CLI_COMPLETION));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(script.readAll()), bashCompletion())
        << "regenerate it: bldc-config-cli --bash-completion > src/cli/bldc-config-cli.bash";
}
