// read, get, set: parameters by name, in their units.
#include "apperror.h"
#include "clicontext.h"
#include "editing.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "perdrive.h"

#include <QLocale>

namespace {

const QLocale kOut = QLocale::c(); // scripts read '.' whatever the locale

const Parameter &namedOrUsage(const QString &name)
{
    const Parameter *p = findParameter(name);
    if (!p)
        throw CliFailure{ExitUsage, QStringLiteral("No parameter is named '%1'; 'bldc-config-cli read' lists them.")
                                        .arg(name)};
    return *p;
}

QString unitSuffix(const Parameter &p)
{
    return *p.unit ? QStringLiteral(" ") + QLatin1String(p.unit) : QString();
}

// A JSON value: numbers as the window shows them, bit patterns as text.
QString jsonValue(const Parameter &p, uint16_t word)
{
    const QString text = parameterText(p, word, kOut);
    return p.scale == Scale::Bits ? QLatin1Char('"') + text + QLatin1Char('"') : text;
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

void printJson(CliContext &c, const RegisterBlock &block, const std::vector<const Parameter *> &params)
{
    c.out << "{\"port\": " << jsonString(c.bus.port) << ", \"address\": " << c.addresses.front()
          << ", \"parameters\": {";
    for (size_t i = 0; i < params.size(); ++i) {
        const Parameter &p = *params[i];
        c.out << (i ? ", " : "") << jsonString(QLatin1String(p.name)) << ": "
              << jsonValue(p, block[size_t(p.word)]);
    }
    c.out << "}}\n";
}

} // namespace

int runRead(CliContext &c)
{
    BusClient bus(c.comm, c.bus);
    bus.open();
    bus.setAddress(c.addresses.front());
    const RegisterBlock block = bus.readAll();
    if (c.options.raw) {
        for (int k = 0; k < kImageWords; ++k)
            c.out << registerHex(registerOf(k)) << ' ' << block[size_t(k)] << '\n';
        return ExitOk;
    }
    std::vector<const Parameter *> all;
    for (const Parameter &p : kParameters)
        all.push_back(&p);
    if (c.options.json) {
        printJson(c, block, all);
        return ExitOk;
    }
    for (const Parameter &p : kParameters) {
        const uint16_t bits = p.bitsOf(block[size_t(p.word)]);
        QString line = QStringLiteral("%1 %2%3").arg(QLatin1String(p.name), -18)
                           .arg(parameterText(p, block[size_t(p.word)], kOut), unitSuffix(p));
        if (bits < p.choiceCount)
            line += QStringLiteral(" (%1)").arg(QLatin1String(p.choices[bits]));
        c.out << line << '\n';
    }
    return ExitOk;
}

int runGet(CliContext &c)
{
    if (c.options.args.isEmpty())
        throw CliFailure{ExitUsage, QStringLiteral("get needs the names of the parameters to print.")};
    std::vector<const Parameter *> params;
    for (const QString &name : c.options.args)
        params.push_back(&namedOrUsage(name));
    BusClient bus(c.comm, c.bus);
    bus.open();
    bus.setAddress(c.addresses.front());
    const RegisterBlock block = bus.readAll();
    if (c.options.json) {
        printJson(c, block, params);
        return ExitOk;
    }
    for (const Parameter *p : params)
        c.out << parameterText(*p, block[size_t(p->word)], kOut) << '\n';
    return ExitOk;
}

int runSet(CliContext &c)
{
    struct Assignment {
        const Parameter *parameter;
        uint16_t bits;
    };
    std::vector<Assignment> assignments;
    if (c.options.args.isEmpty())
        throw CliFailure{ExitUsage, QStringLiteral("set needs NAME=VALUE pairs.")};
    // Every value is checked before anything is sent.
    for (const QString &arg : c.options.args) {
        const int eq = arg.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw CliFailure{ExitUsage, QStringLiteral("'%1' is not NAME=VALUE.").arg(arg)};
        const Parameter &p = namedOrUsage(arg.left(eq));
        try {
            assignments.push_back({&p, parameterBits(p, arg.mid(eq + 1), QLocale())});
        } catch (const AppError &e) {
            throw CliFailure{ExitUsage, e.message()};
        }
    }
    return forEachDrive(c, [&](BusClient &bus, uint8_t address) {
        const QString prefix = drivePrefix(c, address);
        const RegisterBlock held = bus.readAll();
        const int variant = held[DriveVariant] >> 8;
        RegisterBlock wanted = held;
        for (const Assignment &a : assignments) {
            uint16_t bits = a.bits;
            const int ceiling = a.parameter->word == CurrentLimit ? currentCeiling(variant) : 0;
            if (ceiling > 0 && bits > ceiling) {
                bits = uint16_t(ceiling);
                c.err << prefix << "CurrentLimit cut to " << parameterText(*a.parameter, bits, kOut)
                      << " A, the most this drive takes.\n";
            }
            wanted[size_t(a.parameter->word)] = a.parameter->withBits(wanted[size_t(a.parameter->word)], bits);
        }
        for (int k = 0; k < kImageWords; ++k) {
            if (wanted[size_t(k)] != held[size_t(k)])
                bus.write(k, wanted[size_t(k)]);
        }
        const RegisterBlock now = bus.readAll();
        int status = ExitOk;
        for (const Assignment &a : assignments) {
            const Parameter &p = *a.parameter;
            if (p.bitsOf(now[size_t(p.word)]) != p.bitsOf(wanted[size_t(p.word)])) {
                c.err << "bldc-config-cli: The drive at " << bus.where() << " holds " << p.name << " = "
                      << parameterText(p, now[size_t(p.word)], kOut) << unitSuffix(p) << ", not "
                      << parameterText(p, wanted[size_t(p.word)], kOut) << unitSuffix(p) << " as asked.\n";
                status = ExitRefused;
            }
        }
        return status;
    });
}
