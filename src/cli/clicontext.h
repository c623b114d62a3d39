#pragma once

#include "busclient.h"
#include "clioptions.h"

#include <QTextStream>
#include <functional>
#include <memory>
#include <vector>

class Comm;
class TerminalProgress;

// One bus: its port and the addresses worked on there, in order.
struct BusPlan {
    QString port;
    std::vector<uint8_t> addresses;
};

// What every command works with: its options, the two output streams, and
// the bus once resolved (the window's settings fill what is not given).
struct CliContext {
    CliOptions options;
    QTextStream &out;
    QTextStream &err;
    Comm &comm;

    BusClient::Settings bus;
    std::vector<uint8_t> addresses;
    // With --json: the command's own fields for the drive being worked on,
    // each value JSON text; forEachDrive writes them into the drive's object.
    std::vector<std::pair<QString, QString>> jsonFields;
    // Every bus of the command line; bus and addresses above are the first's.
    // With more than one, each bus runs on a thread of its own.
    std::vector<BusPlan> buses = {};
    bool severalBuses = false; // this context is one of several buses
    // The bar and the lock every thread writes to the terminal under; set
    // while drives are worked on.
    TerminalProgress *progress = nullptr;
    // Called after each drive: a bus's thread prints what the drive's work wrote.
    std::function<void()> afterDrive = {};

    // Fills bus and addresses from the options and isp.ini. Throws
    // CliFailure when the port cannot be told.
    void resolveBus(const QString &settingsFile);
};

// The commands; each returns its exit status or throws CliFailure.
int runPorts(CliContext &c);
int runConfigPath(CliContext &c, const QString &settingsFile);
int runRead(CliContext &c);
int runGet(CliContext &c);
int runSet(CliContext &c);
int runSave(CliContext &c);
int runLoad(CliContext &c);
int runDiff(CliContext &c);
int runControl(CliContext &c); // eeprom, enable, disable, clear
int runScan(CliContext &c);
int runMonitor(CliContext &c);
int runConvert(CliContext &c, const QString &settingsFile);
// Reads the bus's settings only for a drive. Needs Qt Gui (library
// clireport), which only the report program links.
int runReport(CliContext &c, const QString &settingsFile);
int runStep(CliContext &c); // a speed step test

// What runs the report command: runReport in the report program, which
// alone links it; bldc-config-cli runs that program instead.
using ReportRunner = std::function<int(CliContext &c, const QString &settingsFile)>;

// The whole program after QCoreApplication is made. Without a report
// runner, report fails with ExitUsage.
int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err, Comm &comm,
           const QString &settingsFile, const ReportRunner &report = {});
