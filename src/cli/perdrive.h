#pragma once

#include "clicontext.h"
#include "parametertable.h"

#include <functional>

// The work on one drive, given the context of its bus (with several buses,
// each thread has its own, whose output is printed whole drive by drive).
using DriveBody = std::function<int(CliContext &c, BusClient &bus, uint8_t address)>;
// Run once on an open bus before any drive's body.
using BusCheck = std::function<void(CliContext &c, BusClient &bus)>;

// Opens the bus and runs body for each of the context's addresses. With
// --json every drive, failed or not, is one object on a line. With one
// address a failure ends the command with its own message; with several,
// each drive's failure is told on standard error, a table of the results
// ends the output (standard error with --json), and the exit status is the
// highest of the drives' statuses. With several buses, each runs on its own
// thread at once, and the table covers them all. After Ctrl+C (see
// InterruptGuard) the drives not yet started are left alone.
int forEachDrive(CliContext &c, const DriveBody &body);
// The same, with first run on each bus before any drive's body: a failure it
// throws ends the command before anything is sent on any bus.
int forEachDrive(CliContext &c, const BusCheck &first, const DriveBody &body);

struct DriveResult {
    QString port;
    uint8_t address;
    int status;
    bool started;
};
// The drives of the context's one bus in turn, their results appended.
void runDrivesOfBus(CliContext &c, const BusCheck &first, const DriveBody &body, std::vector<DriveResult> &results);

// "address 3" or, with several buses, "address 3 on /dev/ttyUSB0".
QString driveLabel(const CliContext &c, uint8_t address);

// A drive's line in the table of results: "ok", "differs", "refused", ...
QString resultText(const CliContext &c, int status);

// "address 3: " when several drives are worked on, "address 3 on
// /dev/ttyUSB0: " when several buses are, else nothing.
QString drivePrefix(const CliContext &c, uint8_t address);

// A JSON string literal of text.
QString jsonString(const QString &text);
// Parameters by name as one JSON object: numbers as quantityNumber() writes
// them, bit patterns as strings.
QString jsonParameters(const RegisterBlock &block, const std::vector<const Parameter *> &params);
// One drive's line of --json output: address, port, ok, status, error (null
// when ok), then the context's jsonFields.
void printJsonObject(CliContext &c, uint8_t address, int status, const QString &error);
