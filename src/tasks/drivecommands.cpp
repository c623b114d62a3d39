#include "drivecommands.h"

#include "comm.h"
#include "failurewords.h"
#include "lineclock.h"
#include "linksettings.h"
#include "notifier.h"
#include "parameterimage.h"
#include "progress.h"
#include "replytimer.h"
#include "sendgate.h"
#include "unanswered.h"

#include <algorithm>
#include <utility>

void DriveCommands::Button12Click(bool linkOpen)
{
    if (!linkOpen) {
        m_notifier.message(kPortClosedText);
        return;
    }
    if (refusedToSend(m_link))
        return;
    readBack();
}

void DriveCommands::readBack(std::function<void()> then)
{
    m_reader.cancel(); // a click while it asks starts it afresh
    m_afterRead = std::move(then);
    m_readRetryCount = 0; // every click gets its full retries
    m_reading = true;
    m_silent = true;
    m_readStartUs = m_link.clock().nowUs();
    sendRead(kFullReadCount);
}

void DriveCommands::sendRead(uint16_t count)
{
    LineRequest read = LineRequest::read(kFirstRegister, count);
    // As on a direct line, plus what a slower link adds.
    read.timeoutMs = kReadRetryIntervalMs + std::max(0, m_link.latencyBeyondUsbMs());
    // A caller waiting for its end shows its own progress once it has.
    read.ownProgress = bool(m_afterRead);
    m_progress.set(kGaugeReading);
    m_reader.send(std::move(read), [this](const LineEnd &end) { readEnded(end); });
}

void DriveCommands::readAccepted()
{
    m_readRetryCount = 0;
    endReading();
}

void DriveCommands::endReading()
{
    if (!std::exchange(m_reading, false))
        return;
    if (m_hooks.readEnded)
        m_hooks.readEnded();
    if (auto then = std::exchange(m_afterRead, nullptr))
        then();
}

void DriveCommands::stopReading()
{
    if (!m_reading)
        return;
    m_readRetryCount = 0;
    m_reader.cancel();
    m_progress.set(0);
    endReading();
}

QString DriveCommands::askedText() const
{
    const Comm &comm = m_link.comm();
    return QStringLiteral("address %1 on %2 at %3")
        .arg(m_link.terminalAddress())
        .arg(comm.commName(), lineText(comm.baudRate(), comm.parity(), comm.stopBits()));
}

void DriveCommands::readEnded(const LineEnd &end)
{
    if (end.answered) {
        readAccepted();
        return;
    }
    if (end.portLost()) {
        m_readRetryCount = 0;
        endReading();
        return;
    }
    const DriveLink::Failure &failure = end.failure;
    if (failure.kind != DriveLink::Failure::NoAnswer)
        m_silent = false;
    if (failure.kind == DriveLink::Failure::Refused) {
        // An answer, if a refusal: asking again changes nothing.
        m_readRetryCount = 0;
        endReading();
        m_notifier.message(requestFailedText(QStringLiteral("the read of its parameters"), failure)
                           + QLatin1Char('.'));
        m_progress.set(0);
        return;
    }
    if (++m_readRetryCount > kReadRetryLimit) {
        m_readRetryCount = 0;
        endReading();
        // Over a network, what was measured says more than wiring advice.
        const QString why =
            m_link.networkLink()
                ? QStringLiteral("No drive answered at %1: %2.")
                      .arg(askedText(),
                           networkSilenceText(int((m_link.clock().nowUs() - m_readStartUs) / 1000),
                                              m_link.lastRoundTripMs()))
                : QStringLiteral("No drive answered at %1. %2").arg(askedText(), kNoAnswerChecks);
        if (m_hooks.findDrive)
            m_notifier.offerThen(QStringLiteral("overtime"), why, QStringLiteral("Find Drive..."), m_hooks.findDrive);
        else
            m_notifier.message(QStringLiteral("overtime"));
        m_progress.set(0);
        return;
    }
    if (m_silent && m_link.clock().nowUs() - m_readStartUs >= int64_t(kSilenceNoticeMs) * 1000) {
        m_silent = false; // said once a read
        if (m_hooks.stillSilent)
            m_hooks.stillSilent();
    }
    sendRead(kRetryReadCount);
}

void DriveCommands::Button17Click()
{
    if (refusedToSend(m_link))
        return;
    m_user.send(LineRequest::read(kFirstRegister, kFullReadCount), [this](const LineEnd &end) {
        if (end.answered) {
            storeEeprom();
            return;
        }
        if (end.portLost())
            return;
        m_progress.set(0);
        m_notifier.message(
            requestFailedText(QStringLiteral("the read that comes before the store to EEPROM"), end.failure)
            + QStringLiteral(", so nothing was stored."));
    });
}

void DriveCommands::storeEeprom()
{
    if (m_image.word(WarningStates) == 0) {
        m_notifier.message(QStringLiteral("Please click \"software disable\" Stop Motor to save the EEPROM"));
        return;
    }
    // Only the drive's acknowledgement of this very store says it is done;
    // a refusal or silence goes to the write's own lost-write text.
    m_user.send(LineRequest::write(kFirstRegister, kEepromStoreValue), [this](const LineEnd &end) {
        if (end.answered)
            m_notifier.message(QStringLiteral("The drive has stored its parameters in EEPROM."));
        else
            m_unanswered.tellWrite(end);
    });
}

QString DriveCommands::interruptedText() const
{
    return m_stop.pending() && !m_stop.onLine() ? QStringLiteral("Soft disable was not sent.") : QString();
}

void DriveCommands::sendCommand(LineUser &user, uint16_t reg, uint16_t value)
{
    user.send(LineRequest::write(reg, value), [this, &user](const LineEnd &end) {
        if (end.answered)
            refresh(user);
        else
            m_unanswered.tellWrite(end);
    });
}

void DriveCommands::refresh(LineUser &user)
{
    user.send(LineRequest::read(kFirstRegister, kRetryReadCount), [this](const LineEnd &end) {
        if (!end.answered)
            m_unanswered.tell(end);
    });
}

void DriveCommands::Button5Click()
{
    if (refusedToSend(m_link))
        return;
    sendCommand(m_user, kControlRegister, 0);
}

void DriveCommands::addWork(const void *owner, Work work)
{
    m_works.emplace_back(owner, std::move(work));
}

void DriveCommands::removeWork(const void *owner)
{
    m_works.erase(std::remove_if(m_works.begin(), m_works.end(), [owner](const auto &w) { return w.first == owner; }),
                  m_works.end());
}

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
        if (it->second.running && it->second.running()) {
            const QString text = it->second.end();
            if (!text.isEmpty())
                ended << text;
        }
    }
    stopReading(); // its retries would go on asking
    // Ahead of everything but what is on the line, which may finish, and a
    // step test's own stop, queued before it.
    m_stop.send(LineRequest::write(kControlRegister, kSoftDisableValue), [this](const LineEnd &end) {
        if (end.answered) {
            refresh(m_stop);
            return;
        }
        if (end.portLost())
            return; // the port's message tells it
        m_progress.set(0);
        m_notifier.message(softDisableLostText(end.failure));
    });
    if (!ended.isEmpty())
        m_notifier.message(ended.join(QLatin1Char(' ')));
}

QString DriveCommands::softDisableLostText(const DriveLink::Failure &failure)
{
    const QString soft = QStringLiteral("Soft disable");
    const QString why = capitalized(writeFailedText({soft, soft, 0}, failure));
    // The adapter's words are sentences of their own.
    if (failure.kind == DriveLink::Failure::Echoed)
        return why + QStringLiteral(". The drive may still be enabled.");
    return why + QStringLiteral(": %1 may still be enabled.").arg(theDriveAfter(why));
}

void DriveCommands::Button3Click()
{
    if (refusedToSend(m_link))
        return;
    sendCommand(m_user, kControlRegister, 0);
}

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
                           m_user.send(LineRequest::write(registerOf(InputSelect), kTestValue),
                                       [this](const LineEnd &end) {
                                           if (!end.answered)
                                               m_unanswered.tellWrite(end);
                                       });
                       });
}
