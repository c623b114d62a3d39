/*
 * Runs a chain of single-register writes with one outstanding at a time, driven by the callbacks
 * of the line. start() takes hold of the line and sends the first write; acknowledged() moves on
 * to the next, unacknowledged() repeats it or gives up, and both can lead to readBack().
 * readBackDone() lets go of the line, compares and hands the result over. These callbacks first
 * check running(), so one that arrives after the end changes nothing.
 */
#include "selectedwrite.h"

#include "drivelink.h"
#include "download.h"
#include "failurewords.h"
#include "parameterimage.h"
#include "replytimer.h"

bool SelectedWrite::running() const
{
    return m_running && m_user.holding();
}

void SelectedWrite::start(std::vector<Write> writes, std::function<void(const Result &)> done)
{
    m_writes = std::move(writes);
    m_done = std::move(done);
    m_result = Result{};
    m_result.total = int(m_writes.size());
    m_pos = 0;
    m_sends = 0;
    m_running = true;
    m_user.hold();
    // With nothing to write the drive is still read back, so done gets its result by the same
    // path.
    if (m_writes.empty())
        readBack();
    else
        sendCurrent();
}

void SelectedWrite::sendCurrent()
{
    ++m_sends;
    const Write &w = m_writes[m_pos];
    m_user.send(LineRequest::write(registerOf(w.word), w.value), [this](const LineEnd &e) {
        if (e.answered)
            acknowledged();
        else
            unacknowledged(e.failure);
    });
}

void SelectedWrite::acknowledged()
{
    if (!running())
        return;
    // m_pos is both the index of the next write and the number acknowledged: after the second of
    // three it is 2, and the third goes out.
    m_result.written = int(++m_pos);
    m_sends = 0;
    if (m_pos < m_writes.size())
        sendCurrent();
    else
        readBack();
}

void SelectedWrite::unacknowledged(const DriveLink::Failure &failure)
{
    if (!running())
        return;
    if (failure.kind == DriveLink::Failure::PortLost) {
        // From here on interruptionText() is empty, so the session has to ask for it before the
        // port's loss reaches this point.
        m_running = false; // the port's message tells where it stopped
        m_user.release();
        return;
    }
    // A refusal is an answer: sending the same value again changes nothing.
    if (failure.kind != DriveLink::Failure::Refused && m_sends < kSendsPerWrite) {
        // m_sends already counts the send that failed, so kSendsPerWrite = 4 allows three repeats.
        sendCurrent(); // the same value again: writing it twice does no harm
        return;
    }
    m_result.stoppedAt = m_writes[m_pos].word;
    m_result.failure = failure;
    readBack();
}

void SelectedWrite::readBack()
{
    m_read.start([this](bool answered) { readBackDone(answered); });
}

void SelectedWrite::readBackDone(bool answered)
{
    if (!running())
        return;
    m_running = false;
    m_user.release();
    m_result.readBack = answered;
    if (answered) {
        // What was meant: the drive's words with the acknowledged writes in them.
        RegisterBlock wanted = m_image.words();
        // Only acknowledged writes are laid over the words just read, so a difference can arise
        // only there: 70 written and 60 read back is reported, while words nobody wrote compare
        // equal.
        for (int i = 0; i < m_result.written; ++i)
            wanted[size_t(m_writes[size_t(i)].word)] = m_writes[size_t(i)].value;
        m_result.notTaken = compareSettings(wanted, m_image.words());
    }
    // Emptied before the call, so done cannot run twice for one start().
    if (auto done = std::exchange(m_done, nullptr))
        done(m_result);
}

QString SelectedWrite::interruptionText() const
{
    if (!running())
        return {};
    return QStringLiteral("Writing the chosen settings stopped with %1 of %2 written, so the drive may hold a mix "
                          "of old and new values.")
        .arg(m_result.written)
        .arg(m_result.total);
}

QString SelectedWrite::Result::text(const QLocale &locale) const
{
    QString text;
    const auto registers = [](int n) {
        return n == 1 ? QStringLiteral("1 register") : QStringLiteral("%1 registers").arg(n);
    };
    if (stoppedAt >= 0) {
        text = unacknowledgedText(stoppedAt, failure, kSendsPerWrite);
        text += written == 0
            ? QStringLiteral(" Writing stopped before any of %1 was written, so the drive holds its old values%2.")
                  .arg(registers(total),
                       mayHaveTaken(failure) ? QStringLiteral(", %1 perhaps excepted")
                                                   .arg(QLatin1String(kRegisterMap[size_t(stoppedAt)].name))
                                             : QString())
            : QStringLiteral(" Writing stopped with %1 of %2 written, so the drive now holds a mix of old and new "
                             "values.")
                  .arg(written)
                  .arg(registers(total));
    } else {
        text = QStringLiteral("%1 of %2 written.").arg(written).arg(registers(total));
    }
    if (!readBack)
        return text + QStringLiteral(" The drive did not answer the read-back, so nothing is verified.");
    if (!notTaken.empty())
        return text + QStringLiteral(" The drive did not take: %1.").arg(notTakenText(notTaken, locale));
    // A stopped run never claims to be verified, even when all its acknowledged writes are held.
    return stoppedAt >= 0 ? text : text + QStringLiteral(" Verified: the drive holds every value written.");
}
