#include "clihelp.h"

#include "clioptiontable.h"

#include <QStringList>
#include <algorithm>

namespace {

const char *const kJsonOutput =
    "With --json each drive's outcome is one JSON object on one line of\n"
    "standard output, in the order the drives were worked on (with several\n"
    "buses, those of one bus in order, the buses' interleaved in no fixed\n"
    "order, each object a whole line); a drive that failed is an object too.\n"
    "The table of results and the messages go to standard error. Every\n"
    "object holds \"address\" (number), \"port\"\n"
    "(string), \"ok\" (true when \"status\", the drive's exit status, is 0) and\n"
    "\"error\" (null when ok, else the message), then the command's own\n"
    "fields: read, get and set \"parameters\" (an object by name: numbers in\n"
    "their unit with the decimals read prints, such as 24.00; the bit patterns\n"
    "HallStates and X1X2X3 as strings of binary digits, such as \"011\"; set\n"
    "the values the drive holds afterwards); save and load \"file\"; load --dry-run \"changes\" and diff\n"
    "and load --verify \"differences\" (lists of {\"name\", \"from\", \"to\"} and\n"
    "{\"name\", \"drive\", \"file\"}); eeprom, enable, disable and clear \"done\";\n"
    "scan, one object per drive found, \"baud\", \"parity\", \"variant\" and\n"
    "\"edition\"; monitor, one object per drive and sample, \"time\" (ISO 8601)\n"
    "and \"values\". These names and types are stable: later versions may add\n"
    "fields, never rename or remove them.\n";

const char *const kExitStatus =
    "0  success\n"
    "1  the drive refused, or a comparison found a difference\n"
    "2  usage error: unknown command or option, a value that does not fit, a\n"
    "   file to write whose name ends in neither .esp nor .bldc.json\n"
    "3  no answer, or the port could not be opened or failed\n"
    "4  file error: missing, unreadable, not 64 bytes, cannot be written, or a\n"
    "   parameter file whose values are outside their ranges (load, convert;\n"
    "   save writes them and warns); a .bldc.json file refused, each line at\n"
    "   fault named\n"
    "130  stopped by Ctrl+C (load, set), or by a signal (step)\n";

const char *const kListStatus =
    "With an address list, or several buses, the highest status of all their\n"
    "drives wins: 130, then 4, then 3, then 2, then 1, then 0. The table of\n"
    "results keeps apart 'differs' (diff, load --verify) and 'refused' (status\n"
    "1) from 'no answer' (status 3), and 'stopped' from 'not started' after\n"
    "Ctrl+C (both 130).\n";

const char *const kInterrupt =
    "Ctrl+C during load or set stops after the write in flight, once the drive\n"
    "has acknowledged it, never within a frame. A message names the last\n"
    "register written and how many of the drive's writes were done: that drive\n"
    "holds a mix of old and new values. Drives not yet started, on every bus,\n"
    "are not touched, and the table says so. The exit status is 130. A second\n"
    "Ctrl+C ends the program at once.\n";

const char *const kParameterFiles =
    "A FILE read (load, diff, --base, report --file) that ends in anything\n"
    "but .bldc.json is the window's 64-byte parameter file; save and convert\n"
    "write only a FILE ending in .esp (64 bytes) or .bldc.json, and refuse\n"
    "any other name with status 2. A FILE ending in .bldc.json is text for people\n"
    "and version control: one JSON object with \"format\", \"formatVersion\",\n"
    "the drive's \"edition\" and \"variant\", the \"tool\" and the time\n"
    "\"saved\", an optional \"note\", and \"parameters\": each setting by name\n"
    "on a line of its own, in the order of read, its value in its unit such\n"
    "as \"8.50 A\", or a list's item such as \"Deg_300\". Reading it is strict:\n"
    "invalid JSON, an unknown or missing name, a value without its unit or in\n"
    "another, one the drive cannot hold exactly, one outside its range or\n"
    "above the current ceiling, or a text that is no item of its list is\n"
    "refused with its line and why, and nothing is sent or written.\n";

const char *const kExamples =
    "bldc-config-cli load cabinet.esp --verify --port /dev/ttyUSB0@1,3,5-8\n"
    "    --port tcp://cabinet-3:4001@1-4\n"
    "Loads and checks the file on drives 1, 3 and 5 to 8 of the USB adapter's\n"
    "bus and, at the same time, on drives 1 to 4 behind the device server.\n"
    "\n"
    "bldc-config-cli get Vp --json --port /dev/ttyUSB0 --port /dev/ttyUSB1\n"
    "    --address 1-4\n"
    "One JSON line per drive of both buses, each naming its \"port\".\n";

// Where an option's words start; a longer synopsis keeps two spaces.
constexpr int kOptionColumn = 18;

// "--baud N          baud rate ...", its further lines under the words.
QString optionLines(const CliOption &option, const CliOption::Help &help)
{
    QString synopsis = option.synopsis(help);
    synopsis += QString(std::max(2, kOptionColumn - int(synopsis.size())), QLatin1Char(' '));
    const QString indent(kOptionColumn, QLatin1Char(' '));
    QString text;
    const QStringList lines = help.text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i)
        text += (i == 0 ? synopsis : indent) + lines.at(i) + QLatin1Char('\n');
    return text;
}

// The options of a section that the command takes; without a command,
// every one of the section.
QString optionList(CliOption::Section section, const QString &command = {})
{
    QString text;
    for (const CliOption &option : cliOptions()) {
        if (option.section != section || (!command.isEmpty() && !option.takenBy(command)))
            continue;
        for (const CliOption::Help *help : option.helpFor(command))
            text += optionLines(option, *help);
    }
    return text;
}

} // namespace

const std::vector<CommandHelp> &commandHelps()
{
    static const std::vector<CommandHelp> helps = {
        {"ports", "", "list the serial ports and whether you may open them",
         "Lists every serial port that exists, in the order the window lists them,\n"
         "with the adapter's description, serial number and stable\n"
         "/dev/serial/by-id/ name, and whether you may open it; if not, why and\n"
         "what to do.",
         false},
        {"read", "[--json | --raw]", "read the 32 registers and print every parameter",
         "Reads registers 0x8000 to 0x801F and prints every parameter by name with\n"
         "its value in its unit. Choices are followed by their list item. Each\n"
         "value has the decimals of its register's step, a point whatever the\n"
         "locale (24.00 V, 600 RPM, 1.0 s, 2.5000 V); HallStates and X1X2X3 are\n"
         "binary digits, the highest first (011). get, monitor, their JSON and\n"
         "the CSV file write each value the same way.",
         true},
        {"get", "NAME...", "print parameters in their units",
         "Reads the drive and prints the value of each named parameter, one per\n"
         "line, as read prints it (24.00 V); --json gives the numbers alone.\n"
         "Names are those of read; case does not matter.",
         true},
        {"set", "NAME=VALUE... [--nearest]", "write parameters in their units and check them",
         "Writes each value, in the parameter's unit, exactly as given. First it\n"
         "reads the drive and checks every value as a .bldc.json file's would be:\n"
         "within its range, the current limit not above the ceiling of the\n"
         "drive's variant (\"Max portect current 20A\"), a value the register\n"
         "holds exactly (RiseTime 2.55 s is refused, naming 2.5 s and 2.6 s).\n"
         "When any is not, nothing is sent, each such value is named with the\n"
         "drive's range, and the exit status is 2. A choice takes its number or\n"
         "its list item. Then reads the drive back and fails unless it holds what\n"
         "was asked. Ctrl+C stops after the write in flight (see INTERRUPTING).",
         true},
        {"save", "FILE", "store the drive's registers in a parameter file",
         "Reads the drive and writes its 32 registers as a 64-byte parameter file,\n"
         "or, for a FILE ending in .bldc.json, its variant and settings as text\n"
         "(the manual's PARAMETER FILES tells the format), replacing FILE only\n"
         "when complete. FILE must end in .esp or .bldc.json: any other name is\n"
         "refused with status 2. With several addresses, FILE must hold %a,\n"
         "which becomes each address. The file holds what the drive holds: a\n"
         "value that load would refuse (outside its range, a list's code that is\n"
         "no item, a current limit above the ceiling of the drive's variant) is\n"
         "saved all the same, and a warning on standard error names each one\n"
         "with its range, as load would; the exit status stays 0.",
         true},
        {"load", "FILE [--verify | --dry-run]", "write a parameter file to the drive",
         "Writes the file's settings to the drive register by register, the same\n"
         "24 registers as the window's download; what a .bldc.json file does not\n"
         "hold is written as the drive holds it. A download that stops names the\n"
         "register it stopped at: the drive then holds a mix of old and new\n"
         "values; Ctrl+C stops it after the write in flight (see INTERRUPTING).\n"
         "First every value of the file is checked as an entry of it\n"
         "would be: within its range, a list's code one of its items, the current\n"
         "limit not above the ceiling of the drive's variant (as the drive reports\n"
         "it, else as the file holds it). When any is not, nothing is sent to any\n"
         "drive on any bus, each such value is named with its range, and the exit\n"
         "status is 4. On a terminal a bar shows the drive and its writes done.",
         true},
        {"diff", "FILE", "compare a parameter file with the drive",
         "Prints one line for each setting that differs between the file and the\n"
         "drive, in units. The measured SvInputVoltage and CurFeedback are never\n"
         "a difference. Exit status 1 when anything differs.",
         true},
        {"eeprom", "[--soft-disable]", "store the drive's parameters in its EEPROM",
         "Stores only while the drive is disabled (its warning word is not 0), as\n"
         "the window does; the store is confirmed by its acknowledgement.",
         true},
        {"enable", "", "soft enable the drive", "Writes 0 to the control register 0x800C.", true},
        {"disable", "", "soft disable the drive", "Writes 64 to the control register 0x800C.", true},
        {"clear", "", "clear the drive's warnings", "Writes 0 to the control register 0x800C.", true},
        {"scan", "[--bauds LIST] [--parities LIST] [--first]", "find drives on the bus",
         "Tries every bus address (1 to 247, or --address LIST) and prints the\n"
         "address and edition of each drive that answers. Each address waits the\n"
         "reply's line time plus 20 ms and the link's latency (at least 16 ms)\n"
         "unless --timeout says otherwise. The current baud rate and parity are\n"
         "tried first, then the others of --bauds by how often drives use them\n"
         "(9600, 19200, 115200, 38400, 57600, 4800, 2400, 1200, 56000), each with\n"
         "every parity of --parities; at each, the address in use first. Over\n"
         "tcp:// and modbus-tcp:// the device server sets the line's rate and\n"
         "parity: only addresses are searched, and --bauds and --parities are\n"
         "ignored. Shows a progress bar on a terminal.",
         true},
        {"monitor", "[--interval MS] [--count N] [--csv FILE]", "print the live values as they change",
         "Reads the live values (speeds, current, voltages, pins, Hall states,\n"
         "warnings) every interval and prints a line per sample, until Ctrl+C or\n"
         "--count samples. A sample without an answer says so and polling goes\n"
         "on. With several addresses the drives are polled in turn each interval,\n"
         "and --csv needs %a in the file name: one file per drive. Exit status 3\n"
         "when a drive answered no sample.",
         true},
        {"report", "[--pdf FILE] [--html FILE] [--markdown [FILE]] [--file FILE.esp] [--compare FILE.esp]",
         "write a report of a drive's settings",
         "Reads registers 0x8000 to 0x801F once and writes a report a colleague\n"
         "can file: the edition, date, tool version, port, line and address, then\n"
         "every setting with its value and unit as the window shows them (list\n"
         "items by their text), the warnings by the window's lamp names and the\n"
         "live values at the time of the read. With --file the report is of a\n"
         "parameter file instead, with no drive and no warnings or live values.\n"
         "With --compare a parameter file's values stand beside the settings and\n"
         "those that differ are marked. Numbers are written in the locale's form.\n"
         "Without --pdf, --html or --markdown the Markdown goes to standard\n"
         "output; the forms may be given together. Each file is replaced only\n"
         "when written whole; one that cannot be written ends with status 4.",
         true},
        {"step", "--target RPM [--start RPM] [--hold MS] [--vp N --vi N] [--no-ramps] [--yes]",
         "step the motor's speed and measure the speed loop's response",
         "Reads the drive and prints the plan: the drive, the speeds, every register\n"
         "the test writes with the value it writes back, and how to stop. Without\n"
         "--yes nothing is written and the exit status is 0. With --yes the motor\n"
         "turns: in input mode Internal setting (switched to it and back if need\n"
         "be) InternalSpeed goes to the start speed, then the target, held, then\n"
         "back to the start, held, while the speeds are read back to back. For each\n"
         "edge it prints the times to 10 % and 90 % of the change, the overshoot,\n"
         "the settling time to 2 % and the ripple once settled, and for a figure\n"
         "it could not measure, why (in --json a null with a reason field beside\n"
         "it); with --vp and --vi the same step runs again with that gain set,\n"
         "written while the motor turns at the start speed. The drive's ramps,\n"
         "RiseTime and DecTime, stay unless --no-ramps: the plan names them and\n"
         "the figures are measured from the end of each ramp. With --no-ramps\n"
         "both are 0 once the motor turns at the start speed, and at every end\n"
         "they are restored first, before the start speed is written back. It\n"
         "refuses to start while the drive reports a fault, or for a speed above\n"
         "its VelocityLimit. It ends at once on Ctrl+C, SIGTERM, SIGHUP, a closed\n"
         "output, a warning, a speed above the limit, or a drive that stops\n"
         "answering; then writes the start speed back, soft-disables the drive\n"
         "unless --no-soft-disable, and restores the gains, the input mode and\n"
         "InternalSpeed it found, each write checked.\n"
         "Nothing is stored to EEPROM. Exit status 3 when a write back did not\n"
         "reach the drive, 130 after a signal, 1 when the test ended early.",
         true},
        {"convert", "FROM TO [--base FILE.esp]", "turn a .esp file into a .bldc.json file or back",
         "Writes the parameter set of FROM to TO, each file's kind by its suffix.\n"
         "A .esp file becomes text without a drive. A text file holds only the\n"
         "variant and the settings: the words it does not hold (word 0's low\n"
         "byte, the measured words, bits no setting names) come from the .esp of\n"
         "--base or, with --port and --address, from a read of that drive, whose\n"
         "variant then judges the current limit; standard error says which words\n"
         "came from where. Without either nothing is written, and the exit status\n"
         "is 2. A text file is read as load reads it. TO must end in .esp or\n"
         "in .bldc.json (status 2 otherwise). A .esp file holding a value that\n"
         "load would refuse, judged by the file's own variant, is not turned\n"
         "into text, which cannot say it: each such value is named with its\n"
         "range, nothing is written, and the exit status is 4.",
         true},
        {"config-path", "", "print the settings file in use",
         "Prints the path of the isp.ini whose port, baud rate and address are\n"
         "the defaults of --port, --baud and --address.",
         false},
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
    for (const QString &line : optionList(CliOption::Section::Common).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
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
    const QString name = QLatin1String(h.name);
    const QString options = optionList(CliOption::Section::Own, name) + optionList(CliOption::Section::Common, name);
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
        page += roffOptions(optionList(CliOption::Section::Own, QLatin1String(h.name)));
    }
    page += QStringLiteral(".SH OPTIONS\n") + roffOptions(optionList(CliOption::Section::Common))
        + roffOptions(optionList(CliOption::Section::Program));
    page += QStringLiteral(".SH JSON OUTPUT\n") + roff(QLatin1String(kJsonOutput));
    page += QStringLiteral(".SH PARAMETER FILES\n") + roff(QLatin1String(kParameterFiles));
    page += QStringLiteral(".SH INTERRUPTING\n") + roff(QLatin1String(kInterrupt));
    page += QStringLiteral(".SH EXIT STATUS\n") + roffOptions(QLatin1String(kExitStatus));
    page += QStringLiteral(".PP\n") + roff(QLatin1String(kListStatus));
    page += QStringLiteral(".SH EXAMPLES\n.nf\n") + roff(QLatin1String(kExamples)) + QStringLiteral(".fi\n");
    page += QStringLiteral(".SH FILES\n.TP\n.I isp.ini\nThe window's link settings; see the config\\-path command.\n"
                           ".SH SEE ALSO\n.BR bldc\\-config (1),\n.BR bldc\\-drive\\-sim (1)\n");
    return page;
}
