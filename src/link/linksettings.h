#pragma once

#include "settingslocation.h" // kIniFileName

#include <QString>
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

// The baud rates the settings' index counts in, as the window lists them.
inline constexpr int32_t kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

// The terminal address of the "Terminal:" text: a slave address, 1 to 247.
// Throws AppError for a text that is no integer or a number outside that.
uint8_t parseTerminalAddress(const QString &text);
