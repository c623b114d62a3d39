#include "clihelp.h"

#include <QStringList>

namespace {

const char *const kCommonOptions =
    "--port NAME       serial port, or a device server or gateway: tcp://HOST:PORT,\n"
    "                  rfc2217://HOST:PORT or modbus-tcp://HOST[:PORT] (default:\n"
    "                  the window's last port)\n"
    "--baud N          baud rate (default: the window's last rate)\n"
    "--address LIST    bus address, 1..247, or a list such as 1,3,5-8: each\n"
    "                  drive in turn, its lines prefixed with 'address N: ',\n"
    "                  then a table of each drive's result (default: the\n"
    "                  window's last)\n"
    "--parity N|E|O    parity (default: the window's last, else N)\n"
    "--stop-bits 1|2   stop bits (default: the window's last, else 1)\n"
    "--echo MODE       auto, on or off: whether the adapter hands back what it\n"
    "                  sends; auto learns it from the first answer (default:\n"
    "                  the window's last, else auto)\n"
    "--timeout MS      wait for each answer (default: as the window waits)\n"
    "--retries N       sends after the first when no answer comes (default 2)\n"
    "--json            one JSON object per drive and line, a failed drive too\n"
    "                  (the manual's JSON OUTPUT tells its fields)\n";

const char *const kJsonOutput =
    "With --json each drive's outcome is one JSON object on one line of\n"
    "standard output, in the order the drives were worked on; a drive that\n"
    "failed is an object too. The table of results and the messages go to\n"
    "standard error. Every object holds \"address\" (number), \"port\"\n"
    "(string), \"ok\" (true when \"status\", the drive's exit status, is 0) and\n"
    "\"error\" (null when ok, else the message), then the command's own\n"
    "fields: read, get and set \"parameters\" (an object by name: numbers in\n"
    "their unit, bit patterns as strings; set the values the drive holds\n"
    "afterwards); save and load \"file\"; load --dry-run \"changes\" and diff\n"
    "and load --verify \"differences\" (lists of {\"name\", \"from\", \"to\"} and\n"
    "{\"name\", \"drive\", \"file\"}); eeprom, enable, disable and clear \"done\";\n"
    "scan, one object per drive found, \"baud\", \"parity\", \"variant\" and\n"
    "\"edition\"; monitor, one object per drive and sample, \"time\" (ISO 8601)\n"
    "and \"values\". These names and types are stable: later versions may add\n"
    "fields, never rename or remove them.\n";

const char *const kExitStatus =
    "0  success\n"
    "1  the drive refused, or a comparison found a difference\n"
    "2  usage error: unknown command or option, a value that does not fit\n"
    "3  no answer, or the port could not be opened or failed\n"
    "4  file error: missing, unreadable, not 64 bytes, cannot be written, or a\n"
    "   parameter file whose values are outside their ranges\n";

const char *const kListStatus =
    "With an address list the highest status of the drives wins: 4, then 3,\n"
    "then 2, then 1, then 0. The table of results keeps apart 'differs' (diff,\n"
    "load --verify) and 'refused' (status 1) from 'no answer' (status 3).\n";

} // namespace

const std::vector<CommandHelp> &commandHelps()
{
    static const std::vector<CommandHelp> helps = {
        {"ports", "", "list the serial ports and whether you may open them",
         "Lists every serial port that exists, in the order the window lists them,\n"
         "with the adapter's description, serial number and stable\n"
         "/dev/serial/by-id/ name, and whether you may open it; if not, why and\n"
         "what to do.",
         "", false},
        {"read", "[--json | --raw]", "read the 32 registers and print every parameter",
         "Reads registers 0x8000 to 0x801F and prints every parameter by name with\n"
         "its value in its unit. Choices are followed by their list item.",
         "--raw             the 32 register values, one per line\n",
         true},
        {"get", "NAME...", "print parameters in their units",
         "Reads the drive and prints the value of each named parameter, one per\n"
         "line, in its unit without the unit's name. Names are those of read;\n"
         "case does not matter.",
         "", true},
        {"set", "NAME=VALUE...", "write parameters in their units and check them",
         "Writes each value, in the parameter's unit, with the window's\n"
         "conversions, ranges and refusals; a current limit above the drive's\n"
         "ceiling is cut to it, with a note. A choice takes its number or its list\n"
         "item. Then reads the drive back and fails unless it holds what was\n"
         "asked. Nothing is sent when any value does not fit.",
         "", true},
        {"save", "FILE.esp", "store the drive's registers in a parameter file",
         "Reads the drive and writes its 32 registers as a 64-byte parameter file,\n"
         "replacing FILE only when complete. With several addresses, FILE must\n"
         "hold %a, which becomes each address.",
         "", true},
        {"load", "FILE.esp [--verify | --dry-run]", "write a parameter file to the drive",
         "Writes the file's settings to the drive register by register, the same\n"
         "24 registers as the window's download. A download that stops names the\n"
         "register it stopped at: the drive then holds a mix of old and new\n"
         "values. First every value of the file is checked as an entry of it\n"
         "would be: within its range, a list's code one of its items, the current\n"
         "limit not above the ceiling of the drive's variant (as the drive reports\n"
         "it, else as the file holds it). When any is not, nothing is sent to any\n"
         "drive, each such value is named with its range, and the exit status is 4.",
         "--verify          read the drive back and compare with the file\n"
         "--dry-run         write nothing: show what would change\n",
         true},
        {"diff", "FILE.esp", "compare a parameter file with the drive",
         "Prints one line for each setting that differs between the file and the\n"
         "drive, in units. The measured SvInputVoltage and CurFeedback are never\n"
         "a difference. Exit status 1 when anything differs.",
         "", true},
        {"eeprom", "[--soft-disable]", "store the drive's parameters in its EEPROM",
         "Stores only while the drive is disabled (its warning word is not 0), as\n"
         "the window does; the store is confirmed by its acknowledgement.",
         "--soft-disable    disable the drive first\n", true},
        {"enable", "", "soft enable the drive", "Writes 0 to the control register 0x800C.", "", true},
        {"disable", "", "soft disable the drive", "Writes 64 to the control register 0x800C.", "", true},
        {"clear", "", "clear the drive's warnings", "Writes 0 to the control register 0x800C.", "", true},
        {"scan", "[--bauds LIST] [--parities LIST] [--first]", "find drives on the bus",
         "Tries every bus address (1 to 247, or --address LIST) and prints the\n"
         "address and edition of each drive that answers. Each address waits the\n"
         "reply's line time plus 20 ms and the link's latency (at least 16 ms)\n"
         "unless --timeout says otherwise. The current baud rate and parity are\n"
         "tried first, then the others of --bauds by how often drives use them\n"
         "(9600, 19200, 115200, 38400, 57600, 4800, 2400, 1200, 56000), each with\n"
         "every parity of --parities; at each, the address in use first. Shows a\n"
         "progress bar on a terminal.",
         "--bauds LIST      also try these baud rates, such as 9600,19200\n"
         "--parities LIST   also try these parities, such as N,E,O; each line\n"
         "                  found then names its parity\n"
         "--first           stop at the first drive found\n",
         true},
        {"monitor", "[--interval MS] [--count N] [--csv FILE]", "print the live values as they change",
         "Reads the live values (speeds, current, voltages, pins, Hall states,\n"
         "warnings) every interval and prints a line per sample, until Ctrl+C or\n"
         "--count samples. A sample without an answer says so and polling goes\n"
         "on. With several addresses the drives are polled in turn each interval,\n"
         "and --csv needs %a in the file name: one file per drive. Exit status 3\n"
         "when a drive answered no sample.",
         "--interval MS     time between samples, 20 to 60000 (default 100)\n"
         "--count N         stop after N samples\n"
         "--csv FILE        write the samples to FILE with a header row and an ISO\n"
         "                  timestamp column instead of printing them\n",
         true},
        {"config-path", "", "print the settings file in use",
         "Prints the path of the isp.ini whose port, baud rate and address are\n"
         "the defaults of --port, --baud and --address.",
         "", false},
    };
    return helps;
}

const CommandHelp *findCommandHelp(const QString &name)
{
    for (const CommandHelp &h : commandHelps()) {
        if (name == QLatin1String(h.name))
            return &h;
    }
    return nullptr;
}

QString generalHelp()
{
    QString text = QStringLiteral("usage: bldc-config-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
                                  "Reads, changes and stores the parameters of brushless DC drives on a\n"
                                  "Modbus RTU serial bus, without a window.\n\nCommands:\n");
    for (const CommandHelp &h : commandHelps())
        text += QStringLiteral("  %1%2\n").arg(QLatin1String(h.name), -14).arg(QLatin1String(h.summary));
    text += QStringLiteral("\nCommon options:\n");
    for (const QString &line : QString::fromLatin1(kCommonOptions).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
    text += QStringLiteral("\n'bldc-config-cli COMMAND --help' tells more; 'bldc-config-cli --version'\n"
                           "prints the version.\n\nExit status:\n");
    for (const QString &line : QString::fromLatin1(kExitStatus).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
    text += QLatin1Char('\n') + QLatin1String(kListStatus);
    return text;
}

QString commandHelpText(const CommandHelp &h)
{
    QString text = QStringLiteral("usage: bldc-config-cli %1").arg(QLatin1String(h.name));
    if (*h.synopsis)
        text += QLatin1Char(' ') + QLatin1String(h.synopsis);
    if (h.bus)
        text += QStringLiteral(" [OPTIONS]");
    text += QStringLiteral("\n%1\n").arg(QLatin1String(h.details));
    QString options = QLatin1String(h.options);
    if (h.bus)
        options += QLatin1String(kCommonOptions);
    if (!options.isEmpty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const QString &line : options.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            text += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    return text;
}

namespace {

QString roff(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\e"));
    text.replace(QLatin1Char('-'), QLatin1String("\\-"));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            line.prepend(QLatin1String("\\&"));
    }
    return lines.join(QLatin1Char('\n'));
}

// "--json            text" as a tagged paragraph.
QString roffOptions(const QString &options)
{
    QString out;
    for (const QString &line : options.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        const int gap = trimmed.indexOf(QLatin1String("  "));
        if (line.startsWith(QLatin1Char(' ')) || gap < 0) {
            out += roff(trimmed) + QLatin1Char('\n');
            continue;
        }
        out += QStringLiteral(".TP\n.B %1\n%2\n").arg(roff(trimmed.left(gap)), roff(trimmed.mid(gap).trimmed()));
    }
    return out;
}

} // namespace

QString manualPage()
{
    QString page = QStringLiteral(
        ".TH BLDC-CONFIG-CLI 1 \"\" \"bldc-config\" \"User Commands\"\n"
        ".SH NAME\nbldc\\-config\\-cli \\- configure brushless DC drives over Modbus RTU from a shell\n"
        ".SH SYNOPSIS\n.B bldc\\-config\\-cli\n.I COMMAND\n[\\fIARGUMENTS\\fR] [\\fIOPTIONS\\fR]\n"
        ".SH DESCRIPTION\nReads, changes and stores the parameters of brushless DC drives on a Modbus RTU\n"
        "serial bus, without a window. It shares its link and parameter logic with\n.BR bldc\\-config (1).\n"
        ".SH COMMANDS\n");
    for (const CommandHelp &h : commandHelps()) {
        page += QStringLiteral(".SS %1 %2\n%3\n.PP\n").arg(QLatin1String(h.name), roff(QLatin1String(h.synopsis)),
                                                          roff(QLatin1String(h.details)));
        if (*h.options)
            page += roffOptions(QLatin1String(h.options));
    }
    page += QStringLiteral(".SH OPTIONS\n") + roffOptions(QLatin1String(kCommonOptions))
        + roffOptions(QStringLiteral("--version         print the program's name and version\n"));
    page += QStringLiteral(".SH JSON OUTPUT\n") + roff(QLatin1String(kJsonOutput));
    page += QStringLiteral(".SH EXIT STATUS\n") + roffOptions(QLatin1String(kExitStatus));
    page += QStringLiteral(".PP\n") + roff(QLatin1String(kListStatus));
    page += QStringLiteral(".SH FILES\n.TP\n.I isp.ini\nThe window's link settings; see the config\\-path command.\n"
                           ".SH SEE ALSO\n.BR bldc\\-config (1)\n");
    return page;
}
