#include "perdrive.h"

#include <algorithm>

QString drivePrefix(const CliContext &c, uint8_t address)
{
    return c.addresses.size() > 1 ? QStringLiteral("address %1: ").arg(address) : QString();
}

int forEachDrive(CliContext &c, const std::function<int(BusClient &, uint8_t)> &body)
{
    return forEachDrive(c, nullptr, body);
}

int forEachDrive(CliContext &c, const std::function<void(BusClient &)> &first,
                 const std::function<int(BusClient &, uint8_t)> &body)
{
    BusClient bus(c.comm, c.bus);
    bus.open();
    if (first)
        first(bus);
    if (c.addresses.size() == 1) {
        bus.setAddress(c.addresses.front());
        return body(bus, c.addresses.front());
    }
    struct Result {
        uint8_t address;
        int status;
    };
    std::vector<Result> results;
    for (uint8_t address : c.addresses) {
        bus.setAddress(address);
        int status = ExitOk;
        try {
            status = body(bus, address);
        } catch (const CliFailure &f) {
            c.err << "bldc-config-cli: " << f.message << '\n';
            status = f.status;
        }
        results.push_back({address, status});
    }
    static const char *const kResults[] = {"ok", "refused or differs", "usage error", "no answer", "file error"};
    c.out << "address  result\n";
    int worst = ExitOk;
    for (const Result &r : results) {
        c.out << QStringLiteral("%1  %2\n").arg(r.address, 7).arg(QLatin1String(kResults[r.status]));
        worst = std::max(worst, r.status);
    }
    return worst;
}
