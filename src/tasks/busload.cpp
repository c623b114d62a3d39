/*
 * Steps a list of drives through one verified download after another, driven by a timer rather
 * than by the downloads themselves. next() switches the address, refills the shared image and
 * starts a download; outcome() records its end and moves the index; a later tick() finds the line
 * free and calls next() again. Normal completion, cancelling, stopping, a failed switch and a lost
 * port all lead to finish(), which puts the address back and releases the line. m_inFlight tells
 * whether the drive at m_index still owes a result.
 */
#include "busload.h"

#include "apperror.h"
#include "drivelink.h"
#include "failurewords.h"
#include "handlerguard.h"
#include "replytimer.h"

#include <QStringList>

QString outcomeText(const DownloadOutcome &outcome)
{
    switch (outcome.kind) {
    case DownloadOutcome::Written:
        return QStringLiteral("loaded");
    case DownloadOutcome::Verified:
        return QStringLiteral("loaded and verified");
    case DownloadOutcome::NotTaken:
        return QStringLiteral("differs: ") + notTakenText(outcome.notTaken, QLocale());
    case DownloadOutcome::Unverified:
        return QStringLiteral("written, not verified: no answer to the read-back");
    case DownloadOutcome::Unacknowledged:
        break;
    }
    // With no acknowledgement, the text comes from how many table entries were written out of the
    // total and from the failure itself.
    DownloadStop stop;
    stop.written = outcome.written;
    stop.total = int(DownloadTable.size());
    stop.failure = outcome.failure;
    return downloadEndText(stop, DownloadWords::Cell);
}

BusLoad::BusLoad(DriveLink &link, ParameterImage &image, ParameterDownload &download, ReplyTimer &ticks)
    : m_link(link), m_image(image), m_download(download), m_ticks(ticks)
{
    m_ticks.setTimeoutHandler([this] { runGuarded(m_link.notifier(), [this] { tick(); }); });
}

BusLoad::~BusLoad()
{
    m_ticks.setEnabled(false);
    m_ticks.setTimeoutHandler(nullptr);
    // The hook captures this object, so it must not outlive it; after a finished run, finish() has
    // already taken it out.
    if (m_running)
        m_download.setOutcomeHook(nullptr);
}

void BusLoad::start(const ParameterImage &file, const std::vector<uint8_t> &addresses, uint8_t restoreAddress)
{
    if (m_running)
        return;
    m_file = file;
    m_results.clear();
    for (uint8_t address : addresses)
        m_results.push_back({address, Result::Waiting, {}});
    // Index and flags are reset before the timer and the hook are set, since both act on them.
    m_index = 0;
    m_restoreAddress = restoreAddress;
    m_restoreError.clear();
    m_cancelled = false;
    m_inFlight = false;
    m_running = true;
    m_download.setVerified(true);
    m_download.setOutcomeHook([this](const DownloadOutcome &o) { outcome(o); });
    m_ticks.setInterval(kStepMs);
    m_ticks.setEnabled(true);
    // Held between drives too: a command of the user's would go to the
    // drive just written, not one the user chose.
    m_download.lineUser().hold();
    next();
}

void BusLoad::next()
{
    // Cancelling is looked at here, between drives, which is why a download under way still runs
    // to its end.
    if (m_cancelled || m_index >= m_results.size()) {
        finish();
        return;
    }
    Result &result = m_results[m_index];
    try {
        if (m_hooks.switchTo)
            m_hooks.switchTo(result.address);
    } catch (const AppError &e) {
        // This drive is marked Failed before finish(), which then marks just the drives still
        // Waiting as cancelled. No further drive is tried.
        result.kind = Result::Failed;
        result.text = e.message();
        finish();
        return;
    }
    // As "Load From File": the window shows the file being written.
    m_image = m_file;
    m_image.markFromFile();
    if (m_hooks.showFile)
        m_hooks.showFile();
    result.kind = Result::Loading;
    result.text = QStringLiteral("loading...");
    if (m_hooks.changed)
        m_hooks.changed();
    // Set before the download starts, because outcome() ignores what arrives while the flag is
    // down.
    m_inFlight = true;
    m_download.start();
}

void BusLoad::outcome(const DownloadOutcome &outcome)
{
    if (!m_inFlight)
        return;
    m_inFlight = false;
    Result &result = m_results[m_index];
    // Words that were written but could not be read back count as Failed here, though the text
    // says they were written.
    result.kind = outcome.kind == DownloadOutcome::Verified ? Result::Verified : Result::Failed;
    result.text = outcomeText(outcome);
    ++m_index;
    if (m_hooks.changed)
        m_hooks.changed();
    // The next drive waits for the step: this runs inside the link's action.
}

QString BusLoad::stop()
{
    if (!m_running)
        return {};
    m_cancelled = true;
    QString text = QStringLiteral("Soft disable ended the bus load.");
    if (m_inFlight) {
        // The flag goes down before the download is stopped, so an outcome reported from within
        // that stop cannot overwrite the text set below.
        m_inFlight = false;
        Result &result = m_results[m_index];
        const QString where = m_download.stop();
        result.kind = Result::Failed;
        result.text = QStringLiteral("stopped by Soft disable");
        text = QStringLiteral("Soft disable ended the bus load at drive %1. %2").arg(result.address).arg(where);
        ++m_index;
    }
    finish();
    return text;
}

void BusLoad::tick()
{
    if (!m_running)
        return;
    if (m_inFlight) {
        if (m_download.running())
            return;
        // Ended without an end told: the port went, and said so.
        m_inFlight = false;
        Result &result = m_results[m_index];
        result.kind = Result::Failed;
        result.text = QStringLiteral("interrupted: ") + m_link.lostReason();
        // Marks the run as cut short, so that summary() adds "Cancelled." after a lost port too.
        m_cancelled = true;
        finish();
        return;
    }
    // Its own request still waits for its answer.
    if (m_download.lineUser().pending())
        return;
    next();
}

void BusLoad::finish()
{
    m_ticks.setEnabled(false);
    m_download.setOutcomeHook(nullptr);
    // If drive 2 of 4 fails to switch, m_index is 1: that entry keeps its Failed text and entries
    // 2 and 3 become NotLoaded.
    for (size_t i = m_index; i < m_results.size(); ++i) {
        if (m_results[i].kind == Result::Waiting) {
            m_results[i].kind = Result::NotLoaded;
            m_results[i].text = QStringLiteral("cancelled");
        }
    }
    // The address goes back while the line is still held, so other commands wait until it is in
    // place. A failure is kept for summary(), and the run still ends.
    try {
        if (m_hooks.switchTo)
            m_hooks.switchTo(m_restoreAddress);
    } catch (const AppError &e) {
        m_restoreError = e.message();
    }
    // Cleared before the hooks run, so the finished hook sees running() as false and may call
    // start() again.
    m_running = false;
    m_download.lineUser().release();
    if (m_hooks.changed)
        m_hooks.changed();
    if (m_hooks.finished)
        m_hooks.finished();
}

QString BusLoad::summary() const
{
    int loaded = 0;
    QStringList failed;
    for (const Result &r : m_results) {
        if (r.kind == Result::Verified)
            ++loaded;
        else
            failed.append(QStringLiteral("%1 (%2)").arg(r.address).arg(r.text));
    }
    QString text = QStringLiteral("%1 of %2 drives loaded and verified.").arg(loaded).arg(m_results.size());
    if (m_cancelled)
        text += QStringLiteral(" Cancelled.");
    if (!failed.isEmpty())
        text += QStringLiteral(" Not loaded: ") + failed.join(QStringLiteral("; ")) + QLatin1Char('.');
    if (!m_restoreError.isEmpty())
        text += QStringLiteral(" The port could not be opened again: ") + m_restoreError;
    return text;
}
