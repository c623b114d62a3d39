#pragma once

// The command line's one way to wait: blocks on the event loop until
// something happens (a reply's bytes, a timer, a signal's wake-up), and at
// most maxMs when given, so that a loop around it can look at a flag.
// QCoreApplication::processEvents(flags, ms) returns at once when nothing
// is pending, and a loop around it spins a core.
void waitForEvents(int maxMs = -1);
