// read, get, set: parameters by name, in their units.
#include "apperror.h"
#include "clicontext.h"
#include "editing.h"
#include "interrupt.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "perdrive.h"
#include "quantitytext.h"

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

} // namespace

int runRead(CliContext &c)
{
    std::vector<const Parameter *> all;
    for (const Parameter &p : kParameters)
        all.push_back(&p);
    return forEachDrive(c, [&](CliContext &c, BusClient &bus, uint8_t address) {
        const QString prefix = drivePrefix(c, address);
        const RegisterBlock block = bus.readAll();
        if (c.options.raw) {
            for (int k = 0; k < kImageWords; ++k)
                c.out << prefix << registerHex(registerOf(k)) << ' ' << block[size_t(k)] << '\n';
        } else if (c.options.json) {
            c.jsonFields.push_back({QStringLiteral("parameters"), jsonParameters(block, all)});
        } else {
            for (const Parameter &p : kParameters) {
                const uint16_t bits = p.bitsOf(block[size_t(p.word)]);
                QString line = QStringLiteral("%1 %2").arg(QLatin1String(p.name), -18)
                                   .arg(quantityText(p, block[size_t(p.word)], kOut));
                if (bits < p.choiceCount)
                    line += QStringLiteral(" (%1)").arg(QLatin1String(p.choices[bits]));
                c.out << prefix << line << '\n';
            }
        }
        return int(ExitOk);
    });
}

int runGet(CliContext &c)
{
    if (c.options.args.isEmpty())
        throw CliFailure{ExitUsage, QStringLiteral("get needs the names of the parameters to print.")};
    std::vector<const Parameter *> params;
    for (const QString &name : c.options.args)
        params.push_back(&namedOrUsage(name));
    return forEachDrive(c, [&](CliContext &c, BusClient &bus, uint8_t address) {
        const RegisterBlock block = bus.readAll();
        if (c.options.json) {
            c.jsonFields.push_back({QStringLiteral("parameters"), jsonParameters(block, params)});
            return int(ExitOk);
        }
        for (const Parameter *p : params)
            c.out << drivePrefix(c, address) << quantityText(*p, block[size_t(p->word)], kOut) << '\n';
        return int(ExitOk);
    });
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
    const InterruptGuard ctrlC;
    return forEachDrive(c, [&](CliContext &c, BusClient &bus, uint8_t address) {
        const QString prefix = drivePrefix(c, address);
        const RegisterBlock held = bus.readAll();
        const int variant = held[DriveVariant] >> 8;
        RegisterBlock wanted = held;
        for (const Assignment &a : assignments) {
            uint16_t bits = a.bits;
            const int ceiling = a.parameter->word == CurrentLimit ? currentCeiling(variant) : 0;
            if (ceiling > 0 && bits > ceiling) {
                bits = uint16_t(ceiling);
                c.err << prefix << "CurrentLimit cut to " << quantityText(*a.parameter, bits, kOut)
                      << ", the most this drive takes.\n";
            }
            wanted[size_t(a.parameter->word)] = a.parameter->withBits(wanted[size_t(a.parameter->word)], bits);
        }
        std::vector<int> changed;
        for (int k = 0; k < kImageWords; ++k) {
            if (wanted[size_t(k)] != held[size_t(k)])
                changed.push_back(k);
        }
        for (size_t i = 0; i < changed.size(); ++i) {
            if (InterruptGuard::interrupted())
                throw stoppedByCtrlC(bus.where(), i ? changed[i - 1] : -1, int(i), int(changed.size()));
            bus.write(changed[i], wanted[size_t(changed[i])]);
        }
        const RegisterBlock now = bus.readAll();
        if (c.options.json) {
            std::vector<const Parameter *> asked;
            for (const Assignment &a : assignments)
                asked.push_back(a.parameter);
            c.jsonFields.push_back({QStringLiteral("parameters"), jsonParameters(now, asked)});
        }
        QStringList refusals;
        for (const Assignment &a : assignments) {
            const Parameter &p = *a.parameter;
            if (p.bitsOf(now[size_t(p.word)]) != p.bitsOf(wanted[size_t(p.word)])) {
                refusals << QStringLiteral("The drive at %1 holds %2 = %3, not %4 as asked.")
                                .arg(bus.where(), QLatin1String(p.name), quantityText(p, now[size_t(p.word)], kOut),
                                     quantityText(p, wanted[size_t(p.word)], kOut));
            }
        }
        if (!refusals.isEmpty())
            throw CliFailure{ExitRefused, refusals.join(QLatin1Char(' '))};
        return int(ExitOk);
    });
}
