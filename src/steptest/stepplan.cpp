/*
 * Judges and describes a step test before it runs, from the settings asked for and the registers
 * as read. makeStepPlan() joins the two into a StepPlan, and the plan's methods are queries that
 * change nothing: refusals() says why it may not start, writes() lists the registers it will
 * touch, and text() puts the plan in words through writes() and rampLines(). StepTest asks the
 * same small queries, such as switchesInput(), enables() and zeroedRamps(), to build its steps and
 * its restore, so the text and the test agree only as long as both go through them.
 */
#include "stepplan.h"

#include "parameterimage.h"
#include "parametertable.h"
#include "stepfiguretext.h"
#include "units.h"

#include <algorithm>
#include <cmath>

namespace {

// "12.5 s" for a register in tenths of a second.
QString tenthsText(uint16_t tenths, const QLocale &locale = QLocale::c())
{
    return QStringLiteral("%1 s").arg(shortDecimalText(tenths, 10, locale));
}

} // namespace

QString rpmText(int rpm)
{
    return QStringLiteral("%1 RPM").arg(rpm);
}

QString inputModeText(uint16_t mode)
{
    const Parameter &p = parameterNamed("InputSelect");
    // The bound keeps an unknown mode read from the drive from indexing past the choices; such a
    // mode shows as its bare number. simplified() turns runs of blanks in a name into one.
    if (mode < p.choiceCount)
        return QStringLiteral("%1 (%2)").arg(mode).arg(QString::fromLatin1(p.choices[mode]).simplified());
    return QString::number(mode);
}

StepPlan makeStepPlan(const StepSettings &settings, const QString &port, uint8_t address,
                      const std::vector<uint16_t> &words)
{
    StepPlan plan;
    plan.settings = settings;
    plan.port = port;
    plan.address = address;
    // At most kPlanReadCount words are copied, and no more than were given, so a shorter answer
    // leaves the tail of found at its initial value.
    std::copy_n(words.begin(), std::min<size_t>(words.size(), kPlanReadCount), plan.found.begin());
    return plan;
}

GainSet StepPlan::foundGains() const
{
    return {word(Vp), word(Vi)};
}

bool StepPlan::switchesInput() const
{
    return word(InputSelect) != kInternalSettingMode;
}

bool StepPlan::enables() const
{
    return (word(WarningStates) & kSoftDisableBit) != 0;
}

int StepPlan::limitRpm() const
{
    // The register counts hundredths of a turn per second, hence × 60 / 100: 1001 gives 60060 /
    // 100 = 600 RPM.
    return int(int64_t(word(VelocityLimit)) * 60 / 100);
}

double StepPlan::foundRampMs(int fromRpm, int toRpm) const
{
    const uint16_t limit = word(VelocityLimit);
    // Equal speeds fall to DecTime, which makes no difference, as the change is then 0.
    const uint16_t tenths = word(toRpm > fromRpm ? RiseTime : DecTime);
    // A time of 0 is a drive without a ramp that way; a limit of 0 would divide by zero below.
    if (limit == 0 || tenths == 0)
        return 0;
    // In RPM, not converted: a speed the plan refuses would wrap.
    const double change = std::abs(double(toRpm) - double(fromRpm)) * 100.0 / 60.0;
    // The change is in register units, and its share of the limit is its share of the time. From 0
    // to 1000 RPM is 1666.7 units; with a limit of 5000 and a RiseTime of 31 that is a third of
    // 3.1 s, 1033 ms.
    return change / limit * tenths * 100.0;
}

double StepPlan::rampMs(int fromRpm, int toRpm) const
{
    return settings.removeRamps ? 0 : foundRampMs(fromRpm, toRpm);
}

bool StepPlan::hasRamps() const
{
    return word(RiseTime) != 0 || word(DecTime) != 0;
}

std::vector<int> StepPlan::zeroedRamps() const
{
    std::vector<int> out;
    // A ramp found at 0 is left out: it needs neither the write nor a restore.
    if (settings.removeRamps)
        for (int k : {RiseTime, DecTime})
            if (word(k) != 0)
                out.push_back(k);
    return out;
}

QStringList StepPlan::refusals() const
{
    // Collects the reasons that apply instead of ending at the first, so the user sees them
    // together. StepTest::start() goes ahead only on an empty list.
    QStringList out;
    if (address == 0)
        out << QStringLiteral("A step test goes to one drive: address 0 would reach every drive on the bus.");
    const uint16_t faults = word(WarningStates) & kFaultBits;
    if (faults) {
        // Only one-bit flags at shifts 0 to 5 are looked up, the span of kFaultBits; faults 0x0011
        // gives the names at shifts 0 and 4.
        QStringList names;
        for (const Parameter &p : kParameters)
            if (p.word == WarningStates && p.mask == 1 && p.shift < 6 && (faults >> p.shift & 1))
                names << QLatin1String(p.name);
        out << QStringLiteral("The drive reports %1: clear the cause first.").arg(names.join(QStringLiteral(", ")));
    }
    const StepSettings &s = settings;
    // Compared in RPM before any conversion: a speed beyond the register's
    // range would wrap to a small one.
    for (const auto &[name, rpm] : {std::pair{"start", s.startRpm}, std::pair{"target", s.targetRpm}}) {
        if (rpm < 0)
            out << QStringLiteral("The %1 speed must not be negative.").arg(QLatin1String(name));
        else if (rpm > limitRpm())
            out << QStringLiteral("The %1 speed %2 is above the drive's VelocityLimit, %3.")
                       .arg(QLatin1String(name), rpmText(rpm), rpmText(limitRpm()));
    }
    if (s.startRpm == s.targetRpm)
        out << QStringLiteral("The start and target speeds are the same: there is no step to measure.");
    if (s.holdMs < StepSettings::kMinHoldMs || s.holdMs > StepSettings::kMaxHoldMs)
        out << QStringLiteral("The hold time must be %1 to %2 s.")
                   .arg(StepSettings::kMinHoldMs / 1000.0)
                   .arg(StepSettings::kMaxHoldMs / 1000);
    return out;
}

std::vector<PlannedWrite> StepPlan::writes() const
{
    // The rows follow the order in which StepTest::start() sends the writes; beginRestore() puts
    // them back in an order of its own.
    const StepSettings &s = settings;
    std::vector<PlannedWrite> out;
    out.push_back({InternalSpeed, QStringLiteral("%1, %2, %1").arg(rpmText(s.startRpm), rpmText(s.targetRpm)),
                   rpmText(SpeedToRpm(word(InternalSpeed)))});
    if (switchesInput())
        out.push_back({InputSelect, inputModeText(kInternalSettingMode), inputModeText(word(InputSelect))});
    // One WarningStates row at most: a drive found soft-disabled is disabled again at every end,
    // one found enabled only at an early end, and only if asked.
    if (enables())
        out.push_back({WarningStates, QStringLiteral("0 (soft enable)"), QStringLiteral("64 (soft disable)")});
    else if (s.softDisableWhenStopped)
        out.push_back({WarningStates, QStringLiteral("unchanged"),
                       QStringLiteral("64 (soft disable) if the test ends before it completes")});
    for (int k : zeroedRamps())
        out.push_back({k, QStringLiteral("0 s from when the motor turns at the start speed"), tenthsText(word(k))});
    if (s.secondGains) {
        out.push_back({Vp, QStringLiteral("%1 for the second run").arg(s.secondGains->vp), QString::number(word(Vp))});
        out.push_back({Vi, QStringLiteral("%1 for the second run").arg(s.secondGains->vi), QString::number(word(Vi))});
    }
    return out;
}

QStringList StepPlan::rampLines(const QLocale &locale) const
{
    const StepSettings &s = settings;
    if (!hasRamps())
        return {QStringLiteral("The drive has no ramps (RiseTime and DecTime 0 s): each set-point is a step.")};
    QStringList lines;
    lines << QStringLiteral("The drive ramps its set-point: RiseTime %1 and DecTime %2, each for a change of the "
                            "whole VelocityLimit, %3. A ramp may be there to protect the machine.")
                 .arg(tenthsText(word(RiseTime), locale), tenthsText(word(DecTime), locale), rpmText(limitRpm()));
    if (s.removeRamps) {
        lines << QStringLiteral("Ramps removed for this test: set to 0 once the motor turns at the start speed, "
                                "and at every end restored first, before the start speed is written back.");
        return lines;
    }
    const double up = foundRampMs(s.startRpm, s.targetRpm);
    const double down = foundRampMs(s.targetRpm, s.startRpm);
    lines << QStringLiteral("They stay: the step to %1 ramps over %2 and the step back over %3; the figures are "
                            "measured from the end of each ramp.")
                 .arg(rpmText(s.targetRpm), durationText(up, locale), durationText(down, locale));
    // The hold counts from the write, ramp included, so a ramp of 2000 ms under a hold of 2000 ms
    // leaves no time to settle.
    if (std::max(up, down) >= s.holdMs)
        lines << QStringLiteral("A ramp is as long as the %1 held or longer: the speed cannot settle before the "
                                "next step. Hold longer, or remove the ramps for this test.")
                     .arg(durationText(s.holdMs, locale));
    return lines;
}

QString StepPlan::text(const QLocale &locale) const
{
    const StepSettings &s = settings;
    QStringList lines;
    lines << QStringLiteral("Speed step test on the drive at address %1 on %2.").arg(address).arg(port);
    lines << QStringLiteral("The motor turns: %1, then %2 held %3 s, then %1 held %3 s.")
                 .arg(rpmText(s.startRpm), rpmText(s.targetRpm))
                 .arg(locale.toString(s.holdMs / 1000.0));
    lines << rampLines(locale);
    if (s.secondGains)
        lines << QStringLiteral("Then the same step again with Vp %1 and Vi %2 (the drive has Vp %3, Vi %4).")
                     .arg(s.secondGains->vp)
                     .arg(s.secondGains->vi)
                     .arg(word(Vp))
                     .arg(word(Vi));
    lines << QStringLiteral("Registers written, and what each gets back at the end:");
    for (const PlannedWrite &w : writes())
        lines << QStringLiteral("  %1 %2: %3; restored to %4")
                     .arg(registerHex(registerOf(w.word)), QLatin1String(kRegisterMap[size_t(w.word)].name), w.during,
                          w.restore);
    lines << QStringLiteral("Nothing is stored to EEPROM.");
    // %1 and %3 may be empty and the sentence still reads whole. The soft disable is named on the
    // same condition as beginRestore() uses for an early end, which a stop is; the two must change
    // together.
    lines << QStringLiteral("To stop: Stop or Escape in the window, Ctrl+C in the command line. The test then "
                            "%1writes %2 back%3 and restores the registers above.")
                 .arg(zeroedRamps().empty() ? QString() : QStringLiteral("restores the ramps first, then "),
                      rpmText(s.startRpm),
                      s.softDisableWhenStopped || enables() ? QStringLiteral(", soft-disables the drive") : QString());
    lines << QStringLiteral("It also stops on a warning, a speed above %1, or a drive that stops answering.")
                 .arg(rpmText(limitRpm()));
    lines << QStringLiteral("If this program dies or the link fails, the drive keeps its last set-point: only its "
                            "EN input or its power stops it.");
    return lines.join(QLatin1Char('\n'));
}
