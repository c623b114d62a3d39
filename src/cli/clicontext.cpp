#include "clicontext.h"

#include "apperror.h"
#include "clicompletion.h"
#include "clihelp.h"
#include "inifile.h"
#include "linksettings.h"
#include "netportname.h"
#include "portdiscovery.h"

#include <QFileInfo>

void CliContext::resolveBus(const QString &settingsFile)
{
    const IniFile ini(settingsFile);
    const LinkSettings saved = LinkSettings::load(ini);
    const LineSettings line = LineSettings::load(ini);
    if (!options.ports.isEmpty()) {
        bus.port = splitPortList(options.ports.first()).port;
    } else if (saved.portIndex < 0 && !line.recentPorts.isEmpty()) {
        // A name typed into the window's "Port:" rather than picked.
        bus.port = line.recentPorts.first();
    } else {
        const QStringList ports = discoverPorts(comm);
        if (saved.portIndex < 0 || saved.portIndex >= ports.size())
            throw CliFailure{ExitUsage, QStringLiteral("--port is needed: the window's last port (entry %1 of its "
                                                       "list, in %2) is not present.")
                                            .arg(saved.portIndex + 1)
                                            .arg(settingsFile)};
        bus.port = ports.at(saved.portIndex);
    }
    if (options.baud)
        bus.baud = *options.baud;
    else if (saved.baudIndex >= 0 && saved.baudIndex < int(std::size(kBaudRates)))
        bus.baud = kBaudRates[saved.baudIndex];
    else
        throw CliFailure{ExitUsage, QStringLiteral("--baud is needed: %1 holds no baud rate.").arg(settingsFile)};
    const auto commonList = [&]() -> std::vector<uint8_t> {
        if (options.address)
            return parseAddressList(*options.address);
        try {
            return {parseTerminalAddress(saved.terminal)};
        } catch (const AppError &) {
            throw CliFailure{ExitUsage, QStringLiteral("--address is needed: the window's last address '%1' in %2 "
                                                       "is no bus address.")
                                            .arg(saved.terminal, settingsFile)};
        }
    };
    // A port without its own list takes the common one.
    buses.clear();
    for (const QString &given : options.ports) {
        const PortAndList p = splitPortList(given);
        buses.push_back({p.port, p.list.isEmpty() ? commonList() : parseAddressList(p.list)});
    }
    if (buses.empty())
        buses.push_back({bus.port, commonList()});
    // A network name that cannot be opened is the command line's fault, told
    // once before any bus is tried.
    for (const BusPlan &b : buses) {
        const QString malformed = NetPortName::parse(b.port).error;
        if (!malformed.isEmpty())
            throw CliFailure{ExitUsage, malformed + QLatin1Char('.')};
    }
    addresses = buses.front().addresses;
    bus.parity = options.parity.value_or(line.parity);
    bus.stopBits = options.stopBits.value_or(line.stopBits);
    bus.echo = options.echo.value_or(line.echo);
    bus.timeoutMs = options.timeoutMs;
    bus.retries = options.retries;
}

int runConfigPath(CliContext &c, const QString &settingsFile)
{
    c.out << QFileInfo(settingsFile).absoluteFilePath() << '\n';
    return ExitOk;
}

int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err, Comm &comm,
           const QString &settingsFile, const ReportRunner &report)
{
    CliOptions options;
    try {
        options = parseCommandLine(arguments);
    } catch (const CliFailure &f) {
        err << "bldc-config-cli: " << f.message << "\nTry 'bldc-config-cli --help'.\n";
        return f.status;
    }
    try {
        CliContext c{options, out, err, comm, {}, {}, {}};
        const CliOptions &o = c.options;
        if (o.man) {
            out << manualPage();
            return ExitOk;
        }
        if (o.bashCompletion) {
            out << bashCompletion();
            return ExitOk;
        }
        if (o.version) {
            out << "bldc-config-cli " << BLDC_PROJECT_VERSION << '\n';
            return ExitOk;
        }
        if (o.command.isEmpty()) {
            (o.help ? out : err) << generalHelp();
            return o.help ? ExitOk : ExitUsage;
        }
        if (o.help) {
            out << commandHelpText(*findCommandHelp(o.command));
            return ExitOk;
        }
        const QString &cmd = o.command;
        if (cmd == QLatin1String("ports"))
            return runPorts(c);
        if (cmd == QLatin1String("config-path"))
            return runConfigPath(c, settingsFile);
        if (cmd == QLatin1String("convert"))
            return runConvert(c, settingsFile); // reads a drive only when asked to
        if (cmd == QLatin1String("report")) {
            if (!report)
                throw CliFailure{ExitUsage, QStringLiteral("This program writes no reports.")};
            return report(c, settingsFile);
        }
        c.resolveBus(settingsFile);
        if (cmd == QLatin1String("read"))
            return runRead(c);
        if (cmd == QLatin1String("get"))
            return runGet(c);
        if (cmd == QLatin1String("set"))
            return runSet(c);
        if (cmd == QLatin1String("save"))
            return runSave(c);
        if (cmd == QLatin1String("load"))
            return runLoad(c);
        if (cmd == QLatin1String("diff"))
            return runDiff(c);
        if (cmd == QLatin1String("scan"))
            return runScan(c);
        if (cmd == QLatin1String("monitor"))
            return runMonitor(c);
        if (cmd == QLatin1String("step"))
            return runStep(c);
        return runControl(c);
    } catch (const CliFailure &f) {
        err << "bldc-config-cli: " << f.message << '\n';
        return f.status;
    }
}
