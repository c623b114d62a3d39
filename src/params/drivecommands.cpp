/*
 * Runs the commands on the whole drive as chains of Modbus requests, where a reply or timeout
 * action set on the link carries the chain on. A read starts in readBack and is repeated by
 * ReadRetryAction until it is accepted, refused, stopped or out of retries; m_reading marks that
 * span and endReading closes it. The store to EEPROM is a read, a look at the warning word, then a
 * write. Most commands give way when refusedToSend says so, but soft disable ends the running work
 * and waits for the line instead.
 */
#include "drivecommands.h"

#include "comm.h"
#include "download.h"
#include "lineclock.h"
#include "linksettings.h"
#include "notifier.h"
#include "parameterimage.h"
#include "replytimer.h"

#include <algorithm>
#include <utility>

// Needed after each read request, first or repeated, because the timeout action switches the timer
// off. With 50 ms of extra latency the interval is 200 + 50 = 250 ms; a negative latency counts as
// 0.
void DriveCommands::armRead()
{
    // As on a direct line, plus what a slower link adds.
    m_link.timer().setInterval(kReadRetryIntervalMs + std::max(0, m_link.latencyBeyondUsbMs()));
    m_link.timer().setEnabled(true);
    m_link.setGauge(kGaugeReading);
    m_link.setTimeoutAction(ReadRetryAction());
}

void DriveCommands::Button12Click(bool linkOpen)
{
    // Tested first, so that a closed port gets its own text.
    if (!linkOpen) {
        m_notifier.message(kPortClosedText);
        return;
    }
    if (refusedToSend(m_link))
        return;
    readBack();
}

// Starts a read without asking whether the line is free or the port open; the caller must know
// that.
void DriveCommands::readBack()
{
    m_readRetryCount = 0; // every click gets its full retries
    m_reading = true;
    // Holds until something other than silence comes back; see ReadRetryAction.
    m_silent = true;
    m_readStartUs = m_link.clock().nowUs();
    m_link.ModbusReadMulReg(kFirstRegister, kFullReadCount);
    armRead();
}

// Called for any accepted block of words, also when no read with retries is running; endReading
// then does nothing.
void DriveCommands::readAccepted()
{
    m_readRetryCount = 0;
    endReading();
}

void DriveCommands::endReading()
{
    // The flag is cleared before the hook runs, so the hook is called once for a read, and a read
    // started from inside the hook keeps its own flag.
    if (!std::exchange(m_reading, false))
        return;
    if (m_hooks.readEnded)
        m_hooks.readEnded();
}

// Gives up a read without a message. Does nothing when none is running, so the gauge of other work
// is left alone.
void DriveCommands::stopReading()
{
    if (!m_reading)
        return;
    m_readRetryCount = 0;
    // Another request may have set its own timeout action since, and that one must stay. The name
    // has to match the one ReadRetryAction() gives.
    if (m_link.timeoutAction().name == QLatin1String("ReadRetryAction"))
        m_link.setTimeoutAction(DriveLink::NoAction());
    m_link.setGauge(0);
    endReading();
}

QString DriveCommands::askedText() const
{
    const Comm &comm = m_link.comm();
    // The two strings go into one arg() call, which fills both places at once, so a percent sign
    // in the port name is not taken for a place marker.
    return QStringLiteral("address %1 on %2 at %3")
        .arg(m_link.terminalAddress())
        .arg(comm.commName(), lineText(comm.baudRate(), comm.parity(), comm.stopBits()));
}

// The timeout action of a read. It handles refused and damaged answers as well as silence, and
// either ends the read or sends it again through armRead.
Action DriveCommands::ReadRetryAction()
{
    return {QStringLiteral("ReadRetryAction"), [this] {
                m_link.timer().setEnabled(false);
                // Any sign of life, even a damaged answer, cancels the silence notice for the rest
                // of this read.
                if (m_link.failure().kind != DriveLink::Failure::NoAnswer)
                    m_silent = false;
                if (m_link.failure().kind == DriveLink::Failure::Refused) {
                    // An answer, if a refusal: asking again changes nothing.
                    m_readRetryCount = 0;
                    endReading();
                    m_notifier.message(QStringLiteral("The drive refused the read of its parameters (%1).")
                                           .arg(exceptionText(m_link.failure().code)));
                    m_link.setGauge(0);
                    return;
                }
                // The first request is followed by up to 50 repeats, and the 51st timeout gives
                // up. On a direct line with no answer at all that takes about 51 * 200 ms = 10.2
                // s.
                if (++m_readRetryCount > kReadRetryLimit) {
                    m_readRetryCount = 0;
                    endReading();
                    if (m_hooks.findDrive)
                        m_notifier.offerThen(QStringLiteral("overtime"),
                                             QStringLiteral("No drive answered at %1. %2").arg(askedText(), kNoAnswerChecks),
                                             QStringLiteral("Find Drive..."), m_hooks.findDrive);
                    else
                        m_notifier.message(QStringLiteral("overtime"));
                    m_link.setGauge(0);
                    return;
                }
                // The clock counts microseconds, hence the factor 1000, in 64 bits. The check runs
                // at timeouts only, so the notice comes with the first timeout past the limit.
                if (m_silent && m_link.clock().nowUs() - m_readStartUs >= int64_t(kSilenceNoticeMs) * 1000) {
                    m_silent = false; // said once a read
                    if (m_hooks.stillSilent)
                        m_hooks.stillSilent();
                }
                // A repeat asks for 30 registers where the first request asked for 32, so a read
                // that succeeds on a retry brings in two words fewer.
                m_link.ModbusReadMulReg(kFirstRegister, kRetryReadCount);
                armRead();
            }};
}

// Reads the drive first, so that the decision to store rests on its present warning word and not
// on an old copy. This read is not repeated: one failure ends the command with nothing stored.
void DriveCommands::Button17Click()
{
    if (refusedToSend(m_link))
        return;
    m_link.ModbusReadMulReg(kFirstRegister, kFullReadCount);
    m_link.setReplyAction(SaveEepromAction());
    m_link.setTimeoutAction({QStringLiteral("SaveEepromUnread"), [this] {
                                 m_link.timer().setEnabled(false);
                                 m_link.setGauge(0);
                                 const DriveLink::Failure &f = m_link.failure();
                                 const QString read = QStringLiteral("the read that comes before the store to EEPROM");
                                 // Silence and the remaining kinds of failure share the last text.
                                 const QString what =
                                     f.kind == DriveLink::Failure::Refused
                                         ? QStringLiteral("The drive refused %1 (%2)").arg(read, exceptionText(f.code))
                                     : f.kind == DriveLink::Failure::Damaged
                                         ? QStringLiteral("The answer to %1 was damaged (CRC)").arg(read)
                                         : QStringLiteral("The drive did not answer %1").arg(read);
                                 m_notifier.message(what + QStringLiteral(", so nothing was stored."));
                             }});
}

// Meant as the reply action of a full read, since it relies on the image already holding the words
// of that answer.
Action DriveCommands::SaveEepromAction()
{
    return {QStringLiteral("SaveEepromAction"), [this] {
                // A warning word of zero means no store: the user is asked to disable the motor
                // first. Any bit set lets the store go out.
                if (m_image.word(WarningStates) == 0) {
                    m_notifier.message(QStringLiteral(
                        "Please click \"software disable\" Stop Motor to save the EEPROM"));
                    return;
                }
                m_link.ModbusSetSigReg(kFirstRegister, kEepromStoreValue);
                // Only the drive's acknowledgement of this very store says it is done;
                // a refusal or silence goes to the write's own timeout text.
                m_link.setReplyAction({QStringLiteral("EepromStored"), [this] {
                                           m_notifier.message(
                                               QStringLiteral("The drive has stored its parameters in EEPROM."));
                                       }});
            }};
}

// Follows a control write with a read, so that the image takes up the state the command led to. No
// retries are armed for it.
Action DriveCommands::RefreshAction()
{
    return {QStringLiteral("RefreshAction"),
            [this] { m_link.ModbusReadMulReg(kFirstRegister, kRetryReadCount); }};
}

void DriveCommands::Button5Click()
{
    if (refusedToSend(m_link))
        return;
    m_link.ModbusSetSigReg(kControlRegister, 0);
    m_link.setReplyAction(RefreshAction());
}

// owner is only a key for removeWork and is compared by address. The entry must be removed before
// anything its callbacks use goes away.
void DriveCommands::addWork(const void *owner, Work work)
{
    m_works.emplace_back(owner, std::move(work));
}

// Drops all works of this owner; an owner with none is no error.
void DriveCommands::removeWork(const void *owner)
{
    m_works.erase(std::remove_if(m_works.begin(), m_works.end(), [owner](const auto &w) { return w.first == owner; }),
                  m_works.end());
}

// Goes past refusedToSend on purpose of its order: work is ended first, then the read, and only
// then is the disable sent or queued, so that nothing started earlier goes on sending after it.
void DriveCommands::Button4Click()
{
    if (!m_link.comm().isOpen()) {
        m_notifier.message(kPortClosedText);
        return;
    }
    // The last added first: a work built on another (a bus load on the
    // download) ends before it.
    QStringList ended;
    for (auto it = m_works.rbegin(); it != m_works.rend(); ++it) {
        // A work with no running callback is taken as idle. end() stops the work and returns what
        // to tell the user, or an empty text.
        if (it->second.running && it->second.running()) {
            const QString text = it->second.end();
            if (!text.isEmpty())
                ended << text;
        }
    }
    stopReading(); // its retries would go on asking
    // A write in flight may finish, and a step test runs its own stop: the
    // disable goes out once they have. A read in flight is replaced.
    if (m_link.exclusive() || m_link.writeInFlight())
        m_link.whenLineFree([this] { sendSoftDisable(); }, QStringLiteral("Soft disable was not sent."));
    else
        sendSoftDisable();
    // Shown last, when the disable has already been sent or queued.
    if (!ended.isEmpty())
        m_notifier.message(ended.join(QLatin1Char(' ')));
}

// Needs a free line. An acknowledgement leads to a refresh, any failure to a text that warns of a
// drive still enabled.
void DriveCommands::sendSoftDisable()
{
    m_link.ModbusSetSigReg(kControlRegister, kSoftDisableValue);
    m_link.setReplyAction(RefreshAction());
    m_link.setTimeoutAction({QStringLiteral("SoftDisableLost"), [this] {
                                 m_link.timer().setEnabled(false);
                                 m_link.setGauge(0);
                                 m_notifier.message(softDisableLostText(m_link.failure()));
                             }});
}

// A missing or bad acknowledgement does not show what the drive did, so each text leaves open that
// it is still enabled. There is no default case, which lets a compiler point out a new failure
// kind.
QString DriveCommands::softDisableLostText(const DriveLink::Failure &failure)
{
    switch (failure.kind) {
    case DriveLink::Failure::Refused:
        return QStringLiteral("The drive refused Soft disable (%1): it may still be enabled.")
            .arg(exceptionText(failure.code));
    case DriveLink::Failure::Damaged:
        return QStringLiteral("The drive's acknowledgement of Soft disable was damaged (CRC): it may still be "
                              "enabled.");
    case DriveLink::Failure::Collision:
        return QStringLiteral("Soft disable collided with another sender on the bus: the drive may still be "
                              "enabled.");
    case DriveLink::Failure::Echoed:
        return DriveLink::echoOffText() + QStringLiteral(" The drive may still be enabled.");
    case DriveLink::Failure::NoAnswer:
        break;
    }
    return QStringLiteral("The drive did not acknowledge Soft disable: it may still be enabled.");
}

// Sends the same write as Button5Click, 0 to the control register.
void DriveCommands::Button3Click()
{
    if (refusedToSend(m_link))
        return;
    m_link.ModbusSetSigReg(kControlRegister, 0);
    m_link.setReplyAction(RefreshAction());
}

// The value 130 lies outside the 0 to 4 that ComboBox4Change lets through, hence the question
// first. The write goes straight to the link and does not touch the image here.
void DriveCommands::Button1Click()
{
    if (refusedToSend(m_link))
        return;
    // A value no "Input Select" entry names: only on purpose.
    m_notifier.askThen(QStringLiteral("The test command writes %1 to register %2, a test value that no "
                                      "\"Input Select\" entry names.")
                           .arg(kTestValue)
                           .arg(registerHex(registerOf(InputSelect))),
                       QStringLiteral("Write"), [this] {
                           // The box stayed open meanwhile: the port may have closed.
                           if (refusedToSend(m_link))
                               return;
                           m_link.ModbusSetSigReg(registerOf(InputSelect), kTestValue);
                       });
}
