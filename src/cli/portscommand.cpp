// ports: what the system has, and whether this user may use it.
#include "clicontext.h"
#include "portinfo.h"

// An empty list is not an error: it prints its own line and still ends in ExitOk. A port the user
// may not open changes only the end of its line, never the exit status.
int runPorts(CliContext &c)
{
    const QList<PortInfo> ports = discoverPortInfo(c.comm);
    if (ports.isEmpty()) {
        c.out << "No serial ports.\n";
        return ExitOk;
    }
    for (const PortInfo &p : ports) {
        QString line = p.device;
        // Empty fields are left out rather than padded, so columns can differ between ports.
        if (!p.description.isEmpty())
            line += QStringLiteral("  %1").arg(p.description);
        if (!p.serialNumber.isEmpty())
            line += QStringLiteral("  serial %1").arg(p.serialNumber);
        if (!p.byIdPath.isEmpty())
            line += QStringLiteral("  %1").arg(p.byIdPath);
        line += p.mayOpen ? QStringLiteral("  ok") : QStringLiteral("  cannot open: %1").arg(p.reason);
        c.out << line << '\n';
    }
    return ExitOk;
}
