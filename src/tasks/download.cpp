/*
 * Steps through DownloadTable by position, turning each entry into one register write whose answer
 * decides the next step: advance, resend or give up. The position moves only on an
 * acknowledgement, so it serves both as the index of the write in hand and as the count of those
 * done. After the last one, the run ends or goes on to a read-back under the same hold of the
 * line. The handlers check running() first, so an answer that comes after the end changes nothing.
 */
#include "download.h"

#include "comm.h"
#include "comparison.h"
#include "failurewords.h"
#include "notifier.h"
#include "parameterimage.h"
#include "progress.h"
#include "replytimer.h"

void ParameterDownload::start()
{
    prepare();
    sendFirst();
}

void ParameterDownload::prepare()
{
    m_downloadPos = 0;
    m_running = true;
    m_verifying = false;
    // Copied now because the read-back puts the drive's answers into m_image; the comparison at
    // the end needs the values that were meant to be written.
    m_written = m_image.words();
    // Must be asked before hold(): afterwards holding() would be true, and end() would never
    // release a line taken here.
    m_ownHold = !m_user.holding();
    m_user.hold();
    m_progress.set(0);
    m_sends = 0;
}

void ParameterDownload::sendFirst()
{
    // Position and send count both at zero mean prepare() has run and nothing has gone out, so a
    // second call cannot send the first write twice.
    if (running() && m_downloadPos == 0 && m_sends == 0)
        sendCurrent();
}

void ParameterDownload::sendCurrent()
{
    // Counted before sending, so unacknowledged() sees a number that includes the send that just
    // failed.
    ++m_sends;
    const int word = DownloadTable[size_t(m_downloadPos)];
    LineRequest write = LineRequest::write(registerOf(word), m_image.word(word));
    write.ownProgress = true;
    m_user.send(std::move(write), [this](const LineEnd &e) {
        if (e.answered)
            DownloadStep();
        else
            unacknowledged(e.failure);
    });
}

void ParameterDownload::end()
{
    // Leaves m_downloadPos and m_sends as they are: the callers still build their texts and
    // outcomes from them.
    m_running = false;
    m_verifying = false;
    if (m_ownHold)
        m_user.release();
}

void ParameterDownload::DownloadStep()
{
    if (!running())
        return;
    m_image.markFromDrive(DownloadTable[size_t(m_downloadPos)], 1);
    ++m_downloadPos;
    // The gauge counts acknowledged writes only.
    m_progress.set(100 * m_downloadPos / int(DownloadTable.size()));
    if (m_downloadPos >= int(DownloadTable.size())) {
        finish();
        return;
    }
    // Each register gets its own full set of sends; retries used on one do not shorten the next.
    m_sends = 0;
    sendCurrent();
}

void ParameterDownload::unacknowledged(const DriveLink::Failure &failure)
{
    if (!running())
        return;
    if (failure.kind == DriveLink::Failure::PortLost) {
        end(); // the port's message tells where it stopped
        return;
    }
    // A refusal is an answer, and an echoing adapter stays one: sending the
    // same value again changes nothing.
    const bool final = failure.kind == DriveLink::Failure::Refused || failure.kind == DriveLink::Failure::Echoed;
    // With kSendsPerWrite at 4, failures one to three find m_sends at 1, 2 and 3 and send again;
    // the fourth finds 4 and gives up.
    if (!final && m_sends < kSendsPerWrite) {
        sendCurrent(); // the same value again: writing it twice does no harm
        return;
    }
    // Ended before anything is reported, so the hook or the read-back finds the download no longer
    // running and the line released if it was taken here.
    end();
    DownloadStop stop = stoppedAt(DownloadTable[size_t(m_downloadPos)], m_downloadPos);
    stop.failure = failure;
    stop.attempts = m_sends;
    DownloadOutcome outcome;
    outcome.kind = DownloadOutcome::Unacknowledged;
    outcome.failure = failure;
    outcome.written = m_downloadPos;
    outcome.text = downloadEndText(stop, DownloadWords::Box);
    // Settled before report() runs the hook, which could install or clear a hook itself.
    const bool toldElsewhere = bool(m_outcomeHook);
    report(std::move(outcome));
    if (!toldElsewhere && m_readBack) {
        // Once the drive's values are in, the gauge shows again how far the
        // download got, not the read.
        const int acked = m_downloadPos;
        m_readBack([this, acked] { m_progress.set(100 * acked / int(DownloadTable.size())); });
    }
}

void ParameterDownload::finish()
{
    if (!m_verified) {
        // Without a hook this end shows no message; the gauge, already at 100, is left standing.
        end();
        if (m_outcomeHook)
            report({DownloadOutcome::Written, {}, m_downloadPos, {}, {}});
        return;
    }
    // Still exclusive: no command and no poll comes between the writes and
    // the read that checks them.
    m_verifying = true;
    m_verifyRead.start([this](bool answered) { readBackDone(answered); });
}

void ParameterDownload::readBackDone(bool answered)
{
    if (!running())
        return; // the port went meanwhile, and said so
    end();
    DownloadOutcome outcome;
    outcome.written = m_downloadPos;
    if (!answered) {
        outcome.kind = DownloadOutcome::Unverified;
        outcome.text = QStringLiteral("All %1 values were written, but the drive did not answer the read-back, so "
                                      "the download is not verified.")
                           .arg(DownloadTable.size());
        report(std::move(outcome));
        return;
    }
    // The image holds what the drive answered now.
    outcome.notTaken = compareSettings(m_written, m_image.words());
    if (outcome.notTaken.empty()) {
        outcome.kind = DownloadOutcome::Verified;
        outcome.text = QStringLiteral("Download complete, verified: the drive holds every setting of the file.");
        report(std::move(outcome));
        return;
    }
    outcome.kind = DownloadOutcome::NotTaken;
    outcome.text = QStringLiteral("All %1 values were written, but the drive did not take %2: %3. The window "
                                  "shows what the drive holds.")
                       .arg(DownloadTable.size())
                       .arg(outcome.notTaken.size() == 1 ? QStringLiteral("this setting")
                                                         : QStringLiteral("these settings"))
                       .arg(notTakenText(outcome.notTaken, QLocale()));
    report(std::move(outcome));
}

void ParameterDownload::report(DownloadOutcome outcome)
{
    if (m_outcomeHook)
        m_outcomeHook(outcome);
    else
        m_link.notifier().message(outcome.text);
}

QString ParameterDownload::stop()
{
    if (!running())
        return {};
    // Taken before end(), after which interruptionText() would return an empty string.
    const QString where = interruptionText();
    // The write on the line, if any, ends without running anything.
    m_user.cancel();
    end();
    return where;
}

QString ParameterDownload::interruptionText() const
{
    if (!running())
        return {};
    // Has to come before the table lookup below: while verifying, m_downloadPos equals the table's
    // size and would index past its end.
    if (m_verifying)
        return QStringLiteral("The download had written all %1 values; they were not verified.")
            .arg(DownloadTable.size());
    // m_sends is 0 here only between prepare() and sendFirst(), when the first register's write
    // has not gone out.
    return downloadStoppedText(DownloadTable[size_t(m_downloadPos)], m_downloadPos, m_sends > 0);
}

DownloadStop stoppedAt(int word, int written)
{
    DownloadStop stop;
    stop.name = QLatin1String(kRegisterMap[size_t(word)].name);
    stop.reg = registerHex(registerOf(word));
    stop.written = written;
    stop.total = int(DownloadTable.size());
    return stop;
}

QString downloadStoppedText(int word, int written, bool sent)
{
    DownloadStop stop = stoppedAt(word, written);
    stop.sent = sent;
    return downloadEndText(stop, DownloadWords::Line);
}

QString unacknowledgedText(int word, const DriveLink::Failure &failure, int attempts)
{
    return capitalized(writeFailedText({QStringLiteral("%1 (register %2)")
                                            .arg(QLatin1String(kRegisterMap[size_t(word)].name),
                                                 registerHex(registerOf(word))),
                                        {},
                                        attempts},
                                       failure))
        + QLatin1Char('.');
}

QString notTakenText(const std::vector<Difference> &rows, const QLocale &locale)
{
    QStringList texts;
    for (const Difference &d : rows)
        texts.append(QStringLiteral("%1 (register %2): file %3, drive %4")
                         .arg(d.name(), registerHex(registerOf(d.word)), d.wantedText(locale), d.heldText(locale)));
    return texts.join(QStringLiteral("; "));
}
