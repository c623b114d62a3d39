// eeprom, enable, disable, clear: the drive as a whole.
#include "clicontext.h"
#include "drivecommands.h"
#include "parameterimage.h"
#include "perdrive.h"

namespace {

// What was done: a line of text, or with --json the drive's "done" field.
void tell(CliContext &c, uint8_t address, const char *done)
{
    if (c.options.json)
        c.jsonFields.push_back({QStringLiteral("done"), jsonString(QLatin1String(done))});
    else
        c.out << drivePrefix(c, address) << done << '\n';
}

} // namespace

int runControl(CliContext &c)
{
    const QString &cmd = c.options.command;
    return forEachDrive(c, [&](CliContext &c, BusClient &bus, uint8_t address) {
        if (cmd == QLatin1String("enable") || cmd == QLatin1String("clear")) {
            bus.write(WarningStates, 0);
            tell(c, address, cmd == QLatin1String("enable") ? "enabled" : "cleared");
            return int(ExitOk);
        }
        if (cmd == QLatin1String("disable")) {
            bus.write(WarningStates, DriveCommands::kSoftDisableValue);
            tell(c, address, "disabled");
            return int(ExitOk);
        }
        // The drive stores only while it is stopped: its warning word says so.
        uint16_t warnings = bus.read(WarningStates, 1).front();
        if (warnings == 0 && c.options.softDisable) {
            bus.write(WarningStates, DriveCommands::kSoftDisableValue);
            warnings = bus.read(WarningStates, 1).front();
        }
        if (warnings == 0)
            throw CliFailure{ExitRefused, QStringLiteral("The drive at %1 is enabled (its warning word is 0) and "
                                                         "stores to EEPROM only when disabled; add --soft-disable.")
                                              .arg(bus.where())};
        bus.write(DriveVariant, DriveCommands::kEepromStoreValue);
        tell(c, address, "stored to EEPROM");
        return int(ExitOk);
    });
}
