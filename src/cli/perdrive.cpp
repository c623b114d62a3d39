/*
 * Runs a command's body over its drives and turns the outcome into text, JSON lines, a table and
 * an exit status. forEachDrive() sets up the progress display, then runs a single bus on the
 * calling thread through runDrivesOfBus() or hands several to runBusesInParallel(), which calls
 * the same function on each thread. Bodies leave their JSON values in the context's jsonFields,
 * and printJsonObject() writes and empties them. The results come back as a list, from which the
 * highest status and the table are made.
 */
#include "perdrive.h"

#include "interrupt.h"
#include "multibus.h"
#include "progressbar.h"
#include "quantitytext.h"

#include <algorithm>
#include <unistd.h>

QString driveLabel(const CliContext &c, uint8_t address)
{
    return c.severalBuses ? QStringLiteral("address %1 on %2").arg(address).arg(c.bus.port)
                          : QStringLiteral("address %1").arg(address);
}

QString drivePrefix(const CliContext &c, uint8_t address)
{
    return c.addresses.size() > 1 || c.severalBuses ? driveLabel(c, address) + QStringLiteral(": ") : QString();
}

QString resultText(const CliContext &c, int status)
{
    const QString &cmd = c.options.command;
    switch (status) {
    case ExitOk:
        return QStringLiteral("ok");
    case ExitRefused:
        // Status 1 means a comparison found a difference for these two, a refusal elsewhere.
        return cmd == QLatin1String("diff") || (cmd == QLatin1String("load") && c.options.verify)
            ? QStringLiteral("differs")
            : QStringLiteral("refused");
    case ExitUsage:
        return QStringLiteral("usage error");
    case ExitNoAnswer:
        return QStringLiteral("no answer");
    case ExitInterrupted:
        return QStringLiteral("stopped");
    // Every status not listed above, ExitFile among them, ends up here.
    default:
        return QStringLiteral("file error");
    }
}

int forEachDrive(CliContext &c, const DriveBody &body)
{
    return forEachDrive(c, nullptr, body);
}

QString jsonString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar ch : text) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\\'))
            out += QLatin1Char('\\') + ch;
        else if (ch.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out + QLatin1Char('"');
}

// Written as text, not through QJsonValue, which would drop the trailing
// zeros of 24.00.
static QString jsonValue(const Parameter &p, uint16_t word)
{
    const QString number = quantityNumber(p, word);
    // Quoted because a bit pattern's text is not meant as a JSON number.
    return isBitPattern(p) ? jsonString(number) : number;
}

// The values as one JSON object, by name.
QString jsonParameters(const RegisterBlock &block, const std::vector<const Parameter *> &params)
{
    QString out = QStringLiteral("{");
    for (size_t i = 0; i < params.size(); ++i) {
        const Parameter &p = *params[i];
        out += (i ? QStringLiteral(", ") : QString()) + jsonString(QLatin1String(p.name)) + QStringLiteral(": ")
            + jsonValue(p, block[size_t(p.word)]);
    }
    return out + QLatin1Char('}');
}

void printJsonObject(CliContext &c, uint8_t address, int status, const QString &error)
{
    c.out << "{\"address\": " << address << ", \"port\": " << jsonString(c.bus.port)
          << ", \"ok\": " << (status == ExitOk ? "true" : "false") << ", \"status\": " << status
          << ", \"error\": " << (status == ExitOk ? QStringLiteral("null") : jsonString(error));
    // Keys are quoted here but values go out as they are, so whoever fills jsonFields must store
    // finished JSON text.
    for (const auto &[key, value] : c.jsonFields)
        c.out << ", " << jsonString(key) << ": " << value;
    c.out << "}\n";
    c.out.flush();
    // Emptied so that the next object does not repeat this one's fields.
    c.jsonFields.clear();
}

void runDrivesOfBus(CliContext &c, const BusCheck &first, const DriveBody &body, std::vector<DriveResult> &results)
{
    const bool json = c.options.json;
    const bool several = c.addresses.size() > 1 || c.severalBuses;
    BusClient bus(c.comm, c.bus, &c.err);
    try {
        bus.open();
    } catch (const CliFailure &f) {
        // A lone drive's failure is left to the caller; otherwise each address gets a result with
        // the same status, so the table has no gaps.
        if (!json && !several)
            throw;
        // Every drive is an object, even when the port does not open.
        c.err << "bldc-config-cli: " << f.message << '\n';
        for (uint8_t address : c.addresses) {
            if (json)
                printJsonObject(c, address, f.status, f.message);
            results.push_back({c.bus.port, address, f.status, true});
        }
        return;
    }
    // A failure of the check is not caught here: it leaves the function before any body has run.
    if (first)
        first(c, bus);
    for (uint8_t address : c.addresses) {
        // Once stopped, a drive not yet started is not touched at all.
        if (InterruptGuard::interrupted()) {
            if (json)
                printJsonObject(c, address, ExitInterrupted, QStringLiteral("Not started: stopped by Ctrl+C."));
            results.push_back({c.bus.port, address, ExitInterrupted, false});
            // Set by runBusesInParallel() to print the thread's buffered output, and empty for a
            // single bus.
            if (c.afterDrive)
                c.afterDrive();
            continue;
        }
        bus.setAddress(address);
        c.jsonFields.clear();
        int status = ExitOk;
        QString error;
        try {
            status = body(c, bus, address);
        } catch (const CliFailure &f) {
            // The bar is removed first, so the message does not land on its line.
            c.progress->clear();
            // With JSON even a lone drive's failure is kept, because its object must still be
            // printed.
            if (!several && !json)
                throw;
            c.err << "bldc-config-cli: " << f.message << '\n';
            status = f.status;
            error = f.message;
        }
        c.progress->clear();
        // A body may also return a failing status without throwing; the result's word then serves
        // as the error text. For ExitOk printJsonObject() writes null whatever is passed.
        if (json)
            printJsonObject(c, address, status, error.isEmpty() ? resultText(c, status) : error);
        results.push_back({c.bus.port, address, status, true});
        if (c.afterDrive)
            c.afterDrive();
    }
}

namespace {

void printTable(CliContext &c, const std::vector<DriveResult> &results)
{
    // JSON output stays one object per line; the table then goes to standard error.
    QTextStream &table = c.options.json ? c.err : c.out;
    const auto text = [&](const DriveResult &r) {
        return r.started ? resultText(c, r.status) : QStringLiteral("not started");
    };
    if (c.buses.size() < 2) {
        table << "address  result\n";
        for (const DriveResult &r : results)
            table << QStringLiteral("%1  %2\n").arg(r.address, 7).arg(text(r));
        return;
    }
    // Starts at the length of the heading "port" and grows to the longest port name: /dev/ttyUSB0
    // makes it 12.
    int width = 4;
    for (const DriveResult &r : results)
        width = std::max(width, int(r.port.size()));
    table << QStringLiteral("%1  address  result\n").arg(QStringLiteral("port"), -width);
    for (const DriveResult &r : results)
        table << QStringLiteral("%1  %2  %3\n").arg(r.port, -width).arg(r.address, 7).arg(text(r));
}

} // namespace

int forEachDrive(CliContext &c, const BusCheck &first, const DriveBody &body)
{
    // Only a download is long enough to want a bar.
    const bool bar = c.options.command == QLatin1String("load") && !c.options.dryRun && isatty(STDERR_FILENO);
    TerminalProgress progress(c.err, bar);
    c.progress = &progress;
    // Clears the pointer on a throw as well, since progress is a local the context outlives.
    // Declared after progress, it is destroyed first, while the display still exists.
    struct Unset {
        CliContext &c;
        ~Unset()
        {
            c.progress->clear();
            c.progress = nullptr;
        }
    } unset{c};

    std::vector<DriveResult> results;
    if (c.buses.size() > 1)
        results = runBusesInParallel(c, first, body);
    else
        runDrivesOfBus(c, first, body, results);
    int worst = ExitOk;
    QStringList untouched;
    for (const DriveResult &r : results) {
        // One silent drive among many thus decides the exit status, unless another has a higher
        // one.
        worst = std::max(worst, r.status);
        if (!r.started)
            untouched << QStringLiteral("address %1 on %2").arg(r.address).arg(r.port);
    }
    if (!untouched.isEmpty())
        c.err << "bldc-config-cli: Stopped by Ctrl+C; not started, so left as they were: " << untouched.join(", ")
              << ".\n";
    if (c.addresses.size() > 1 || c.buses.size() > 1)
        printTable(c, results);
    return worst;
}
