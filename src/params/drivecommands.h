#pragma once

#include "drivelink.h"

class Notifier;
class ParameterImage;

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

    DriveCommands(DriveLink &link, ParameterImage &image, Notifier &notifier)
        : m_link(link), m_image(image), m_notifier(notifier) {}

    // "Read Data to PC"; linkOpen is the state of the open/close button.
    void Button12Click(bool linkOpen);
    void Button17Click(); // Save to EEPROM
    void Button5Click();  // Soft Enable
    void Button4Click();  // Soft disable
    void Button3Click();  // Clear
    void Button1Click();  // hidden test command, once confirmed

    // "Read Data to PC" for a caller that knows the link is open: after a
    // failed download, to show what the drive holds.
    void readBack();

    // An accepted read gives the next read its full retries.
    void readAccepted() { m_readRetryCount = 0; }
    int readRetryCount() const { return m_readRetryCount; }

    Action ReadRetryAction();
    Action SaveEepromAction();
    Action RefreshAction();

private:
    void armRead();

    DriveLink &m_link;
    ParameterImage &m_image;
    Notifier &m_notifier;
    int m_readRetryCount = 0;
};
