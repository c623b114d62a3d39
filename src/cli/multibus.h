#pragma once

#include "perdrive.h"

// The context's buses at once, one thread each with its own port, event loop
// and link; the drives of a bus in turn. Each drive's output is printed
// whole once it is done, so lines of different buses never mix, though the
// order between buses varies. With first, every bus is checked before any
// bus sends a write; a failed check is thrown (the highest status, every
// bus's message) and nothing is sent.
std::vector<DriveResult> runBusesInParallel(CliContext &c, const BusCheck &first, const DriveBody &body);
