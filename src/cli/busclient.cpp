/*
 * Gives command-line code blocking reads and writes of a drive's registers over an event-driven
 * link. read() and write() describe a request and hand it to runTransaction(), which repeats
 * transact() until the drive answers or refuses, the port is lost or the attempts run out, and
 * turns a failure into a CliFailure with an exit status and a message. transact() sends once and
 * waits for the link's callback to fill m_outcome, m_words and m_failure, which the next
 * transaction overwrites. open() has to come first; setLine() closes and reopens an open port to
 * change its settings.
 */
#include "busclient.h"
#include "eventwait.h"

#include "apperror.h"
#include "failurewords.h"
#include "linksettings.h"
#include "modbusframes.h"
#include "portinfo.h"
#include "replytimer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

BusClient::BusClient(Comm &comm, const Settings &settings, QTextStream *notes)
    : m_comm(comm), m_settings(settings), m_noteStream(notes), m_timer(DriveLink::kTimerStartIntervalMs),
      m_link(comm, m_timer, m_notes, m_clock)
{
    m_comm.setCommName(settings.port);
    m_comm.setBaudRate(settings.baud);
    m_comm.setParity(settings.parity);
    m_comm.setStopBits(settings.stopBits);
    m_link.setEchoMode(settings.echo);
    m_link.setTerminalAddress(1);
}

BusClient::~BusClient()
{
    close();
}

QString BusClient::where() const
{
    return QStringLiteral("address %1 on %2").arg(m_link.terminalAddress()).arg(m_settings.port);
}

void BusClient::open()
{
    try {
        m_comm.startComm();
    } catch (const ECommsError &e) {
        // The system's reason, and for a refused permission what to do about it.
        const QString reason = isPermissionError(e.osError()) ? permissionHelp(m_settings.port)
                               : e.detail().isEmpty()         ? e.message()
                                                              : e.detail();
        throw CliFailure{ExitNoAnswer, QStringLiteral("Cannot open %1: %2").arg(m_settings.port, reason)};
    }
    // A device server may run its line at another rate than asked: the
    // waits are timed by the one it runs.
    m_settings.baud = m_comm.baudRate();
    if (m_noteStream && !m_comm.openingNote().isEmpty()) {
        *m_noteStream << "bldc-config-cli: warning: " << m_settings.port << ": " << m_comm.openingNote() << '\n';
        m_noteStream->flush();
    }
    m_link.resetReceiver();
    // Set only once startComm() has succeeded, so that requireOpen() can tell a port lost later
    // from one that was not opened.
    m_opened = true;
}

void BusClient::requireOpen(const QString &what) const
{
    if (m_comm.isOpen())
        return;
    // Closed under us between transactions: the port's reason, such as a
    // server's closing the connection, and that nothing more went out.
    if (m_opened && !m_link.lostReason().isEmpty())
        throw CliFailure{ExitNoAnswer, QStringLiteral("%1 failed before %2 was sent: %3.")
                                           .arg(m_settings.port, what, m_link.lostReason())};
    throw CliFailure{ExitNoAnswer, QStringLiteral("%1 is not open.").arg(m_settings.port)};
}

void BusClient::close()
{
    // A port closed on purpose is then reported by requireOpen() as not open, not as lost.
    m_opened = false;
    m_timer.setEnabled(false);
    m_comm.stopComm();
}

void BusClient::setBaud(int32_t baud)
{
    setLine(baud, m_settings.parity);
}

// Works on a closed client too, where the settings wait for the next open(). On an open one the
// reopening may throw CliFailure, and m_opened then stays false.
void BusClient::setLine(int32_t baud, Comm::Parity parity)
{
    const bool wasOpen = m_comm.isOpen();
    close();
    m_settings.baud = baud;
    m_settings.parity = parity;
    m_comm.setBaudRate(baud);
    m_comm.setParity(parity);
    if (wasOpen)
        open();
}

int BusClient::lineMs(int requestBytes, int replyBytes) const
{
    // Milliseconds on the wire, rounded up: 15 bytes of 10 bits at 9600 baud take 15.6 ms and give
    // 16. The product is kept in 64 bits, and a rate of 0 gives no line time.
    const int64_t bits = int64_t(requestBytes + replyBytes) * m_comm.bitsPerChar();
    return int(m_settings.baud > 0 ? (bits * 1000 + m_settings.baud - 1) / m_settings.baud : 0);
}

int BusClient::timeoutMs(int requestBytes, int replyBytes) const
{
    // A timeout set by the user is taken as it is, even below the minimum that holds for a
    // computed one.
    if (m_settings.timeoutMs > 0)
        return m_settings.timeoutMs;
    // As the window waits: a drive storing to EEPROM may take a while.
    return std::max(lineMs(requestBytes, replyBytes) + DriveLink::kWriteTurnaroundMs + m_link.latencyMs(),
                    DriveLink::kMinWriteTimeoutMs);
}

// Makes one attempt and blocks until the callback has set an outcome. It does not throw for a
// failed request: the caller reads the outcome, m_failure and, when answered, m_words.
BusClient::Outcome BusClient::transact(LineRequest request, int timeoutMs)
{
    // Cleared before the send, so that a callback run from within send() would not have its result
    // wiped.
    m_outcome = Outcome::Pending;
    m_words.clear();
    m_failure = {};
    request.timeoutMs = timeoutMs;
    m_user.send(std::move(request), [this](const LineEnd &end) {
        m_failure = end.failure;
        m_words = end.words;
        // What is neither an answer, a refusal nor a lost port counts as timed out, damaged and
        // echoed frames included; m_failure.kind keeps them apart.
        if (end.answered)
            m_outcome = Outcome::Answered;
        else if (end.failure.kind == DriveLink::Failure::Refused)
            m_outcome = Outcome::Refused;
        else if (end.portLost()) {
            m_lostReason = m_link.lostReason();
            m_outcome = Outcome::Lost;
        } else
            m_outcome = Outcome::TimedOut;
    });
    // Its end, whatever it is, ends the wait.
    while (m_outcome == Outcome::Pending)
        waitForEvents();
    return m_outcome;
}

// Returns only when the drive has answered; any other end is a CliFailure. The words of the answer
// are then in m_words.
void BusClient::runTransaction(const QString &what, const LineRequest &request, int timeoutMs)
{
    requireOpen(what);
    // Of the attempts' failures, the one that says most: an answer, if
    // damaged, then another sender's bytes, then silence.
    DriveLink::Failure telling;
    // Ranks failures by how much they tell. Kinds that fall to the default rank 0 and so never
    // replace the initial value of telling.
    const auto says = [](const DriveLink::Failure &f) {
        switch (f.kind) {
        case DriveLink::Failure::GatewaySilent:
            return 3; // the gateway's own word for the silence
        case DriveLink::Failure::Damaged:
            return 2;
        case DriveLink::Failure::Collision:
            return 1;
        default:
            return 0;
        }
    };
    // retries counts the attempts after the first, so 2 makes up to three. Only a timed-out
    // attempt is repeated: a refusal is the drive's answer, and a lost port cannot carry another
    // request.
    for (int attempt = 0; attempt <= m_settings.retries; ++attempt) {
        const Outcome outcome = transact(request, timeoutMs);
        // Strictly greater, so the first of equal rank stays: silence, then a damaged reply, then
        // a collision leaves the damaged one to report.
        if (says(m_failure) > says(telling))
            telling = m_failure;
        // Sending again through the same adapter would be refused again.
        if (outcome == Outcome::TimedOut && m_failure.kind == DriveLink::Failure::Echoed)
            throw CliFailure{ExitNoAnswer, QStringLiteral("%1 on %2: %3 (--echo auto or --echo on).")
                                               .arg(what, m_settings.port, requestFailedText(what, m_failure))};
        switch (outcome) {
        case Outcome::Answered:
            return;
        case Outcome::Refused:
            throw CliFailure{ExitRefused,
                             requestFailedText(QStringLiteral("%1 at %2").arg(what, where()), m_failure) + u'.'};
        case Outcome::Lost:
            throw CliFailure{ExitNoAnswer, QStringLiteral("%1 failed during %2: %3")
                                               .arg(m_settings.port, what, m_lostReason)};
        default:
            break; // timed out: again
        }
    }
    const int attempts = m_settings.retries + 1;
    const QString tries = attempts == 1 ? QStringLiteral("1 attempt of %1 ms").arg(timeoutMs)
                                        : QStringLiteral("%1 attempts, %2 ms each").arg(attempts).arg(timeoutMs);
    // Silence still, in the gateway's own words.
    if (telling.kind == DriveLink::Failure::GatewaySilent)
        throw CliFailure{ExitNoAnswer, QStringLiteral("No answer from %1 to %2 (%3): %4.")
                                           .arg(where(), what, tries, gatewaySays(telling))};
    // Of the ranked kinds, a damaged reply or a collision is left here: something was heard, so
    // the advice for silence below would mislead.
    if (telling.kind != DriveLink::Failure::NoAnswer)
        throw CliFailure{ExitNoAnswer, QStringLiteral("%1 (%2).")
                                           .arg(requestFailedText(QStringLiteral("%1 at %2").arg(what, where()),
                                                                  telling),
                                                tries)};
    // Over a network, what was measured says more than wiring advice.
    if (m_link.networkLink())
        throw CliFailure{ExitNoAnswer, QStringLiteral("No answer from %1 to %2 (%3): %4. --timeout MS waits longer.")
                                           .arg(where(), what, tries,
                                                networkSilenceText(timeoutMs, m_link.lastRoundTripMs()))};
    // Silence says nothing of why: name what was tried and what to check.
    throw CliFailure{ExitNoAnswer,
                     QStringLiteral("No answer from %1 to %2 (%3) at %4 baud, 8%5%6. Check the drive's address and "
                                    "baud rate, the A/B wiring and the adapter's echo setting; 'bldc-config-cli scan' "
                                    "finds a drive whose settings are not known.")
                         .arg(where(), what, tries)
                         .arg(m_settings.baud)
                         .arg(parityLetter(m_settings.parity))
                         .arg(m_settings.stopBits)};
}

// Word 0 is register 0x8000, so word 3 is 0x8003. The request is 8 bytes; the reply has 5 for
// address, function, byte count and CRC, and two for each register, 9 for two registers.
std::vector<uint16_t> BusClient::read(int firstWord, int count)
{
    const QString what = count == 1 ? QStringLiteral("a read of 1 register")
                                    : QStringLiteral("a read of %1 registers").arg(count);
    // Kept, not stored: this client holds no parameter copy.
    runTransaction(what, LineRequest::read(uint16_t(0x8000 + firstWord), uint16_t(count), LineRequest::Answer::Keep),
                   timeoutMs(8, 5 + 2 * count));
    return m_words;
}

RegisterBlock BusClient::readAll()
{
    // One request for the whole image, so the registers come from a single reply and not from
    // several moments.
    const std::vector<uint16_t> words = read(0, kImageWords);
    RegisterBlock block{};
    std::copy(words.begin(), words.end(), block.begin());
    return block;
}

// Throws whenever the write was not acknowledged, even if the read-back finds the value in place;
// the message then says what the drive holds. A caller that must know why finds the write's own
// failure in m_writeFailure.
void BusClient::write(int word, uint16_t value)
{
    const QString what = QStringLiteral("the write of %1 to register 0x%2").arg(value).arg(0x8000 + word, 0, 16);
    // Noted before the transaction, since requireOpen() throws on a closed port without touching
    // m_failure, which would still describe an earlier request.
    m_writeSent = m_comm.isOpen();
    try {
        runTransaction(what, LineRequest::write(uint16_t(0x8000 + word), value), timeoutMs(8, 8));
    } catch (CliFailure &failure) {
        // Copied now, because the read-back below goes through transact(), which resets m_failure.
        m_writeFailure = m_failure;
        if (!m_writeSent)
            m_writeFailure = {DriveLink::Failure::PortLost};
        // Not sent at all (an echoing adapter): nothing to read back.
        if (failure.status != ExitNoAnswer || !m_comm.isOpen()
            || m_failure.kind == DriveLink::Failure::Echoed)
            throw;
        // Unacknowledged is not unwritten: one read tells what the drive holds now.
        const uint16_t reg = uint16_t(0x8000 + word);
        // transact() and not read(): a single attempt that does not throw, so the write's failure
        // stays the one reported. The 7 bytes are the reply for one register.
        const Outcome outcome = transact(LineRequest::read(reg, 1, LineRequest::Answer::Keep), timeoutMs(8, 7));
        if (outcome == Outcome::Answered && !m_words.empty()) {
            const uint16_t held = m_words[0];
            failure.message += held == value ? QStringLiteral(" Read back, the drive now holds %1 there.").arg(held)
                                             : QStringLiteral(" Read back, the drive still holds %1 there.").arg(held);
        } else {
            failure.message += QStringLiteral(" What the drive holds there is not known: it did not answer a read "
                                              "of it either.");
        }
        // The failure was caught by reference, so this passes on the same object with the sentence
        // added above.
        throw;
    }
}

