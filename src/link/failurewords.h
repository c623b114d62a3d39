#pragma once

#include "drivelink.h"

#include <QString>

// The words that tell why a request on the line failed, each kind of
// failure worded once for the window, the Bus page and the command line.
// Each returns words without a closing full stop: the caller finishes the
// sentence with what the failure means for it.

// The end of "The drive ...": "did not answer", "refused it (device failure)".
QString driveFailedText(const DriveLink::Failure &failure);

// A request named as "the read of register 0x8000" that failed, as a
// sentence: "The drive refused the read of register 0x8000 (illegal data
// address)". An echoing adapter's is echoOffText().
QString requestFailedText(const QString &request, const DriveLink::Failure &failure);

// A write that went without its acknowledgement.
struct WriteNames {
    QString value;    // what was written: "333", "Vp (register 0x8006)", "Soft disable"
    QString write;    // the write itself; empty: "the write of " + value
    int attempts = 1; // sends made, said when more than one; 1 says "in time" of silence, 0 nothing
};
// As a lead in lower case: "the drive did not acknowledge 333 in time".
// An echoing adapter's is echoOffText(), nothing having been sent.
QString writeFailedText(const WriteNames &names, const DriveLink::Failure &failure);

// What is said of a request given up on when its sender has nothing of its
// own to say, as a whole text: "overtime" for silence, the window's word,
// or what the drive said. Empty for the port's loss: its own message tells.
QString unansweredText(const std::optional<Request> &request, const DriveLink::Failure &failure);
// The same for a write whose acknowledgement nobody looks into.
QString writeLostText(const DriveLink::Failure &failure);

// A gateway's word for a unit's silence: "the gateway says unit 200 did not
// answer", "the gateway says it has no path to unit 200".
QString gatewaySays(const DriveLink::Failure &failure);

// Silence on a network connection, as measured, in place of advice on
// wiring: "no answer in 1.2 s; the last answers took 210 ms", or "...;
// nothing has answered on this connection yet". lastRoundTripMs < 0: none.
QString networkSilenceText(int waitedMs, int lastRoundTripMs);

// In a table's cell: "no answer", "refused: device failure".
QString failureCellText(const DriveLink::Failure &failure);

// Ended so, a write may still have been carried out (the drive did not say
// no, and something was sent).
bool mayHaveTaken(const DriveLink::Failure &failure);

// Why nothing was written with Echo Off through an adapter that echoes; a
// whole text, with its full stops.
const QString &echoOffText();

QString capitalized(QString text);
// How a clause that follows sentence names the drive: "it" where the
// sentence began with the drive, "the drive" where it began with another.
QString theDriveAfter(const QString &sentence);

// Where a download stopped, and why.
struct DownloadStop {
    QString name;   // the value it stopped at: "Vp"
    QString reg;    // its register: "0x8006"
    int written = 0; // values acknowledged before it
    int total = 0;
    bool sent = true;            // its write went out
    DriveLink::Failure failure;  // how that write ended
    int attempts = 1;
};
enum class DownloadWords {
    Box,  // the window's message: why, where, and that the window shows the drive's values
    Line, // where only, for a caller that said why: "The download stopped at Vp (register 0x8006) with ..."
    Cell, // the Bus page's result: "no answer after 3 of 24 values"
};
QString downloadEndText(const DownloadStop &stop, DownloadWords words);
