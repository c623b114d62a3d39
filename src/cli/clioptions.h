#pragma once

#include "clifailure.h"
#include "comm.h"
#include "drivelink.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// What one command line asks for. Options may come before or after the
// command's own arguments, as --name VALUE or --name=VALUE.
struct CliOptions {
    QString command;
    QStringList args;
    bool help = false;
    bool man = false; // the manual page, made from the help texts
    bool version = false;
    bool bashCompletion = false; // the bash completion script, made from the option table

    // The buses: each --port as given, "PORT" or "PORT@LIST"; unset ones
    // come from the window's settings.
    QStringList ports;
    std::optional<int32_t> baud;
    std::optional<QString> address;
    std::optional<Comm::Parity> parity;
    std::optional<int> stopBits;
    std::optional<DriveLink::EchoMode> echo;
    int timeoutMs = 0;
    int retries = 2;

    bool json = false;
    bool raw = false;
    bool verify = false;
    bool nearest = false; // set: the nearest step of a value between two
    bool dryRun = false;
    bool softDisable = false;
    QString csv;
    int intervalMs = 100;
    int count = 0; // 0: until interrupted
    std::vector<int32_t> bauds;
    std::vector<Comm::Parity> parities;
    bool first = false; // scan: stop at the first drive found
    QString base;       // convert: the .esp that fills what a text file does not hold

    // report: where each form goes; --markdown alone means standard output.
    QString pdf;
    QString html;
    std::optional<QString> markdown;
    QString page = QStringLiteral("A4");
    QString file;    // the parameter file reported on instead of a drive
    QString compare; // the parameter file set beside the values
    // step: the speeds, the hold, a second gain set, and the user's yes.
    std::optional<int> startRpm;
    std::optional<int> targetRpm;
    int holdMs = 2000;
    std::optional<int> vp;
    std::optional<int> vi;
    bool noSoftDisable = false;
    bool noRamps = false; // step: RiseTime and DecTime 0 for the test
    bool yes = false;
};

// Throws CliFailure with ExitUsage for an unknown command or option, an
// option the command does not take, or a value that does not parse.
CliOptions parseCommandLine(const QStringList &arguments);

// "1,3,5-8": bus addresses 1 to 247, each once, in the order given.
std::vector<uint8_t> parseAddressList(const QString &text, const QString &option = QStringLiteral("--address"));

// A --port value: the port name and the address list after its last '@'
// (empty when it has none). Only digits, commas and dashes make a list, so
// a device path holding an '@' elsewhere stays whole.
struct PortAndList {
    QString port;
    QString list;
};
PortAndList splitPortList(const QString &text);
