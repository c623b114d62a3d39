/*
 * Describes each command line option as one row of a table: its spelling, whether a value follows,
 * which commands take it, its help, and a function that checks the value and stores it in
 * CliOptions. parseCommandLine finds a row with findCliOption, runs its apply as the words are
 * read, and asks takenBy once the command is known. A bad value leaves apply as a CliFailure with
 * ExitUsage. The table is built once and handed out as const, so pointers to its rows stay valid
 * while the program runs. Rules between two options are not kept here but at the end of
 * parseCommandLine.
 */
#include "clioptiontable.h"

#include "clihelp.h"
#include "linksettings.h"
#include "reportpage.h"
#include "textnumbers.h"

namespace {

using Value = CliOption::Value;
using Section = CliOption::Section;
using Takers = CliOption::Takers;

CliFailure usage(const QString &message)
{
    return CliFailure{ExitUsage, message};
}

// Both bounds are allowed values: with 50 and 4000000, '50' passes and '49' throws. The option's
// name is passed in only for the message, so one function serves every numeric row.
int intValue(const QString &option, const QString &text, int min, int max)
{
    int32_t value = 0;
    // The range is looked at only after the text has parsed. In the message the user's text is
    // filled in last, because a '%3' typed by the user would otherwise be replaced by a later
    // arg().
    if (!tryTextToInt(text, &value) || value < min || value > max)
        throw usage(QStringLiteral("%1 takes a whole number from %2 to %3, not '%4'.").arg(option).arg(min).arg(max).arg(text));
    return value;
}

// Rates of 9600 and 19200 would give 'words:9600 19200'. The list does not limit --baud, whose
// apply takes any whole number from 50 to 4000000.
QString baudWords()
{
    QStringList words;
    for (const int32_t baud : kBaudRates)
        words << QString::number(baud);
    return QStringLiteral("words:") + words.join(QLatin1Char(' '));
}

} // namespace

// The commands list is read in two opposite ways. For DrivesBut it holds the exceptions: --json
// lists report, so takenBy("report") is false. For Only it holds the takers: --raw lists read, so
// takenBy("read") is true. Every does not look at it.
bool CliOption::takenBy(const QString &command) const
{
    switch (takers) {
    case Takers::Every:
        return true;
    case Takers::DrivesBut: {
        // An unknown command gives null here and counts as not taking the option. A command whose
        // bus flag is false is refused even when it is not among the exceptions.
        const CommandHelp *h = findCommandHelp(command);
        return h && h->bus && !commands.contains(command);
    }
    case Takers::Only:
        return commands.contains(command);
    }
    return false;
}

// A help entry's own form goes before the option's placeholder: the two entries of --port give
// '--port NAME' and '--port NAME@LIST'. With neither, the name stands alone, as in '--json'. An
// optional value is bracketed: '--markdown [FILE]'.
QString CliOption::synopsis(const Help &h) const
{
    const QString shown = h.form.isEmpty() ? placeholder : h.form;
    if (shown.isEmpty())
        return name;
    return name + QLatin1Char(' ') + (value == Value::Optional ? QStringLiteral("[%1]").arg(shown) : shown);
}

// An entry without a command fits every command. For --soft-disable, 'step' gets only the second
// entry and 'eeprom' only the first. Takers play no part: the entry of --raw comes back for any
// command, so ask takenBy first. The pointers lead into this option's own help and last no longer
// than it does.
std::vector<const CliOption::Help *> CliOption::helpFor(const QString &command) const
{
    std::vector<const Help *> entries;
    for (const Help &h : help) {
        if (h.command.isEmpty() || h.command == command)
            entries.push_back(&h);
    }
    return entries;
}

// Rows are filled by position: name, alias, kind of value, placeholder, section, takers, the
// commands takers refers to, help entries, apply, and last a string that is empty or starts with
// 'words:', 'paths:' or 'files:'. Row order matters, as the help lists a command's options in it.
const std::vector<CliOption> &cliOptions()
{
    // Built on the first call and shared by all later ones. The apply functions capture nothing
    // and write only to the CliOptions passed in, so parsing one line leaves no trace for the
    // next.
    static const std::vector<CliOption> options = {
        // The program's own, taken anywhere on the line.
        {"--help", "-h", Value::None, "", Section::Program, Takers::Every, {}, {},
         [](CliOptions &o, const QString &, const QString &) { o.help = true; }, ""},
        {"--version", "", Value::None, "", Section::Program, Takers::Every, {},
         {{"print the program's name and version"}},
         [](CliOptions &o, const QString &, const QString &) { o.version = true; }, ""},
        {"--man", "", Value::None, "", Section::Program, Takers::Every, {}, {},
         [](CliOptions &o, const QString &, const QString &) { o.man = true; }, ""},
        {"--bash-completion", "", Value::None, "", Section::Program, Takers::Every, {}, {},
         [](CliOptions &o, const QString &, const QString &) { o.bashCompletion = true; }, ""},

        // The bus and the output, for every command that talks to drives.
        {"--port", "", Value::Required, "NAME", Section::Common, Takers::DrivesBut, {},
         {{"serial port, or a device server or gateway: tcp://HOST:PORT,\n"
           "rfc2217://HOST:PORT or modbus-tcp://HOST[:PORT] (default:\n"
           "the window's last port)"},
          {"a bus and its addresses, such as /dev/ttyUSB0@1,3,5-8;\n"
           "the list follows the last '@'. Given more than once,\n"
           "the buses are worked on at once, the drives of each in\n"
           "turn; a NAME without a list takes --address. Every\n"
           "line then starts 'address N on NAME: ', the table has\n"
           "a port column, and lines of different buses come in\n"
           "no fixed order, each line whole. One --baud, --parity\n"
           "and so on serve every bus. Not for save, monitor,\n"
           "scan, step and convert, which work on one bus",
           "NAME@LIST"}},
         [](CliOptions &o, const QString &, const QString &value) {
             // The split serves only to check the value early; the text is stored as given, and
             // parseCommandLine splits it again to compare names.
             const PortAndList bus = splitPortList(value);
             // The option text passed on makes the message name the bus: '/dev/ttyUSB0@0' fails
             // with '--port /dev/ttyUSB0@ takes bus addresses 1 to 247'. A port without a list has
             // nothing to check.
             if (!bus.list.isEmpty())
                 parseAddressList(bus.list, QStringLiteral("--port %1@").arg(bus.port));
             // Repeats add up here, one entry per bus, while a second --baud replaces the first.
             o.ports.append(value);
         },
         "paths:/dev/tty"},
        {"--baud", "", Value::Required, "N", Section::Common, Takers::DrivesBut, {},
         {{"baud rate (default: the window's last rate)"}},
         [](CliOptions &o, const QString &name, const QString &value) { o.baud = intValue(name, value, 50, 4000000); },
         baudWords()},
        {"--address", "", Value::Required, "LIST", Section::Common, Takers::DrivesBut, {},
         {{"bus address, 1..247, or a list such as 1,3,5-8: each\n"
           "drive in turn, its lines prefixed with 'address N: ',\n"
           "then a table of each drive's result (default: the\n"
           "window's last)"}},
         [](CliOptions &o, const QString &, const QString &value) {
             parseAddressList(value); // refuse a bad list before anything opens
             // The text is kept, not the parsed list, so whoever uses it has to parse it again.
             o.address = value;
         },
         ""},
        {"--parity", "", Value::Required, "N|E|O", Section::Common, Takers::DrivesBut, {},
         {{"parity (default: the window's last, else N)"}},
         [](CliOptions &o, const QString &, const QString &value) {
             // Has no value until parseParity succeeds, so it must not be read before the check
             // below.
             Comm::Parity parity;
             if (!parseParity(value, &parity))
                 throw usage(QStringLiteral("--parity takes N, E or O, not '%1'.").arg(value));
             o.parity = parity;
         },
         "words:N E O"},
        {"--stop-bits", "", Value::Required, "1|2", Section::Common, Takers::DrivesBut, {},
         {{"stop bits (default: the window's last, else 1)"}},
         [](CliOptions &o, const QString &, const QString &value) {
             // Compared as text, so '01' is refused, and toInt() below can only meet '1' or '2'.
             if (value != QLatin1String("1") && value != QLatin1String("2"))
                 throw usage(QStringLiteral("--stop-bits takes 1 or 2, not '%1'.").arg(value));
             o.stopBits = value.toInt();
         },
         "words:1 2"},
        {"--echo", "", Value::Required, "MODE", Section::Common, Takers::DrivesBut, {},
         {{"auto, on or off: whether the adapter hands back what it\n"
           "sends; auto learns it from the first answer (default:\n"
           "the window's last, else auto)"}},
         [](CliOptions &o, const QString &, const QString &value) {
             DriveLink::EchoMode echo;
             if (!parseEchoMode(value, &echo))
                 throw usage(QStringLiteral("--echo takes auto, on or off, not '%1'.").arg(value));
             o.echo = echo;
         },
         "words:auto on off"},
        {"--timeout", "", Value::Required, "MS", Section::Common, Takers::DrivesBut, {},
         {{"wait for each answer (default: as the window waits)"}},
         [](CliOptions &o, const QString &name, const QString &value) { o.timeoutMs = intValue(name, value, 1, 60000); },
         ""},
        {"--retries", "", Value::Required, "N", Section::Common, Takers::DrivesBut, {},
         {{"sends after the first when no answer comes (default 2)"}},
         [](CliOptions &o, const QString &name, const QString &value) { o.retries = intValue(name, value, 0, 100); },
         ""},
        // Not for a document or a file.
        {"--json", "", Value::None, "", Section::Common, Takers::DrivesBut, {"report", "convert"},
         {{"one JSON object per drive and line, a failed drive too\n"
           "(the manual's JSON OUTPUT tells its fields)"}},
         [](CliOptions &o, const QString &, const QString &) { o.json = true; }, ""},

        // Each command's own, in the order its help lists them.
        {"--raw", "", Value::None, "", Section::Own, Takers::Only, {"read"},
         {{"the 32 register values, one per line"}},
         [](CliOptions &o, const QString &, const QString &) { o.raw = true; }, ""},
        {"--nearest", "", Value::None, "", Section::Own, Takers::Only, {"set"},
         {{"take the nearest step of a value between two, and\n"
           "print what was written"}},
         [](CliOptions &o, const QString &, const QString &) { o.nearest = true; }, ""},
        {"--verify", "", Value::None, "", Section::Own, Takers::Only, {"load"},
         {{"read the drive back and compare with the file"}},
         [](CliOptions &o, const QString &, const QString &) { o.verify = true; }, ""},
        {"--dry-run", "", Value::None, "", Section::Own, Takers::Only, {"load"},
         {{"write nothing: show what would change"}},
         [](CliOptions &o, const QString &, const QString &) { o.dryRun = true; }, ""},
        {"--bauds", "", Value::Required, "LIST", Section::Own, Takers::Only, {"scan"},
         {{"also try these baud rates, such as 9600,19200"}},
         [](CliOptions &o, const QString &name, const QString &value) {
             // Each item goes through the same range as --baud, and a bad one is named alone:
             // '9600,x' complains about 'x'. Unlike addresses, repeated rates are kept, and a
             // second --bauds adds to the first.
             for (const QString &b : value.split(QLatin1Char(',')))
                 o.bauds.push_back(intValue(name, b, 50, 4000000));
         },
         ""},
        {"--parities", "", Value::Required, "LIST", Section::Own, Takers::Only, {"scan"},
         {{"also try these parities, such as N,E,O; each line\n"
           "found then names its parity"}},
         [](CliOptions &o, const QString &, const QString &value) {
             // Here the message quotes the whole list, not the item that failed. Items before it
             // may already be stored, but the throw discards the CliOptions being filled.
             for (const QString &p : value.split(QLatin1Char(','))) {
                 Comm::Parity parity;
                 if (!parseParity(p, &parity))
                     throw usage(
                         QStringLiteral("--parities takes a list of N, E and O such as N,E, not '%1'.").arg(value));
                 o.parities.push_back(parity);
             }
         },
         ""},
        {"--first", "", Value::None, "", Section::Own, Takers::Only, {"scan"},
         {{"stop at the first drive found"}},
         [](CliOptions &o, const QString &, const QString &) { o.first = true; }, ""},
        {"--interval", "", Value::Required, "MS", Section::Own, Takers::Only, {"monitor"},
         {{"time between samples, 20 to 60000 (default 100)"}},
         [](CliOptions &o, const QString &name, const QString &value) { o.intervalMs = intValue(name, value, 20, 60000); },
         ""},
        {"--count", "", Value::Required, "N", Section::Own, Takers::Only, {"monitor"},
         {{"stop after N samples"}},
         [](CliOptions &o, const QString &name, const QString &value) { o.count = intValue(name, value, 1, 1 << 30); },
         ""},
        {"--csv", "", Value::Required, "FILE", Section::Own, Takers::Only, {"monitor"},
         {{"write the samples to FILE with a header row and an ISO\n"
           "timestamp column instead of printing them; each value\n"
           "as read prints it, without its unit"}},
         [](CliOptions &o, const QString &, const QString &value) { o.csv = value; }, "files:csv"},
        {"--pdf", "", Value::Required, "FILE", Section::Own, Takers::Only, {"report"},
         {{"write a PDF, its pages of the size --page gives"}},
         [](CliOptions &o, const QString &, const QString &value) { o.pdf = value; }, "files:pdf"},
        {"--html", "", Value::Required, "FILE", Section::Own, Takers::Only, {"report"},
         {{"write one self-contained HTML page"}},
         [](CliOptions &o, const QString &, const QString &value) { o.html = value; }, "files:@(html|htm)"},
        // Without a file, standard output.
        {"--markdown", "", Value::Optional, "FILE", Section::Own, Takers::Only, {"report"},
         {{"write Markdown to FILE, or to standard output when\n"
           "no FILE follows (or it is -)"}},
         [](CliOptions &o, const QString &, const QString &value) { o.markdown = value; }, "files:md"},
        {"--page", "", Value::Required, "A4|Letter", Section::Own, Takers::Only, {"report"},
         {{"the PDF's page size (default A4)"}},
         [](CliOptions &o, const QString &, const QString &value) {
             // Parsed only to refuse a bad size; the text itself is what gets stored.
             ReportPage page;
             if (!parseReportPage(value, &page))
                 throw usage(QStringLiteral("--page takes A4 or Letter, not '%1'.").arg(value));
             o.page = value;
         },
         "words:A4 Letter"},
        {"--file", "", Value::Required, "FILE.esp", Section::Own, Takers::Only, {"report"},
         {{"report on a parameter file instead of a drive"}},
         [](CliOptions &o, const QString &, const QString &value) { o.file = value; }, "files:@(esp|bldc.json)"},
        {"--compare", "", Value::Required, "FILE.esp", Section::Own, Takers::Only, {"report"},
         {{"set a parameter file's values beside the settings"}},
         [](CliOptions &o, const QString &, const QString &value) { o.compare = value; }, "files:@(esp|bldc.json)"},
        {"--target", "", Value::Required, "RPM", Section::Own, Takers::Only, {"step"},
         {{"the speed stepped to"}},
         [](CliOptions &o, const QString &name, const QString &value) { o.targetRpm = intValue(name, value, 0, 1 << 30); },
         ""},
        {"--start", "", Value::Required, "RPM", Section::Own, Takers::Only, {"step"},
         {{"the speed before and after the step (default 0)"}},
         [](CliOptions &o, const QString &name, const QString &value) { o.startRpm = intValue(name, value, 0, 1 << 30); },
         ""},
        {"--hold", "", Value::Required, "MS", Section::Own, Takers::Only, {"step"},
         {{"how long each speed is held, 200 to 30000 (default 2000)"}},
         [](CliOptions &o, const QString &name, const QString &value) { o.holdMs = intValue(name, value, 200, 30000); },
         ""},
        {"--vp", "", Value::Required, "N", Section::Own, Takers::Only, {"step"},
         {{"with --vi: a second gain set to compare, 0 to 65535"}},
         [](CliOptions &o, const QString &name, const QString &value) { o.vp = intValue(name, value, 0, 65535); }, ""},
        {"--vi", "", Value::Required, "N", Section::Own, Takers::Only, {"step"},
         {{"with --vp: the second set's Vi"}},
         [](CliOptions &o, const QString &name, const QString &value) { o.vi = intValue(name, value, 0, 65535); }, ""},
        {"--soft-disable", "", Value::None, "", Section::Own, Takers::Only, {"eeprom", "step"},
         {{"disable the drive first", {}, "eeprom"},
          {"soft-disable the drive when the test ends early (the\n"
           "default)",
           {}, "step"}},
         [](CliOptions &o, const QString &, const QString &) {
             o.softDisable = true;
             // Lets a later --soft-disable undo an earlier --no-soft-disable on the same line.
             o.noSoftDisable = false;
         },
         ""},
        {"--no-soft-disable", "", Value::None, "", Section::Own, Takers::Only, {"step"},
         {{"leave the drive enabled when the test ends early"}},
         [](CliOptions &o, const QString &, const QString &) { o.noSoftDisable = true; }, ""},
        {"--no-ramps", "", Value::None, "", Section::Own, Takers::Only, {"step"},
         {{"set RiseTime and DecTime to 0 for the test, and\n"
           "restore them first at every end"}},
         [](CliOptions &o, const QString &, const QString &) { o.noRamps = true; }, ""},
        {"--yes", "", Value::None, "", Section::Own, Takers::Only, {"step"},
         {{"run it: without it only the plan is printed"}},
         [](CliOptions &o, const QString &, const QString &) { o.yes = true; }, ""},
        {"--base", "", Value::Required, "FILE.esp", Section::Own, Takers::Only, {"convert"},
         {{"take the words a text file does not hold from FILE.esp"}},
         [](CliOptions &o, const QString &, const QString &value) { o.base = value; }, "files:esp"},
    };
    return options;
}

// Names must match exactly, case included, and no shortened form is found. '-h' gives the --help
// row. '--baud=9600' gives null, which is what makes parseCommandLine cut it at the '=' and ask
// again.
const CliOption *findCliOption(const QString &name)
{
    for (const CliOption &option : cliOptions()) {
        // Most rows have an empty alias; without the isEmpty() test an empty name would match the
        // first of them.
        if (name == option.name || (!option.alias.isEmpty() && name == option.alias))
            return &option;
    }
    return nullptr;
}
