#include "linksettings.h"

#include "apperror.h"
#include "inifile.h"
#include "textnumbers.h"

namespace {
const QString kLinkSection = QStringLiteral("通信参数");
const QString kTerminalSection = QStringLiteral("终端地址");
const QString kPortKey = QStringLiteral("comnuber");
const QString kBaudKey = QStringLiteral("bps");
const QString kTerminalKey = QStringLiteral("rtuno");
} // namespace

LinkSettings LinkSettings::load(const IniFile &ini)
{
    LinkSettings s;
    s.portIndex = ini.readInteger(kLinkSection, kPortKey, s.portIndex);
    s.baudIndex = ini.readInteger(kLinkSection, kBaudKey, s.baudIndex);
    s.terminal = ini.readString(kTerminalSection, kTerminalKey, s.terminal);
    return s;
}

void LinkSettings::save(IniFile &ini) const
{
    ini.setInteger(kLinkSection, kPortKey, portIndex);
    ini.setInteger(kLinkSection, kBaudKey, baudIndex);
    ini.setString(kTerminalSection, kTerminalKey, terminal);
    ini.save();
}

uint8_t parseTerminalAddress(const QString &text)
{
    const int32_t value = textToInt(text);
    // Every slave obeys a write to address 0 without answering, and no
    // drive may answer 248 to 255.
    if (value < 1 || value > 247)
        throw AppError(QStringLiteral("Terminal address must be 1 to 247: 0 is the broadcast address "
                                      "and 248 to 255 are reserved."));
    return uint8_t(value);
}
