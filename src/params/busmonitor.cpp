/*
 * Asks the drives of a list in turn, one read at a time, and keeps what each of them last said. A
 * tick checks that the interval has passed and the line is free, then send() asks the drive whose
 * turn it is. The link's actions lead to answered() or unanswered(), and both go through
 * readEnded(), which frees the monitor for the next read and moves the turn on. findDrives()
 * empties the list and the search's hooks fill it again; ticks send nothing meanwhile. Others use
 * the same link, so ownership of a pending request is checked each time and not assumed.
 */
#include "busmonitor.h"

#include "comm.h"
#include "download.h"
#include "drivelink.h"
#include "handlerguard.h"
#include "lineclock.h"
#include "parametertable.h"
#include "replytimer.h"

#include <QStringList>
#include <algorithm>
#include <numeric>
#include <utility>

namespace {
const QString kAnsweredName = QStringLiteral("BusDriveAnswered");
constexpr int kSoftDisableBit = 6;
} // namespace

// Names only the bits below kSoftDisableBit, which softDisabled() reports instead. With six names,
// 0x05 gives the first and the third, and 0x40 alone gives "none".
QString warningsText(uint16_t warnings, const QStringList &lampNames)
{
    QStringList set;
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
    : m_link(link), m_ticks(ticks), m_clock(clock), m_search(link, searchTicks)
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
    // The tick handler captures this, so it is stopped and removed before the members go. The
    // link's actions are cleared only while they belong to this monitor's read; another sender's
    // stay in place.
    m_ticks.setEnabled(false);
    m_ticks.setTimeoutHandler(nullptr);
    if (ownReadInFlight()) {
        m_link.setReplyAction(DriveLink::NoAction());
        m_link.setTimeoutAction(DriveLink::NoAction());
    }
}

void BusMonitor::setIntervalMs(int ms)
{
    // Takes effect at the next tick, which compares the time passed with this value. The timer
    // itself runs at kLookMs and needs no change.
    m_intervalMs = ms;
}

void BusMonitor::start()
{
    if (m_running)
        return;
    m_running = true;
    m_lastEndUs = m_clock.nowUs() - int64_t(m_intervalMs) * 1000; // the first read at once
    // The timer only looks. The interval is measured in tick() from the end of the last read, so a
    // read held up by a busy line goes out at the first look after the line is free.
    m_ticks.setInterval(kLookMs);
    m_ticks.setEnabled(true);
    tick();
}

void BusMonitor::stop()
{
    // A read already on the line is left to end, and its result is still entered for its drive.
    m_running = false;
    m_ticks.setEnabled(false);
}

bool BusMonitor::ownReadInFlight() const
{
    // m_asking alone is not enough: it stays set when another's send has replaced the read. The
    // action's name shows whose request is waiting now.
    return m_asking && m_link.awaitingAnswer() && m_link.replyAction().name == kAnsweredName;
}

bool BusMonitor::lineFree() const
{
    if (!m_link.comm().isOpen() || m_link.exclusive())
        return false;
    if (!m_link.awaitingAnswer())
        return true;
    // A request whose timeout runs is someone's transaction until it ends.
    if (m_link.timer().isEnabled())
        return false;
    // With no timeout running, nothing would end this request, so it stops blocking the line once
    // it is kForeignRequestMs old.
    return m_clock.nowUs() - m_link.sentUs() >= int64_t(kForeignRequestMs) * 1000;
}

void BusMonitor::tick()
{
    if (!m_running || m_drives.empty() || searching())
        return;
    if (ownReadInFlight())
        return; // the link's timer ends it
    // Another's send took the line from under it: asked again, not counted.
    if (std::exchange(m_asking, false))
        m_lastEndUs = m_clock.nowUs();
    // A read that was just displaced waits a full interval from now. m_next has not moved, so the
    // same drive is asked again.
    if (m_clock.nowUs() - m_lastEndUs < int64_t(m_intervalMs) * 1000)
        return;
    // Checked right before the send: one request is on the line at a time,
    // and whoever sends second would replace the first.
    if (!lineFree())
        return;
    // m_next may be equal to the size: with three drives it is 3 after the last one, and 3 % 3
    // starts again at the first.
    send(m_drives[m_next % m_drives.size()].address);
}

void BusMonitor::send(uint8_t address)
{
    m_asking = true;
    m_link.queryRead(kFirstRegister, kReadCount, address);
    std::weak_ptr<int> alive = m_alive;
    // The action carries the address and not an index, because the list may have changed by the
    // time the answer comes.
    m_link.setReplyAction({kAnsweredName, [this, alive, address] {
                               if (!alive.expired())
                                   answered(address);
                           }});
    m_link.setTimeoutAction({QStringLiteral("BusDriveUnanswered"), [this, alive, address] {
                                 m_link.timer().setEnabled(false);
                                 if (!alive.expired())
                                     unanswered(address);
                             }});
}

// Common end of answered and unanswered reads. The next interval counts from here, even when the
// address is no longer listed; the callers then drop the result.
BusDrive *BusMonitor::readEnded(uint8_t address)
{
    m_asking = false;
    m_lastEndUs = m_clock.nowUs();
    for (size_t i = 0; i < m_drives.size(); ++i) {
        if (m_drives[i].address == address) {
            m_next = i + 1; // the next drive's turn, whatever this one said
            return &m_drives[i];
        }
    }
    return nullptr; // the list changed meanwhile
}

void BusMonitor::answered(uint8_t address)
{
    BusDrive *drive = readEnded(address);
    if (!drive)
        return;
    const std::vector<uint16_t> &words = m_link.queryAnswer();
    // A shorter answer leaves the earlier values as they were, though the drive still counts as
    // answered.
    if (words.size() >= kReadCount) {
        // The variant is the high byte of its word: 0x0312 gives 3.
        drive->variant = words[DriveVariant] >> 8;
        drive->supply = words[SupplyVoltage];
        drive->warnings = words[WarningStates];
    }
    drive->state = BusDrive::State::Answered;
    drive->refreshedUs = m_clock.nowUs();
    changed();
}

void BusMonitor::unanswered(uint8_t address)
{
    BusDrive *drive = readEnded(address);
    if (!drive)
        return;
    // A refusal is an answer: the drive is there.
    const bool refused = m_link.failure().kind == DriveLink::Failure::Refused;
    // Only the state changes. The values and refreshedUs still tell what the last answer brought
    // and when.
    drive->state = refused ? BusDrive::State::Refused : BusDrive::State::NoAnswer;
    changed();
}

void BusMonitor::findDrives()
{
    if (searching() || refusedToSend(m_link))
        return;
    std::vector<uint8_t> addresses(kLastAddress);
    // Addresses run from 1 to kLastAddress; 0 is left out because it is the broadcast address.
    std::iota(addresses.begin(), addresses.end(), uint8_t(1));
    const ScanPlan::Line line{m_link.comm().baudRate(), m_link.comm().parity()};
    // The search asks through the terminal address; it goes back afterwards.
    m_addressBeforeSearch = m_link.terminalAddress();
    // Emptied before the search starts, since searchFound() inserts without looking for an entry
    // with the same address.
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
    if (found.variant < 0)
        drive.state = BusDrive::State::Refused;
    // Keeps the list sorted by address in whatever order drives are found: 7 goes in between 3 and
    // 9.
    const auto at = std::lower_bound(m_drives.begin(), m_drives.end(), drive.address,
                                     [](const BusDrive &d, uint8_t address) { return d.address < address; });
    m_drives.insert(at, drive);
    changed();
}

void BusMonitor::searchEnded()
{
    // Put back before the callback runs, so its receiver already sees the address from before the
    // search.
    m_link.setTerminalAddress(m_addressBeforeSearch);
    if (onSearchEnded)
        onSearchEnded();
}

void BusMonitor::changed()
{
    if (onDrivesChanged)
        onDrivesChanged();
}
