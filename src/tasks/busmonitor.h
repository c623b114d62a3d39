#pragma once

#include "drivesearch.h"
#include "linequeue.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DriveLink;
class LineClock;
class ReplyTimer;

// One drive on the open port, as its last refresh left it.
struct BusDrive {
    enum class State { NotRead, Answered, NoAnswer, Refused };
    uint8_t address = 0;
    int variant = -1; // the drive's variant code; -1 until known
    State state = State::NotRead;
    int64_t refreshedUs = -1; // line clock, at the last answer
    uint16_t warnings = 0;    // WarningStates, as last answered
    uint16_t supply = 0;      // SupplyVoltage, as last answered
};

// "Short, Over current" from the lamps' names, for the six warning bits
// below Soft Disable; "none" when none is set.
QString warningsText(uint16_t warnings, const QStringList &lampNames);
bool softDisabled(uint16_t warnings);
// "24.02 V", as the window shows the supply voltage.
QString supplyText(uint16_t word, const QLocale &locale);

// Keeps the drives found on the open port and refreshes them in turn, one
// read an interval, in the pauses of everyone else's transactions: a read goes
// out only while no request awaits its answer, nothing holds the link and
// the port is open, and it asks the drive by its own address, leaving the
// terminal address alone. Answers are kept here, never in the copy of the
// drive in use. A drive that stops answering stays listed, marked, and is
// asked again on the next round.
class BusMonitor {
public:
    // From the end of one read to the next: counted from the end, a poller
    // with the same interval whose tick fell in one read gets the line at
    // its next tick, instead of losing every tick to reads in lockstep.
    static constexpr int kDefaultIntervalMs = 200;
    // How often it looks whether the interval is over and the line free.
    static constexpr int kLookMs = 20;
    // One read brings the variant, the supply voltage and the warnings.
    static constexpr uint16_t kFirstRegister = 0x8000;
    static constexpr uint16_t kReadCount = 13;
    static constexpr uint8_t kLastAddress = 247;

    // ticks: the looks at the line; searchTicks: the search's.
    BusMonitor(DriveLink &link, ReplyTimer &ticks, ReplyTimer &searchTicks, LineClock &clock);
    ~BusMonitor();

    const std::vector<BusDrive> &drives() const { return m_drives; }

    void start();
    void stop();
    bool running() const { return m_running; }
    void setIntervalMs(int ms);
    // A read of the next drive, once the interval is over and the line free.
    void tick();

    // Looks for drives at every address on the port's line as it is open
    // now, all of them; the list becomes what answers. Refused (with a box)
    // while the port is closed or a download runs.
    void findDrives();
    void cancelSearch();
    const DriveSearch &search() const { return m_search; }
    bool searching() const { return m_search.end() == DriveSearch::End::Running; }

    // Installed by the page above.
    std::function<void()> onDrivesChanged;  // a drive added, or refreshed
    std::function<void()> onSearchProgress; // a try sent
    std::function<void()> onSearchEnded;

private:
    void send(uint8_t address);
    // Its read ended, answered or not: the drive asked, if still listed.
    BusDrive *readEnded(uint8_t address);
    void answered(uint8_t address, const std::vector<uint16_t> &words);
    void unanswered(uint8_t address, const DriveLink::Failure &failure);
    void searchFound(const DriveSearch::Found &found);
    void searchEnded();
    void changed();

    DriveLink &m_link;
    // Last on the line: the refresh goes when nobody else waits. Declared
    // before the search, which may still be asking when this goes.
    LineUser m_user;
    ReplyTimer &m_ticks;
    LineClock &m_clock;
    DriveSearch m_search;
    std::vector<BusDrive> m_drives;
    size_t m_next = 0;
    bool m_running = false;
    int m_intervalMs = kDefaultIntervalMs;
    int64_t m_lastEndUs = 0; // when its last read was answered or given up on
    uint8_t m_addressBeforeSearch = 0;
};
