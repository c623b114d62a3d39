// scan: which addresses answer, at which baud rates.
#include "clicontext.h"
#include "eventwait.h"
#include "apperror.h"
#include "drivesearch.h"
#include "qtreplytimer.h"
#include "display.h"
#include "linksettings.h"
#include "scanplan.h"
#include "perdrive.h"
#include "progressbar.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

// Builds a plan, hangs the printing on the hooks of a DriveSearch and runs events until the search
// ends. Drives are printed as they are found; ExitOk needs a search that did not fail and at least
// one drive.
int runScan(CliContext &c)
{
    // The address in use, from the window's settings or the one given, goes first.
    const uint8_t inUse = c.addresses.empty() ? uint8_t(1) : c.addresses.front();
    std::vector<uint8_t> addresses = c.addresses;
    // Without an address option the list served only to choose inUse, so that must be read before
    // the list is replaced by 1 to 247.
    if (!c.options.address) {
        addresses.clear();
        for (int a = 1; a <= 247; ++a)
            addresses.push_back(uint8_t(a));
    }
    // The window's search walks the same plan: the settings in use first,
    // then the likeliest rates, each with every parity asked for.
    std::vector<int32_t> bauds = c.options.bauds;
    std::vector<Comm::Parity> parities = c.options.parities;
    // Behind a device server that keeps its own line, as the window's search.
    const bool serverLine = lineSetByServer(c.bus.port);
    if (serverLine) {
        QStringList ignored;
        if (!bauds.empty())
            ignored << QStringLiteral("--bauds");
        if (!parities.empty())
            ignored << QStringLiteral("--parities");
        if (!ignored.isEmpty())
            c.err << QStringLiteral("bldc-config-cli: %1 %2 ignored on %3: the device server sets the line's rate and "
                                    "parity, so only addresses are searched.\n")
                         .arg(ignored.join(QStringLiteral(" and ")),
                              ignored.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"), c.bus.port);
        // Emptied so that the bus's own rate and parity, inserted below, are the only ones handed
        // to the plan.
        bauds.clear();
        parities.clear();
    }
    // The settings in use are searched even when the options name others: 9600 and 19200 asked for
    // on a 57600 bus give 57600, 9600, 19200.
    bauds.insert(bauds.begin(), c.bus.baud);
    parities.insert(parities.begin(), c.bus.parity);
    const ScanPlan plan(bauds, parities, addresses, {{c.bus.baud, c.bus.parity}, inUse});
    // Looks at the options, not at parities, which by now holds the bus's own parity too and is
    // never empty.
    const bool tellParity = !c.options.parities.empty();
    BusClient::Settings settings = c.bus;
    // Silence is an ordinary result in a scan, and a retry would lengthen the wait at every silent
    // address.
    settings.retries = 0;
    BusClient bus(c.comm, settings, &c.err);
    bus.open();
    // With standard error redirected to a file or pipe the bar stays off, so no control codes land
    // there.
    TerminalProgress progress(c.err, isatty(STDERR_FILENO));
    QtReplyTimer ticks(DriveSearch::kWaitForLineMs);
    DriveSearch search(bus.link(), ticks);
    if (c.options.timeoutMs > 0)
        search.setFixedWaitMs(c.options.timeoutMs);
    // Only the message crosses over into the AppError; the exit status inside the CliFailure is
    // dropped.
    search.hooks().setLine = [&](const ScanPlan::Line &line) {
        try {
            bus.setLine(line.baud, line.parity);
        } catch (const CliFailure &f) {
            throw AppError(f.message);
        }
    };
    search.hooks().progress = [&] {
        const size_t perLine = plan.addresses().size();
        const QString at = serverLine ? QStringLiteral("scanning addresses")
                                      : QStringLiteral("scanning at %1 baud").arg(search.current().line.baud);
        // The remainder turns a count over the whole plan into a place at the current rate: with
        // 247 addresses, 250 done shows as 3/247.
        progress.show(at, int(search.done() % perLine), int(perLine));
    };
    search.hooks().found = [&](const DriveSearch::Found &drive) {
        // The bar and the result may share a terminal, so the bar goes first; the next progress
        // call draws it again.
        progress.clear();
        const int32_t baud = drive.at.line.baud;
        const Comm::Parity parity = drive.at.line.parity;
        // A drive that refused the read is a drive all the same, of a variant not known.
        const int variant = std::max(drive.variant, 0);
        // A rate the tool did not set is no rate to tell.
        if (c.options.json) {
            const QString null = QStringLiteral("null");
            c.jsonFields = {{QStringLiteral("baud"), serverLine ? null : QString::number(baud)},
                            {QStringLiteral("parity"), serverLine ? null : jsonString(parityLetter(parity))},
                            {QStringLiteral("variant"), QString::number(variant)},
                            {QStringLiteral("edition"), jsonString(editionName(variant))}};
            printJsonObject(c, drive.at.address, ExitOk, {});
        } else {
            const QString line = serverLine ? QStringLiteral("at the device server's line settings")
                                            : QStringLiteral("at %1 baud%2").arg(baud).arg(
                                                  tellParity ? QStringLiteral(", parity %1").arg(parityLetter(parity))
                                                             : QString());
            c.out << QStringLiteral("address %1 %2: %3 (variant %4)\n")
                         .arg(drive.at.address)
                         .arg(line, editionName(variant))
                         .arg(variant);
            // Flushed for each drive, so a reader on a pipe sees it while the scan goes on.
            c.out.flush();
        }
    };
    search.start(plan, c.options.first, ScanPlan::Line{c.bus.baud, c.bus.parity});
    while (search.end() == DriveSearch::End::Running) {
        waitForEvents();
        // A closed bus brings no more replies, so the search is ended by hand or this loop might
        // never finish. The state is read again because the search may have ended during the wait.
        if (!bus.isOpen() && search.end() == DriveSearch::End::Running)
            search.fail(QStringLiteral("%1 failed: %2").arg(c.bus.port, bus.link().lostReason()));
    }
    // Drives found before the failure are already printed, yet the status is still ExitNoAnswer.
    if (search.end() == DriveSearch::End::Failed) {
        progress.clear();
        throw CliFailure{ExitNoAnswer, search.error()};
    }
    progress.clear();
    if (search.foundDrives().empty() && serverLine)
        throw CliFailure{ExitNoAnswer, QStringLiteral("No drive answered on %1 at the device server's line settings.")
                                           .arg(c.bus.port)};
    if (search.foundDrives().empty()) {
        QStringList rates;
        QString letters;
        // The plan's lines pair rates with parities, so values repeat and each is named once: 9600
        // and 19200 with two parities each make four lines, but read "9600,19200" and two letters.
        for (const ScanPlan::Line &line : plan.lines()) {
            if (!rates.contains(QString::number(line.baud)))
                rates << QString::number(line.baud);
            if (!letters.contains(parityLetter(line.parity)))
                letters += parityLetter(line.parity);
        }
        throw CliFailure{ExitNoAnswer, QStringLiteral("No drive answered on %1 at %2 baud (parity %3).")
                                           .arg(c.bus.port, rates.join(QLatin1Char(',')), letters)};
    }
    return ExitOk;
}
