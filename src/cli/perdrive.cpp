#include "perdrive.h"

#include <QLocale>
#include <algorithm>

QString drivePrefix(const CliContext &c, uint8_t address)
{
    return c.addresses.size() > 1 ? QStringLiteral("address %1: ").arg(address) : QString();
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
    default:
        return QStringLiteral("file error");
    }
}

int forEachDrive(CliContext &c, const std::function<int(BusClient &, uint8_t)> &body)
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

// A JSON value: numbers as the window shows them, bit patterns as text.
static QString jsonValue(const Parameter &p, uint16_t word)
{
    const QString text = parameterText(p, word, QLocale::c());
    return p.scale == Scale::Bits ? QLatin1Char('"') + text + QLatin1Char('"') : text;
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
    for (const auto &[key, value] : c.jsonFields)
        c.out << ", " << jsonString(key) << ": " << value;
    c.out << "}\n";
    c.out.flush();
    c.jsonFields.clear();
}

int forEachDrive(CliContext &c, const std::function<void(BusClient &)> &first,
                 const std::function<int(BusClient &, uint8_t)> &body)
{
    const bool json = c.options.json;
    BusClient bus(c.comm, c.bus);
    try {
        bus.open();
    } catch (const CliFailure &f) {
        if (!json)
            throw;
        // Every drive is an object, even when the port does not open.
        c.err << "bldc-config-cli: " << f.message << '\n';
        for (uint8_t address : c.addresses)
            printJsonObject(c, address, f.status, f.message);
        return f.status;
    }
    if (first)
        first(bus);
    const bool several = c.addresses.size() > 1;
    struct Result {
        uint8_t address;
        int status;
    };
    std::vector<Result> results;
    for (uint8_t address : c.addresses) {
        bus.setAddress(address);
        c.jsonFields.clear();
        int status = ExitOk;
        QString error;
        try {
            status = body(bus, address);
        } catch (const CliFailure &f) {
            if (!several && !json)
                throw;
            c.err << "bldc-config-cli: " << f.message << '\n';
            status = f.status;
            error = f.message;
        }
        if (json)
            printJsonObject(c, address, status, error.isEmpty() ? resultText(c, status) : error);
        results.push_back({address, status});
    }
    int worst = ExitOk;
    for (const Result &r : results)
        worst = std::max(worst, r.status);
    if (!several)
        return worst;
    // JSON output stays one object per line; the table then goes to standard error.
    QTextStream &table = json ? c.err : c.out;
    table << "address  result\n";
    for (const Result &r : results)
        table << QStringLiteral("%1  %2\n").arg(r.address, 7).arg(resultText(c, r.status));
    return worst;
}
