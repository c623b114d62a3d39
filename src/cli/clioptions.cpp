/*
 * Turns the words of a command line into one CliOptions, or throws a CliFailure with ExitUsage at
 * the first mistake it finds. parseCommandLine reads the words left to right and lets each
 * option's table entry store its own value. Checks that need the whole line, such as whether the
 * command takes an option or whether two options exclude each other, run after the last word. The
 * option table calls the address and port helpers too, so a bad list already fails while the words
 * are being read.
 */
#include "clioptions.h"

#include "clihelp.h"
#include "clioptiontable.h"
#include "textnumbers.h"

#include <algorithm>

namespace {

CliFailure usage(const QString &message)
{
    return CliFailure{ExitUsage, message};
}

} // namespace

// A part without a dash is a range of one, since first() and last() are then the same text.
// '5-8,6' gives 5, 6, 7, 8: the later 6 is dropped and the order kept.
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
    // all_of is true for an empty tail, so 'PORT@' counts as a list and is refused below, while
    // '/dev/a@b' comes back whole as a port name.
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
    std::vector<const CliOption *> given; // checked against the command once it is known
    for (int i = 0; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        const CliOption *option = arg.startsWith(QLatin1Char('-')) ? findCliOption(arg) : nullptr;
        // An unknown word with a single dash, such as -5, is read as a plain word and not as an
        // unknown option.
        if (!option && (!arg.startsWith(QLatin1String("--")) || arg == QLatin1String("--"))) {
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
        // '--baud=9600' matches no entry as a whole, so it is cut at the first '=' into '--baud'
        // and '9600' and looked up again.
        const int eq = option ? -1 : arg.indexOf(QLatin1Char('='));
        const bool inlineValue = eq > 0;
        if (inlineValue) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            option = findCliOption(arg);
        }
        if (!option)
            throw usage(QStringLiteral("Unknown option %1; 'bldc-config-cli --help' lists them.").arg(arg));
        switch (option->value) {
        case CliOption::Value::None:
            if (inlineValue)
                throw usage(QStringLiteral("%1 takes no value.").arg(arg));
            break;
        case CliOption::Value::Required:
            if (!inlineValue) {
                if (i + 1 >= arguments.size())
                    throw usage(QStringLiteral("%1 needs a value.").arg(arg));
                value = arguments.at(++i);
            }
            break;
        // The value stays empty when no word is taken: 'report --markdown' sets markdown to an
        // empty text, which differs from leaving it unset. In '--markdown report' the word is the
        // command.
        case CliOption::Value::Optional:
            // The next word unless it is an option, or the command itself.
            if (!inlineValue && i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--"))
                && !(o.command.isEmpty() && findCommandHelp(arguments.at(i + 1))))
                value = arguments.at(++i);
            break;
        }
        given.push_back(option);
        option->apply(o, option->name, value);
    }
    for (const CliOption *option : given) {
        if (!o.command.isEmpty() && !option->takenBy(o.command))
            throw usage(QStringLiteral("%1 does not take %2.").arg(o.command, option->name));
    }
    if (o.ports.size() > 1) {
        QStringList names;
        for (const QString &port : o.ports) {
            // Names are compared without their lists, so X@1 and X@2 are one bus given twice.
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
    // targetRpm is tested for being set, so --target 0 is accepted.
    if (o.command == QLatin1String("step") && !o.help && !o.targetRpm)
        throw usage(QStringLiteral("step needs --target RPM."));
    if (o.verify && o.dryRun)
        throw usage(QStringLiteral("load takes --verify or --dry-run, not both."));
    // Words a command does not take are a mistake, not something to ignore.
    if (!o.command.isEmpty() && !o.help && !o.args.isEmpty()) {
        // The synopsis doubles as a rule: empty or starting with '[' means no plain arguments, so
        // rewording one can change what is accepted here. The lookup cannot return null, as
        // command was set from a word it knew.
        const QString synopsis = QLatin1String(findCommandHelp(o.command)->synopsis);
        if (synopsis.isEmpty() || synopsis.startsWith(QLatin1Char('[')))
            throw usage(QStringLiteral("%1 takes no arguments, not '%2'.").arg(o.command, o.args.first()));
    }
    return o;
}
