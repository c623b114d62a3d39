/*
 * Keeps a list of drives, sorted by address, and refreshes it by reading one drive at a time in
 * turn whenever the line is idle. tick() decides whether a read is due, send() issues it, and its
 * ending comes back through answered() or unanswered(), both of which use readEnded() to restart
 * the interval and pass the turn on. A search empties the list and refills it as drives are found;
 * refreshing pauses meanwhile, and the terminal address is put back when the search ends.
 */
#include "busmonitor.h"

#include "comm.h"
#include "drivelink.h"
#include "handlerguard.h"
#include "lineclock.h"
#include "parameterimage.h"
#include "parametertable.h"
#include "replytimer.h"
#include "sendgate.h"

#include <QStringList>
#include <algorithm>
#include <numeric>
#include <utility>

namespace {
// Bits 0 to 5 are named as warnings; bit 6, mask 0x40, is asked for separately through
// softDisabled().
constexpr int kSoftDisableBit = 6;
} // namespace

QString warningsText(uint16_t warnings, const QStringList &lampNames)
{
    QStringList set;
    // A word of 0x0005 gives the names at 0 and 2, while 0x0040 gives "none". A shorter name list
    // ends the loop early.
    for (int bit = 0; bit < kSoftDisableBit && bit < lampNames.size(); ++bit) {
        if ((warnings >> bit) & 1)
            set.append(lampNames[bit]);
    }
    return set.isEmpty() ? QStringLiteral("none") : set.join(QStringLiteral(", "));
}

bool softDisabled(uint16_t warnings)
{
    return (warnings >> kSoftDisableBit) & 1;
}

QString supplyText(uint16_t word, const QLocale &locale)
{
    const Parameter &p = parameterNamed("SupplyVoltage");
    return parameterText(p, word, locale) + QStringLiteral(" ") + QLatin1String(p.unit);
}

BusMonitor::BusMonitor(DriveLink &link, ReplyTimer &ticks, ReplyTimer &searchTicks, LineClock &clock)
    : m_link(link), m_user(link, LinePriority::BusRefresh), m_ticks(ticks), m_clock(clock),
      m_search(link, searchTicks)
{
    m_ticks.setTimeoutHandler([this] { runGuarded(m_link.notifier(), [this] { tick(); }); });
    DriveSearch::Hooks &hooks = m_search.hooks();
    hooks.found = [this](const DriveSearch::Found &found) { searchFound(found); };
    hooks.progress = [this] {
        if (onSearchProgress)
            onSearchProgress();
    };
    hooks.finished = [this] { searchEnded(); };
}

BusMonitor::~BusMonitor()
{
    m_ticks.setEnabled(false);
    m_ticks.setTimeoutHandler(nullptr);
}

void BusMonitor::setIntervalMs(int ms)
{
    m_intervalMs = ms;
}

void BusMonitor::start()
{
    if (m_running)
        return;
    m_running = true;
    m_lastEndUs = m_clock.nowUs() - int64_t(m_intervalMs) * 1000; // the first read at once
    m_ticks.setInterval(kLookMs);
    m_ticks.setEnabled(true);
    // Called directly so the first read need not wait for the timer's first tick.
    tick();
}

void BusMonitor::stop()
{
    // A read already sent is not withdrawn here; its answer still updates the list.
    m_running = false;
    m_ticks.setEnabled(false);
}

void BusMonitor::tick()
{
    if (!m_running || m_drives.empty() || searching())
        return;
    if (m_user.pending())
        return; // its own read ends by its answer or timeout
    if (m_clock.nowUs() - m_lastEndUs < int64_t(m_intervalMs) * 1000)
        return;
    // The refresh takes the pauses only: nobody else on the line or waiting.
    if (!m_link.comm().isOpen() || !m_link.queue().idle())
        return;
    // m_next may equal the list size after the last drive's turn: with three drives, 3 % 3 leads
    // back to the first.
    send(m_drives[m_next % m_drives.size()].address);
}

void BusMonitor::send(uint8_t address)
{
    LineRequest read = LineRequest::read(kFirstRegister, kReadCount, LineRequest::Answer::Keep);
    read.slave = address;
    // The address is captured instead of an index or pointer, since a search may empty or reorder
    // the list before the answer comes.
    m_user.send(std::move(read), [this, address](const LineEnd &end) {
        if (end.answered)
            answered(address, end.words);
        else if (end.portLost())
            m_lastEndUs = m_clock.nowUs();
        else
            unanswered(address, end.failure);
    });
}

BusDrive *BusMonitor::readEnded(uint8_t address)
{
    // The interval runs from the end of a read, so a slow answer or a timeout does not shorten the
    // pause after it.
    m_lastEndUs = m_clock.nowUs();
    for (size_t i = 0; i < m_drives.size(); ++i) {
        if (m_drives[i].address == address) {
            m_next = i + 1; // the next drive's turn, whatever this one said
            return &m_drives[i];
        }
    }
    return nullptr; // the list changed meanwhile
}

void BusMonitor::answered(uint8_t address, const std::vector<uint16_t> &words)
{
    BusDrive *drive = readEnded(address);
    if (!drive)
        return;
    // A shorter answer keeps the earlier values but still counts as Answered.
    if (words.size() >= kReadCount) {
        // The variant is the high byte: 0x0312 gives 3.
        drive->variant = words[DriveVariant] >> 8;
        drive->supply = words[SupplyVoltage];
        drive->warnings = words[WarningStates];
    }
    drive->state = BusDrive::State::Answered;
    drive->refreshedUs = m_clock.nowUs();
    changed();
}

void BusMonitor::unanswered(uint8_t address, const DriveLink::Failure &failure)
{
    BusDrive *drive = readEnded(address);
    if (!drive)
        return;
    // A refusal is an answer: the drive is there.
    const bool refused = failure.kind == DriveLink::Failure::Refused;
    // The values last read stay in place in either case; the state tells that they were not
    // renewed.
    drive->state = refused ? BusDrive::State::Refused : BusDrive::State::NoAnswer;
    changed();
}

void BusMonitor::findDrives()
{
    if (searching() || refusedToSend(m_link))
        return;
    std::vector<uint8_t> addresses(kLastAddress);
    // Fills in 1, 2, 3 and so on up to kLastAddress, leaving out 0.
    std::iota(addresses.begin(), addresses.end(), uint8_t(1));
    const ScanPlan::Line line{m_link.comm().baudRate(), m_link.comm().parity()};
    // The search asks through the terminal address; it goes back afterwards.
    m_addressBeforeSearch = m_link.terminalAddress();
    m_drives.clear();
    m_next = 0;
    changed();
    m_search.start(ScanPlan({}, {}, addresses, {line, 1}), false, line);
}

void BusMonitor::cancelSearch()
{
    m_search.cancel();
}

void BusMonitor::searchFound(const DriveSearch::Found &found)
{
    if (found.at.address == 0)
        return; // every drive hears the broadcast address, none answers it
    BusDrive drive;
    drive.address = found.at.address;
    drive.variant = found.variant;
    // A negative variant marks a drive that was found without its variant being read.
    if (found.variant < 0)
        drive.state = BusDrive::State::Refused;
    // Finds the first address not below the new one, so 5 goes between 2 and 7 whatever the order
    // of discovery.
    const auto at = std::lower_bound(m_drives.begin(), m_drives.end(), drive.address,
                                     [](const BusDrive &d, uint8_t address) { return d.address < address; });
    m_drives.insert(at, drive);
    changed();
}

void BusMonitor::searchEnded()
{
    // Restored before the hook, so whoever it informs already finds the earlier address in place.
    m_link.setTerminalAddress(m_addressBeforeSearch);
    if (onSearchEnded)
        onSearchEnded();
}

void BusMonitor::changed()
{
    if (onDrivesChanged)
        onDrivesChanged();
}
