#include "clioptions.h"

#include "clihelp.h"
#include "linksettings.h"
#include "reportfiles.h"
#include "textnumbers.h"

#include <algorithm>

namespace {

CliFailure usage(const QString &message)
{
    return CliFailure{ExitUsage, message};
}

int intValue(const QString &option, const QString &text, int min, int max)
{
    int32_t value = 0;
    if (!tryTextToInt(text, &value) || value < min || value > max)
        throw usage(QStringLiteral("%1 takes a whole number from %2 to %3, not '%4'.").arg(option).arg(min).arg(max).arg(text));
    return value;
}

// Options that only some commands take.
bool takes(const QString &command, const QString &option)
{
    if (option == QLatin1String("--base"))
        return command == QLatin1String("convert");
    static const QStringList reportOnly{"--pdf", "--html", "--markdown", "--page", "--file", "--compare"};
    if (reportOnly.contains(option))
        return command == QLatin1String("report");
    // Every command that talks to drives, but for a document or a file.
    if (option == QLatin1String("--json"))
        return findCommandHelp(command)->bus && command != QLatin1String("report") && command != QLatin1String("convert");
    if (option == QLatin1String("--raw"))
        return command == QLatin1String("read");
    if (option == QLatin1String("--verify") || option == QLatin1String("--dry-run"))
        return command == QLatin1String("load");
    if (option == QLatin1String("--nearest"))
        return command == QLatin1String("set");
    if (option == QLatin1String("--soft-disable"))
        return command == QLatin1String("eeprom") || command == QLatin1String("step");
    static const QStringList stepOnly{"--start", "--target", "--hold", "--vp", "--vi", "--no-soft-disable", "--no-ramps", "--yes"};
    if (stepOnly.contains(option))
        return command == QLatin1String("step");
    if (option == QLatin1String("--bauds") || option == QLatin1String("--parities") || option == QLatin1String("--first"))
        return command == QLatin1String("scan");
    if (option == QLatin1String("--interval") || option == QLatin1String("--count") || option == QLatin1String("--csv"))
        return command == QLatin1String("monitor");
    return true;
}

} // namespace

std::vector<uint8_t> parseAddressList(const QString &text, const QString &option)
{
    std::vector<uint8_t> addresses;
    const auto bad = [&] {
        return usage(QStringLiteral("%1 takes bus addresses 1 to 247 such as 1,3,5-8, not '%2'.").arg(option, text));
    };
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const QStringList ends = part.split(QLatin1Char('-'));
        if (ends.size() > 2)
            throw bad();
        int32_t first = 0;
        int32_t last = 0;
        if (!tryTextToInt(ends.first(), &first) || !tryTextToInt(ends.last(), &last) || first < 1 || last > 247
            || first > last)
            throw bad();
        for (int32_t a = first; a <= last; ++a) {
            if (std::find(addresses.begin(), addresses.end(), uint8_t(a)) == addresses.end())
                addresses.push_back(uint8_t(a));
        }
    }
    return addresses;
}

PortAndList splitPortList(const QString &text)
{
    const int at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return {text, {}};
    const QString tail = text.mid(at + 1);
    const bool isList = std::all_of(tail.begin(), tail.end(), [](QChar ch) {
        return ch.isDigit() || ch == QLatin1Char(',') || ch == QLatin1Char('-');
    });
    if (!isList)
        return {text, {}};
    if (tail.isEmpty() || at == 0)
        throw usage(QStringLiteral("--port takes PORT or PORT@LIST such as /dev/ttyUSB0@1,3,5-8, not '%1'.").arg(text));
    return {text.left(at), tail};
}

CliOptions parseCommandLine(const QStringList &arguments)
{
    CliOptions o;
    QStringList given; // options, checked against the command once it is known
    static const QStringList withValue{"--port",    "--baud",    "--address", "--parity",   "--stop-bits",
                                       "--echo",    "--timeout", "--retries", "--csv",      "--interval",
                                       "--count",   "--bauds",   "--parities", "--pdf",     "--html",
                                       "--page",    "--file",    "--compare", "--base",    "--start",
                                       "--target",  "--hold",    "--vp",      "--vi"};
    for (int i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        if (arg == QLatin1String("--man")) {
            o.man = true;
            continue;
        }
        if (arg == QLatin1String("--version")) {
            o.version = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--")) {
            if (o.command.isEmpty()) {
                if (!findCommandHelp(arg))
                    throw usage(QStringLiteral("Unknown command '%1'; 'bldc-config-cli --help' lists them.").arg(arg));
                o.command = arg;
            } else {
                o.args.append(arg);
            }
            continue;
        }
        QString value;
        const int eq = arg.indexOf(QLatin1Char('='));
        const bool inlineValue = eq > 0;
        if (inlineValue) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
        }
        // A file name may follow --markdown; without one it goes to standard output.
        if (arg == QLatin1String("--markdown") && !inlineValue && i + 1 < arguments.size()
            && !arguments.at(i + 1).startsWith(QLatin1String("--"))
            && !(o.command.isEmpty() && findCommandHelp(arguments.at(i + 1)))) {
            value = arguments.at(++i);
            given.append(arg);
            o.markdown = value;
            continue;
        }
        const bool needsValue = withValue.contains(arg) || (arg == QLatin1String("--markdown") && inlineValue);
        if (needsValue && !inlineValue) {
            if (i + 1 >= arguments.size())
                throw usage(QStringLiteral("%1 needs a value.").arg(arg));
            value = arguments.at(++i);
        } else if (!needsValue && inlineValue) {
            throw usage(QStringLiteral("%1 takes no value.").arg(arg));
        }
        given.append(arg);

        if (arg == QLatin1String("--port")) {
            const PortAndList bus = splitPortList(value);
            if (!bus.list.isEmpty())
                parseAddressList(bus.list, QStringLiteral("--port %1@").arg(bus.port));
            o.ports.append(value);
        } else if (arg == QLatin1String("--baud")) {
            o.baud = intValue(arg, value, 50, 4000000);
        } else if (arg == QLatin1String("--address")) {
            parseAddressList(value); // refuse a bad list before anything opens
            o.address = value;
        } else if (arg == QLatin1String("--parity")) {
            Comm::Parity parity;
            if (!parseParity(value, &parity))
                throw usage(QStringLiteral("--parity takes N, E or O, not '%1'.").arg(value));
            o.parity = parity;
        } else if (arg == QLatin1String("--stop-bits")) {
            if (value != QLatin1String("1") && value != QLatin1String("2"))
                throw usage(QStringLiteral("--stop-bits takes 1 or 2, not '%1'.").arg(value));
            o.stopBits = value.toInt();
        } else if (arg == QLatin1String("--echo")) {
            DriveLink::EchoMode echo;
            if (!parseEchoMode(value, &echo))
                throw usage(QStringLiteral("--echo takes auto, on or off, not '%1'.").arg(value));
            o.echo = echo;
        } else if (arg == QLatin1String("--timeout")) {
            o.timeoutMs = intValue(arg, value, 1, 60000);
        } else if (arg == QLatin1String("--retries")) {
            o.retries = intValue(arg, value, 0, 100);
        } else if (arg == QLatin1String("--csv")) {
            o.csv = value;
        } else if (arg == QLatin1String("--interval")) {
            o.intervalMs = intValue(arg, value, 20, 60000);
        } else if (arg == QLatin1String("--count")) {
            o.count = intValue(arg, value, 1, 1 << 30);
        } else if (arg == QLatin1String("--bauds")) {
            for (const QString &b : value.split(QLatin1Char(',')))
                o.bauds.push_back(intValue(arg, b, 50, 4000000));
        } else if (arg == QLatin1String("--parities")) {
            for (const QString &p : value.split(QLatin1Char(','))) {
                Comm::Parity parity;
                if (!parseParity(p, &parity))
                    throw usage(QStringLiteral("--parities takes a list of N, E and O such as N,E, not '%1'.").arg(value));
                o.parities.push_back(parity);
            }
        } else if (arg == QLatin1String("--base")) {
            o.base = value;
        } else if (arg == QLatin1String("--pdf")) {
            o.pdf = value;
        } else if (arg == QLatin1String("--html")) {
            o.html = value;
        } else if (arg == QLatin1String("--markdown")) {
            o.markdown = value; // empty: standard output
        } else if (arg == QLatin1String("--page")) {
            ReportPage page;
            if (!parseReportPage(value, &page))
                throw usage(QStringLiteral("--page takes A4 or Letter, not '%1'.").arg(value));
            o.page = value;
        } else if (arg == QLatin1String("--file")) {
            o.file = value;
        } else if (arg == QLatin1String("--compare")) {
            o.compare = value;
        } else if (arg == QLatin1String("--first")) {
            o.first = true;
        } else if (arg == QLatin1String("--json")) {
            o.json = true;
        } else if (arg == QLatin1String("--raw")) {
            o.raw = true;
        } else if (arg == QLatin1String("--verify")) {
            o.verify = true;
        } else if (arg == QLatin1String("--dry-run")) {
            o.dryRun = true;
        } else if (arg == QLatin1String("--nearest")) {
            o.nearest = true;
        } else if (arg == QLatin1String("--soft-disable")) {
            o.softDisable = true;
            o.noSoftDisable = false;
        } else if (arg == QLatin1String("--no-soft-disable")) {
            o.noSoftDisable = true;
        } else if (arg == QLatin1String("--no-ramps")) {
            o.noRamps = true;
        } else if (arg == QLatin1String("--start")) {
            o.startRpm = intValue(arg, value, 0, 1 << 30);
        } else if (arg == QLatin1String("--target")) {
            o.targetRpm = intValue(arg, value, 0, 1 << 30);
        } else if (arg == QLatin1String("--hold")) {
            o.holdMs = intValue(arg, value, 200, 30000);
        } else if (arg == QLatin1String("--vp")) {
            o.vp = intValue(arg, value, 0, 65535);
        } else if (arg == QLatin1String("--vi")) {
            o.vi = intValue(arg, value, 0, 65535);
        } else if (arg == QLatin1String("--yes")) {
            o.yes = true;
        } else {
            throw usage(QStringLiteral("Unknown option %1; 'bldc-config-cli --help' lists them.").arg(arg));
        }
    }
    for (const QString &option : given) {
        if (!o.command.isEmpty() && !takes(o.command, option))
            throw usage(QStringLiteral("%1 does not take %2.").arg(o.command, option));
    }
    if (o.ports.size() > 1) {
        QStringList names;
        for (const QString &port : o.ports) {
            const QString name = splitPortList(port).port;
            if (names.contains(name))
                throw usage(QStringLiteral("--port %1 is given twice: give each bus once, with all its addresses "
                                           "in one list.").arg(name));
            names << name;
        }
        // One file, one live view, one search: each is about a single bus.
        static const QStringList oneBus{"save", "monitor", "scan", "step", "convert"};
        if (oneBus.contains(o.command))
            throw usage(QStringLiteral("%1 works on one bus; give --port once.").arg(o.command));
    }
    if (o.json && !o.csv.isEmpty())
        throw usage(QStringLiteral("monitor takes --json or --csv, not both."));
    if (o.json && o.raw)
        throw usage(QStringLiteral("read takes --json or --raw, not both."));
    if (o.vp.has_value() != o.vi.has_value())
        throw usage(QStringLiteral("step takes the second gain set whole: --vp and --vi."));
    if (o.command == QLatin1String("step") && !o.help && !o.targetRpm)
        throw usage(QStringLiteral("step needs --target RPM."));
    if (o.verify && o.dryRun)
        throw usage(QStringLiteral("load takes --verify or --dry-run, not both."));
    // Words a command does not take are a mistake, not something to ignore.
    if (!o.command.isEmpty() && !o.help && !o.args.isEmpty()) {
        const QString synopsis = QLatin1String(findCommandHelp(o.command)->synopsis);
        if (synopsis.isEmpty() || synopsis.startsWith(QLatin1Char('[')))
            throw usage(QStringLiteral("%1 takes no arguments, not '%2'.").arg(o.command, o.args.first()));
    }
    return o;
}
