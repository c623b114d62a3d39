#pragma once

#include "comm.h"
#include "drivelink.h"
#include "settingslocation.h" // kIniFileName

#include <QString>
#include <QStringList>
#include <cstdint>

class IniFile;

// The link settings kept in isp.ini between runs: list positions of the
// port and the baud rate (-1 for none selected) and the terminal text.
struct LinkSettings {
    int portIndex = 0;
    int baudIndex = 3; // "9600"
    QString terminal = QStringLiteral("1");

    static LinkSettings load(const IniFile &ini);
    // All three entries in one write of the file; throws AppError when it
    // cannot write. A file IniFile refused is left as it is.
    void save(IniFile &ini) const;
};

// The line's other settings and the names typed into "Port:", kept in
// isp.ini under keys of their own beside LinkSettings' (programs that know
// only those ignore them). Missing or unknown values give the defaults.
struct LineSettings {
    static constexpr int kMaxRecentPorts = 10;

    Comm::Parity parity = Comm::Parity::None;
    int stopBits = 1;
    DriveLink::EchoMode echo = DriveLink::EchoMode::Auto;
    QStringList recentPorts; // most recent first, each once

    static LineSettings load(const IniFile &ini);
    // Changes the copy only: LinkSettings::save writes the file once.
    void store(IniFile &ini) const;
    // Puts a port name first, once; the oldest beyond the bound go. A name
    // the file could not hold back (empty, or with the separator) is left out.
    void rememberPort(const QString &name);
    // Parity, stop bits and echo, as the next opening of the port takes them.
    void applyTo(Comm &comm, DriveLink &link) const;
};

// "N", "E", "O" and back; a letter of either case. False for anything else.
QString parityLetter(Comm::Parity parity);
bool parseParity(const QString &text, Comm::Parity *parity);
// "auto", "on", "off" and back, in any case. False for anything else.
QString echoWord(DriveLink::EchoMode mode);
bool parseEchoMode(const QString &text, DriveLink::EchoMode *mode);

// "9600 baud, 8E1".
QString lineText(int32_t baud, Comm::Parity parity, int stopBits);
// What to check when no drive answers.
inline const QString kNoAnswerChecks =
    QStringLiteral("Check the drive's address and baud rate, the A/B wiring and the adapter's echo setting.");

// The baud rates the settings' index counts in, as the window lists them.
inline constexpr int32_t kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

// The terminal address of the "Terminal:" text: a slave address, 1 to 247.
// Throws AppError for a text that is no integer or a number outside that.
uint8_t parseTerminalAddress(const QString &text);
