/*
 * Turns the way a request failed into English, picking the words by the failure's kind and filling
 * in its exception code or unit number where the kind has one. Small pieces (the refusal, the
 * collision, the gateway's word) are shared by the longer sentences, and the download's closing
 * message is built on the write's lead. Pieces are passed on in lower case without a full stop, so
 * whoever starts or ends a sentence capitalizes and punctuates it. Nothing is kept between calls
 * except one constant text.
 */
#include "failurewords.h"

#include "modbusframes.h"

namespace {

using Failure = DriveLink::Failure;

// "Vp (register 0x8006): device failure", "333 (device failure)": a name
// that closes with a parenthesis takes the code after a colon.
QString refusedOf(const QString &thing, uint8_t code)
{
    // Only the last character decides: "Vp (register 0x8006)" gets a colon, so that two
    // parentheses never stand side by side, while "333" gets the parentheses.
    return thing.endsWith(QLatin1Char(')')) ? QStringLiteral("%1: %2").arg(thing, exceptionText(code))
                                            : QStringLiteral("%1 (%2)").arg(thing, exceptionText(code));
}

// Starts with thing as given, so a lower case request gives a lower case lead; requestFailedText
// capitalizes it, writeFailedText leaves it.
QString collided(const QString &thing)
{
    return QStringLiteral("%1 collided with another sender on the bus").arg(thing);
}


} // namespace

QString gatewaySays(const Failure &failure)
{
    // Code 0x0A alone means no path here; any other code reads as the unit's silence.
    // failureCellText makes the same split and must stay in step.
    return failure.code == 0x0A ? QStringLiteral("the gateway says it has no path to unit %1").arg(failure.unit)
                                : QStringLiteral("the gateway says unit %1 did not answer").arg(failure.unit);
}

QString capitalized(QString text)
{
    // An empty text has no first character to index. The parameter is a copy, so the caller's
    // string stays as it was.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString theDriveAfter(const QString &sentence)
{
    // The match is case sensitive: a lead straight from writeFailedText, "the drive refused ...",
    // yields "the drive" until it has been capitalized.
    return sentence.startsWith(QLatin1String("The drive")) ? QStringLiteral("it") : QStringLiteral("the drive");
}

QString driveFailedText(const Failure &failure)
{
    switch (failure.kind) {
    case Failure::Refused:
        return QStringLiteral("refused it (%1)").arg(exceptionText(failure.code));
    case Failure::Damaged:
        return QStringLiteral("answered with a damaged frame (CRC)");
    case Failure::Collision:
        return QStringLiteral("was not reached: the request collided with another sender on the bus");
    case Failure::Echoed:
        return QStringLiteral("was not written to: the adapter echoes and Echo is set to Off");
    case Failure::PortLost:
        return QStringLiteral("could not answer: the port closed");
    case Failure::GatewaySilent:
        return QStringLiteral("did not answer: ") + gatewaySays(failure);
    // Silence leaves the switch for the return below it, which also catches a value outside the
    // listed kinds. With no default, a compiler that checks enum switches can point out a kind
    // added later.
    case Failure::NoAnswer:
        break;
    }
    return QStringLiteral("did not answer");
}

QString requestFailedText(const QString &request, const Failure &failure)
{
    switch (failure.kind) {
    case Failure::Refused:
        return QStringLiteral("The drive refused ") + refusedOf(request, failure.code);
    case Failure::Damaged:
        return QStringLiteral("The answer to %1 was damaged (CRC)").arg(request);
    case Failure::Collision:
        return capitalized(collided(request))
            + QStringLiteral(": what the adapter handed back differs from what was sent");
    case Failure::Echoed:
        // Drops the final full stop, since callers add their own. chopped returns a shortened
        // copy, so the shared text keeps its stop.
        return echoOffText().chopped(1);
    case Failure::PortLost:
        return QStringLiteral("The drive could not answer %1: the port closed").arg(request);
    case Failure::GatewaySilent:
        return QStringLiteral("The drive did not answer %1: %2").arg(request, gatewaySays(failure));
    case Failure::NoAnswer:
        break;
    }
    return QStringLiteral("The drive did not answer %1").arg(request);
}

QString writeFailedText(const WriteNames &names, const Failure &failure)
{
    // Empty for 0 and 1 attempts; 3 gives " after 3 attempts". A refusal, a lost port and an echo
    // leave it out.
    const QString after =
        names.attempts > 1 ? QStringLiteral(" after %1 attempts").arg(names.attempts) : QString();
    switch (failure.kind) {
    case Failure::Refused:
        return QStringLiteral("the drive refused ") + refusedOf(names.value, failure.code);
    case Failure::Damaged:
        return QStringLiteral("the drive's acknowledgement of %1 was damaged (CRC)").arg(names.value) + after;
    case Failure::Collision:
        // With no name for the write itself, "333" becomes "the write of 333 collided ...", and 3
        // attempts add " 3 times" in place of "after 3 attempts".
        return collided(names.write.isEmpty() ? QStringLiteral("the write of ") + names.value : names.write)
            + (names.attempts > 1 ? QStringLiteral(" %1 times").arg(names.attempts) : QString());
    case Failure::Echoed:
        return echoOffText().chopped(1);
    case Failure::PortLost:
        return QStringLiteral("the drive could not acknowledge %1: the port closed").arg(names.value);
    case Failure::GatewaySilent:
        return QStringLiteral("the drive did not acknowledge %1").arg(names.value) + after + QStringLiteral(": ")
            + gatewaySays(failure);
    case Failure::NoAnswer:
        break;
    }
    // Silence tells three cases apart: 1 attempt ends in " in time", 3 in " after 3 attempts", and
    // 0 adds nothing because the suffix is empty.
    return QStringLiteral("the drive did not acknowledge %1").arg(names.value)
        + (names.attempts == 1 ? QStringLiteral(" in time") : after);
}

QString failureCellText(const Failure &failure)
{
    switch (failure.kind) {
    case Failure::Refused:
        return QStringLiteral("refused: ") + exceptionText(failure.code);
    case Failure::Damaged:
        return QStringLiteral("damaged answer (CRC)");
    case Failure::Collision:
        return QStringLiteral("collided with another sender");
    case Failure::Echoed:
        return QStringLiteral("not written: the adapter echoes and Echo is Off");
    case Failure::PortLost:
        return QStringLiteral("the port closed");
    case Failure::GatewaySilent:
        // A cell leaves out the unit number that gatewaySays would give.
        return failure.code == 0x0A ? QStringLiteral("no answer: the gateway has no path to it")
                                    : QStringLiteral("no answer: the gateway says so");
    case Failure::NoAnswer:
        break;
    }
    return QStringLiteral("no answer");
}

// Silence, a damaged answer, a collision, a silent gateway and a lost port all count as perhaps
// carried out. It looks at the kind alone, so downloadEndText also checks that the write was sent.
bool mayHaveTaken(const Failure &failure)
{
    // A refusal is the drive's no; an echoing adapter's write is never sent.
    return failure.kind != Failure::Refused && failure.kind != Failure::Echoed;
}

const QString &echoOffText()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. It must end in a full stop: two callers cut off exactly one character.
    static const QString text = QStringLiteral(
        "The adapter echoes: it hands back every byte it sends, so with Echo set to Off its copy of a write would "
        "pass for the drive's acknowledgement. Nothing was written. Set Echo to Auto or On.");
    return text;
}

QString downloadEndText(const DownloadStop &stop, DownloadWords words)
{
    // Decides whether the value it stopped at is excepted from "old values"; it matters only while
    // nothing has been acknowledged.
    const bool mayHold = stop.sent && mayHaveTaken(stop.failure);
    const QString named = QStringLiteral("%1 (register %2)").arg(stop.name, stop.reg);
    switch (words) {
    case DownloadWords::Cell:
        return failureCellText(stop.failure)
            + (stop.written > 0 ? QStringLiteral(" after %1 of %2 values").arg(stop.written).arg(stop.total)
                                : QString());
    case DownloadWords::Line:
        // Tested before sent: once one value is acknowledged the drive holds a mix, whether or not
        // the next write went out.
        if (stop.written > 0)
            return QStringLiteral("The download stopped at %1 with %2 of %3 values written, so the drive now holds "
                                  "a mix of old and new values.")
                .arg(named)
                .arg(stop.written)
                .arg(stop.total);
        if (!stop.sent)
            return QStringLiteral("The download stopped before its first value was sent: nothing was written, so "
                                  "the drive still holds its old values.");
        return QStringLiteral("The download stopped at %1, the first value, before the drive acknowledged it, so "
                              "the drive holds its old values%2.")
            .arg(named, mayHold ? QStringLiteral(", that one perhaps excepted") : QString());
    case DownloadWords::Box:
        break;
    }
    // The empty second field makes a collision read "the write of Vp (register 0x8006)". Silence
    // after 3 attempts gives "The drive did not acknowledge Vp (register 0x8006) after 3
    // attempts."
    const QString why = capitalized(writeFailedText({named, {}, stop.attempts}, stop.failure)) + QLatin1Char('.');
    QString where;
    if (stop.written > 0)
        where = QStringLiteral("The download stopped with %1 of %2 values written, so the drive now holds a mix of "
                               "old and new values; the window shows what it holds.")
                    .arg(stop.written)
                    .arg(stop.total);
    else if (!mayHold)
        where = QStringLiteral("The download stopped before any value was written, so the drive still holds its old "
                               "values; the window shows them.");
    else
        where = QStringLiteral("The download stopped before any value was acknowledged, so the drive still holds its "
                               "old values, %1 perhaps excepted; the window shows what it holds.")
                    .arg(stop.name);
    return why + QLatin1Char(' ') + where;
}

QString unansweredText(const std::optional<Request> &request, const DriveLink::Failure &failure)
{
    switch (failure.kind) {
    case DriveLink::Failure::NoAnswer:
        return QStringLiteral("overtime");
    case DriveLink::Failure::PortLost:
        return {};
    default:
        // The full stop is added here because requestFailedText leaves it off, for the echo text
        // too. Without a request to name, it speaks of "the request".
        return requestFailedText(request ? requestText(*request) : QStringLiteral("the request"), failure)
               + QLatin1Char('.');
    }
}

// Tells apart only a lost port and an echo; the echo text goes out whole, with its own stop.
QString writeLostText(const DriveLink::Failure &failure)
{
    switch (failure.kind) {
    case DriveLink::Failure::PortLost:
        return {};
    case DriveLink::Failure::Echoed:
        return echoOffText();
    default:
        return QStringLiteral("overtime");
    }
}

QString networkSilenceText(int waitedMs, int lastRoundTripMs)
{
    // From 1000 ms on it shows seconds to one decimal: 1200 gives "1.2 s", 999 stays "999 ms".
    // Dividing by 1000.0 keeps the fraction that integer division would drop.
    const QString waited = waitedMs >= 1000 ? QStringLiteral("%1 s").arg(QString::number(waitedMs / 1000.0, 'f', 1))
                                            : QStringLiteral("%1 ms").arg(waitedMs);
    // A round trip of 0 ms is a real measurement; only a negative one means none.
    const QString last = lastRoundTripMs < 0 ? QStringLiteral("nothing has answered on this connection yet")
                                             : QStringLiteral("the last answers took %1 ms").arg(lastRoundTripMs);
    return QStringLiteral("no answer in %1; %2").arg(waited, last);
}
