#pragma once

#include "clicontext.h"
#include "parametertable.h"

#include <functional>

// Opens the bus and runs body for each of the context's addresses. With
// --json every drive, failed or not, is one object on a line. With one
// address a failure ends the command with its own message; with several,
// each drive's failure is told on standard error, a table of the results
// ends the output (standard error with --json), and the exit status is the
// highest of the drives' statuses.
int forEachDrive(CliContext &c, const std::function<int(BusClient &bus, uint8_t address)> &body);
// The same, with first run once on the open bus before any drive's body: a
// failure it throws ends the command before anything is sent.
int forEachDrive(CliContext &c, const std::function<void(BusClient &bus)> &first,
                 const std::function<int(BusClient &bus, uint8_t address)> &body);

// A drive's line in the table of results: "ok", "differs", "refused", ...
QString resultText(const CliContext &c, int status);

// "address 3: " when several drives are worked on, else nothing.
QString drivePrefix(const CliContext &c, uint8_t address);

// A JSON string literal of text.
QString jsonString(const QString &text);
// Parameters by name as one JSON object: numbers as the window shows them,
// bit patterns as strings.
QString jsonParameters(const RegisterBlock &block, const std::vector<const Parameter *> &params);
// One drive's line of --json output: address, port, ok, status, error (null
// when ok), then the context's jsonFields.
void printJsonObject(CliContext &c, uint8_t address, int status, const QString &error);
