// read, get, set: parameters by name, in their units.
#include "apperror.h"
#include "clicontext.h"
#include "interrupt.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "perdrive.h"
#include "quantitytext.h"
#include "valuecheck.h"

#include <QLocale>

namespace {

const QLocale kOut = QLocale::c(); // scripts read '.' whatever the locale

// Called before forEachDrive() by get and set, so a misspelt name ends the command before a port
// is opened.
const Parameter &namedOrUsage(const QString &name)
{
    const Parameter *p = findParameter(name);
    if (!p)
        throw CliFailure{ExitUsage, QStringLiteral("No parameter is named '%1'; 'bldc-config-cli read' lists them.")
                                        .arg(name)};
    return *p;
}

} // namespace

// Reads the whole block of each drive once and prints it in one of three forms: raw words, a JSON
// field, or one line per parameter.
int runRead(CliContext &c)
{
    std::vector<const Parameter *> all;
    for (const Parameter &p : kParameters)
        all.push_back(&p);
    // The inner c hides the outer one on purpose of output: with several buses this body runs on
    // several threads at once, and each must write to its own context. The captured list is only
    // read.
    return forEachDrive(c, [&](CliContext &c, BusClient &bus, uint8_t address) {
        const QString prefix = drivePrefix(c, address);
        const RegisterBlock block = bus.readAll();
        if (c.options.raw) {
            for (int k = 0; k < kImageWords; ++k)
                c.out << prefix << registerHex(registerOf(k)) << ' ' << block[size_t(k)] << '\n';
        } else if (c.options.json) {
            // Only stored here; runDrivesOfBus() prints the object once the body has returned.
            c.jsonFields.push_back({QStringLiteral("parameters"), jsonParameters(block, all)});
        } else {
            for (const Parameter &p : kParameters) {
                const uint16_t bits = p.bitsOf(block[size_t(p.word)]);
                // The negative width pads the name on the right to 18 characters, so the values
                // line up.
                QString line = QStringLiteral("%1 %2").arg(QLatin1String(p.name), -18)
                                   .arg(quantityText(p, block[size_t(p.word)], kOut));
                // Bits past the last choice have no name in the table, so only the value is
                // printed and choices is not indexed beyond its end.
                if (bits < p.choiceCount)
                    line += QStringLiteral(" (%1)").arg(QLatin1String(p.choices[bits]));
                c.out << prefix << line << '\n';
            }
        }
        return int(ExitOk);
    });
}

// Prints bare values in the order the names were given, without the names. All names are resolved
// first, so one wrong name means that nothing is printed.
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

namespace {

// One NAME=VALUE pair. The text is kept rather than a number because it is checked again against
// each drive's own bounds.
struct Assignment {
    const Parameter *parameter;
    QString text;
};

// A number in the user's locale may carry its decimal comma; the checks
// and every message use '.'.
QString withPoint(const QString &text)
{
    // In a locale with a decimal comma, 1,5 becomes 1.5; a text already written with a point is
    // unchanged.
    const QString point = QLocale().decimalPoint();
    return point == QLatin1String(".") ? text : QString(text).replace(point, QStringLiteral("."));
}

// The bits each assignment writes to a drive whose words bound it, or the
// refusal of every value that does not fit. Between two steps of the
// register a value is refused unless nearest takes the nearer one.
std::vector<uint16_t> checkedAssignments(const std::vector<Assignment> &assignments, const RegisterBlock &held,
                                         bool nearest, const QString &prefix, QStringList *notes)
{
    // Returned only when nothing was refused, so bits[i] then belongs to assignments[i]; runSet()
    // relies on that when it merges them.
    std::vector<uint16_t> bits;
    QStringList refusals;
    const DriveBounds bounds = DriveBounds::ofWords(held);
    for (const Assignment &a : assignments) {
        const ValueVerdict v = checkValue(*a.parameter, a.text, kOut, bounds, Steps::Exact);
        // Checked with Steps::Exact even when nearest is set, so that a rounded value is still
        // recognised as such and gets its note.
        if (v.accepted() || (nearest && v.kind == ValueVerdict::BetweenSteps)) {
            bits.push_back(v.bits);
            // The check before any write passes no list, so a rounding is noted once, by the
            // drive's body.
            if (!v.accepted() && notes) {
                const Parameter &p = *a.parameter;
                const QString note = QStringLiteral("%1%2 %3 written as %4")
                                         .arg(prefix, QLatin1String(p.name), v.shown, exactValueText(p, v.bits));
                const QString limit = speedLimitNote(p, v.bits, bounds);
                notes->append(limit.isEmpty() ? note : note + QStringLiteral("; ") + limit);
            }
        } else {
            refusals.append(prefix + v.reason + QLatin1Char('.'));
        }
    }
    if (!refusals.isEmpty())
        throw CliFailure{ExitUsage, refusals.join(QLatin1Char('\n'))};
    return bits;
}

} // namespace

// Works in three passes: the text of every pair, then the values against every drive that answers,
// and only then drive by drive the writes and a read back.
int runSet(CliContext &c)
{
    std::vector<Assignment> assignments;
    if (c.options.args.isEmpty())
        throw CliFailure{ExitUsage, QStringLiteral("set needs NAME=VALUE pairs.")};
    // A name or a number that is none fails before the drive is asked.
    for (const QString &arg : c.options.args) {
        const int eq = arg.indexOf(QLatin1Char('='));
        // Catches both a missing sign (-1) and an empty name (0). The split is at the first sign,
        // so a later one stays in the value.
        if (eq <= 0)
            throw CliFailure{ExitUsage, QStringLiteral("'%1' is not NAME=VALUE.").arg(arg)};
        const Parameter &p = namedOrUsage(arg.left(eq));
        const Assignment a{&p, withPoint(arg.mid(eq + 1))};
        try {
            // No drive has been read yet, so the bounds are the default ones and only a text that
            // is no number is refused; the range is judged later with the drive's words.
            const ValueVerdict v = checkValue(p, a.text, kOut, DriveBounds(), Steps::Exact);
            if (v.kind == ValueVerdict::NoNumber)
                throw CliFailure{ExitUsage, v.reason + QLatin1Char('.')};
        } catch (const AppError &e) {
            throw CliFailure{ExitUsage, e.message()};
        }
        assignments.push_back(a);
    }
    // Every drive must take every value, judged by its own variant and
    // velocity limit, before anything is sent to any of them.
    const auto check = [&](CliContext &c, BusClient &bus) {
        // Collected over all addresses, so one run tells every refusal instead of stopping at the
        // first drive.
        QStringList refusals;
        for (uint8_t address : c.addresses) {
            bus.setAddress(address);
            RegisterBlock held;
            try {
                held = bus.readAll();
            } catch (const CliFailure &) {
                continue; // its own body tells that it is silent
            }
            try {
                checkedAssignments(assignments, held, c.options.nearest, drivePrefix(c, address), nullptr);
            } catch (const CliFailure &f) {
                refusals.append(f.message);
            }
        }
        if (!refusals.isEmpty())
            throw CliFailure{ExitUsage, refusals.join(QLatin1Char('\n'))};
    };
    // Must live through the whole forEachDrive() call: Ctrl+C is asked for between two writes
    // below and between two drives in runDrivesOfBus().
    const InterruptGuard ctrlC;
    return forEachDrive(c, check, [&](CliContext &c, BusClient &bus, uint8_t address) {
        const QString prefix = drivePrefix(c, address);
        // Read anew, since the check keeps none of its blocks and skips a silent drive.
        const RegisterBlock held = bus.readAll();
        QStringList notes;
        const std::vector<uint16_t> bits = checkedAssignments(assignments, held, c.options.nearest, prefix, &notes);
        RegisterBlock wanted = held;
        for (size_t i = 0; i < assignments.size(); ++i) {
            const Parameter &p = *assignments[i].parameter;
            // Merges into the wanted word, not the held one, so two parameters sharing a word both
            // take effect and its other bits stay. A name given twice ends with its last value.
            wanted[size_t(p.word)] = p.withBits(wanted[size_t(p.word)], bits[i]);
        }
        // Only words that differ are sent, in word order; asking for what the drive already holds
        // writes nothing.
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
        // Stored before the comparison below can throw, so the JSON object of a refused drive
        // still shows what it holds.
        if (c.options.json) {
            std::vector<const Parameter *> asked;
            for (const Assignment &a : assignments)
                asked.push_back(a.parameter);
            c.jsonFields.push_back({QStringLiteral("parameters"), jsonParameters(now, asked)});
        }
        QStringList refusals;
        for (size_t i = 0; i < assignments.size(); ++i) {
            const Parameter &p = *assignments[i].parameter;
            // Compared with the merged word rather than bits[i], so for a name given twice only
            // the last value has to be held.
            if (p.bitsOf(now[size_t(p.word)]) != p.bitsOf(wanted[size_t(p.word)])) {
                refusals << QStringLiteral("The drive at %1 holds %2 = %3, not %4 as asked.")
                                .arg(bus.where(), QLatin1String(p.name), exactValueText(p, p.bitsOf(now[size_t(p.word)])),
                                     exactValueText(p, bits[i]));
            }
        }
        if (!refusals.isEmpty())
            throw CliFailure{ExitRefused, refusals.join(QLatin1Char(' '))};
        if (!c.options.json) {
            for (const QString &note : notes)
                c.out << note << '\n';
        }
        return int(ExitOk);
    });
}
