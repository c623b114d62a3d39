#pragma once

#include "clicontext.h"

#include <functional>

// Opens the bus and runs body for each of the context's addresses. With one
// address a failure ends the command with its own message; with several,
// each drive's failure is told on standard error, a table of the results
// ends the output, and the exit status is the worst of the drives'.
int forEachDrive(CliContext &c, const std::function<int(BusClient &bus, uint8_t address)> &body);
// The same, with first run once on the open bus before any drive's body: a
// failure it throws ends the command before anything is sent.
int forEachDrive(CliContext &c, const std::function<void(BusClient &bus)> &first,
                 const std::function<int(BusClient &bus, uint8_t address)> &body);

// "address 3: " when several drives are worked on, else nothing.
QString drivePrefix(const CliContext &c, uint8_t address);
