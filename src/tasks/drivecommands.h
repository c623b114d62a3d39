#pragma once

#include "drivelink.h"
#include "linequeue.h"

#include <QString>
#include <functional>
#include <vector>

class Notifier;
class ParameterImage;
class Progress;
class Unanswered;

// The commands on the drive as a whole: read with retries, save to
// EEPROM, soft enable and disable, clear, and the hidden test command.
class DriveCommands {
public:
    static constexpr uint16_t kEepromStoreValue = 1;
    static constexpr uint16_t kControlRegister = 0x800C;
    static constexpr uint16_t kSoftDisableValue = 64;
    static constexpr uint16_t kFullReadCount = 32;
    static constexpr uint16_t kRetryReadCount = 30;
    static constexpr int kReadRetryIntervalMs = 200;
    static constexpr int kReadRetryLimit = 50;
    static constexpr int kGaugeReading = 50;
    static constexpr uint16_t kTestValue = 130;
    // Silence this long from the first request of "Read Data to PC" is told
    // at once, while the retries go on.
    static constexpr int kSilenceNoticeMs = 2000;

    // Installed by the window.
    struct Hooks {
        // Nothing at all has come for kSilenceNoticeMs: the retries go on.
        std::function<void()> stillSilent;
        // The read was answered, gave up or was stopped.
        std::function<void()> readEnded;
        // Offered beside "overtime": a search for the drive. Unset: not offered.
        std::function<void()> findDrive;
    };
    Hooks &hooks() { return m_hooks; }

    DriveCommands(DriveLink &link, ParameterImage &image, Notifier &notifier, Progress &progress,
                  Unanswered &unanswered)
        : m_link(link), m_image(image), m_notifier(notifier), m_progress(progress), m_unanswered(unanswered),
          m_user(link, LinePriority::User),
          m_reader(link, LinePriority::User), m_stop(link, LinePriority::Stop) {}

    // "Read Data to PC"; linkOpen is the state of the open/close button.
    void Button12Click(bool linkOpen);
    void Button17Click(); // Save to EEPROM
    void Button5Click();  // Soft Enable
    // Soft disable: a stop command, refused only while the port is closed.
    // It ends whatever runs (the works added below, the last added first),
    // lets a write in flight finish, and goes next on the line.
    void Button4Click();
    void Button3Click();  // Clear
    void Button1Click();  // hidden test command, once confirmed

    // "Read Data to PC" for a caller that knows the link is open: after a
    // failed download, to show what the drive holds; then runs once the
    // read has ended, answered or not.
    void readBack(std::function<void()> then = {});

    // An accepted read gives the next read its full retries.
    void readAccepted();
    int readRetryCount() const { return m_readRetryCount; }
    // While "Read Data to PC" is asking, until it is answered or gives up.
    bool reading() const { return m_reading; }
    // Ends the retries of "Read Data to PC" without a box; the read on the
    // line keeps it until its answer or timeout, which run nothing.
    void stopReading();
    // What a read is sent to: "address 1 on /dev/ttyUSB0 at 9600 baud, 8N1".
    QString askedText() const;

    // Something that may be running when Soft disable is clicked. end()
    // stops it through its own stop, putting back the line settings and
    // terminal address it moved, and returns what to tell (empty: nothing).
    struct Work {
        std::function<bool()> running;
        std::function<QString()> end;
    };
    void addWork(const void *owner, Work work);
    // For the message of a lost port: a Soft disable still waiting for the line.
    QString interruptedText() const;
    void removeWork(const void *owner);

    // "The drive did not acknowledge Soft disable: it may still be enabled."
    static QString softDisableLostText(const DriveLink::Failure &failure);

private:
    void sendRead(uint16_t count);
    void readEnded(const LineEnd &end);
    void endReading();
    void storeEeprom();
    // A command's write: answered, the drive's values are read again (its
    // status changed); lost, the session's lost-write handling tells it.
    void sendCommand(LineUser &user, uint16_t reg, uint16_t value);
    void refresh(LineUser &user);

    DriveLink &m_link;
    ParameterImage &m_image;
    Notifier &m_notifier;
    Progress &m_progress;
    Unanswered &m_unanswered;
    LineUser m_user;   // commands and their refresh
    LineUser m_reader; // "Read Data to PC" and its retries
    LineUser m_stop;   // Soft disable, ahead of everything
    std::function<void()> m_afterRead;
    int m_readRetryCount = 0;
    Hooks m_hooks;
    std::vector<std::pair<const void *, Work>> m_works;
    bool m_reading = false;
    bool m_silent = false; // nothing has come for the read but silence
    int64_t m_readStartUs = 0;
};
