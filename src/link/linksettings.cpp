/*
 * Keeps the serial link's settings in an ini file and converts parity, echo mode and terminal
 * address between text and typed values. Both load functions begin with the defaults of their
 * struct and replace only what the file gives. LineSettings::store changes nothing but the IniFile
 * object, so it has to run before LinkSettings::save for its entries to reach the file in that
 * same write. The text functions come in pairs, and each parser compares against the output of its
 * writer, so the two directions cannot drift apart.
 */
#include "linksettings.h"

#include "apperror.h"
#include "inifile.h"
#include "textnumbers.h"

namespace {
const QString kLinkSection = QStringLiteral("通信参数");
const QString kTerminalSection = QStringLiteral("终端地址");
// The spelling of these keys is the file format: under a changed key an existing entry would count
// as missing and its default would apply.
const QString kPortKey = QStringLiteral("comnuber");
const QString kBaudKey = QStringLiteral("bps");
const QString kTerminalKey = QStringLiteral("rtuno");
const QString kParityKey = QStringLiteral("parity");
const QString kStopBitsKey = QStringLiteral("stopbits");
const QString kEchoKey = QStringLiteral("echo");
const QString kRecentPortsKey = QStringLiteral("recentports");
// Between the names of recentports: no device path or host name has it.
const QChar kPortSeparator = QLatin1Char('|');
// The longest value IniFile reads back.
constexpr int kMaxValueLength = 2047;
} // namespace

LinkSettings LinkSettings::load(const IniFile &ini)
{
    LinkSettings s;
    s.portIndex = ini.readInteger(kLinkSection, kPortKey, s.portIndex);
    s.baudIndex = ini.readInteger(kLinkSection, kBaudKey, s.baudIndex);
    // The terminal stays text here; its range is checked in parseTerminalAddress.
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

QString parityLetter(Comm::Parity parity)
{
    switch (parity) {
    case Comm::Parity::Even:
        return QStringLiteral("E");
    case Comm::Parity::Odd:
        return QStringLiteral("O");
    default:
        return QStringLiteral("N");
    }
}

bool parseParity(const QString &text, Comm::Parity *parity)
{
    // Writes *parity only on a match, so a caller can preset a default and ignore the result. " e
    // " gives Even.
    for (Comm::Parity p : {Comm::Parity::None, Comm::Parity::Even, Comm::Parity::Odd}) {
        if (text.trimmed().compare(parityLetter(p), Qt::CaseInsensitive) == 0) {
            *parity = p;
            return true;
        }
    }
    return false;
}

QString echoWord(DriveLink::EchoMode mode)
{
    switch (mode) {
    case DriveLink::EchoMode::On:
        return QStringLiteral("on");
    case DriveLink::EchoMode::Off:
        return QStringLiteral("off");
    default:
        return QStringLiteral("auto");
    }
}

bool parseEchoMode(const QString &text, DriveLink::EchoMode *mode)
{
    for (auto m : {DriveLink::EchoMode::Auto, DriveLink::EchoMode::On, DriveLink::EchoMode::Off}) {
        if (text.trimmed().compare(echoWord(m), Qt::CaseInsensitive) == 0) {
            *mode = m;
            return true;
        }
    }
    return false;
}

LineSettings LineSettings::load(const IniFile &ini)
{
    LineSettings s;
    parseParity(ini.readString(kLinkSection, kParityKey, QString()), &s.parity);
    const int stopBits = ini.readInteger(kLinkSection, kStopBitsKey, s.stopBits);
    // Any other number in the file leaves the default of 1.
    if (stopBits == 1 || stopBits == 2)
        s.stopBits = stopBits;
    parseEchoMode(ini.readString(kLinkSection, kEchoKey, QString()), &s.echo);
    // Each name goes through rememberPort, which trims it, keeps it once and applies the bound:
    // "A|B|A" is taken from the back and ends as A, B.
    const QStringList names =
        ini.readString(kLinkSection, kRecentPortsKey, QString()).split(kPortSeparator, Qt::SkipEmptyParts);
    // Oldest first, so that the newest ends up in front.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        s.rememberPort(*it);
    return s;
}

void LineSettings::store(IniFile &ini) const
{
    ini.setString(kLinkSection, kParityKey, parityLetter(parity));
    ini.setInteger(kLinkSection, kStopBitsKey, stopBits);
    ini.setString(kLinkSection, kEchoKey, echoWord(echo));
    // Shortens a copy, so the list in memory stays whole. The oldest names go first; a single name
    // over the limit leaves an empty entry.
    QStringList kept = recentPorts;
    while (!kept.isEmpty() && kept.join(kPortSeparator).size() > kMaxValueLength)
        kept.removeLast();
    ini.setString(kLinkSection, kRecentPortsKey, kept.join(kPortSeparator));
}

void LineSettings::rememberPort(const QString &name)
{
    const QString port = name.trimmed();
    if (port.isEmpty() || port.contains(kPortSeparator))
        return;
    // Removed before it is put in front, so a known name moves up instead of appearing twice.
    recentPorts.removeAll(port);
    recentPorts.prepend(port);
    while (recentPorts.size() > kMaxRecentPorts)
        recentPorts.removeLast();
}

void LineSettings::applyTo(Comm &comm, DriveLink &link) const
{
    comm.setParity(parity);
    comm.setStopBits(stopBits);
    link.setEchoMode(echo);
}

uint8_t parseTerminalAddress(const QString &text)
{
    const int32_t value = textToInt(text);
    // Every slave obeys a write to address 0 without answering, and no
    // drive may answer 248 to 255.
    if (value < 1 || value > 247)
        throw AppError(QStringLiteral("Terminal address must be 1 to 247: 0 is the broadcast address "
                                      "and 248 to 255 are reserved."));
    // Exact only because of the check above: unchecked, 257 would be cut to address 1.
    return uint8_t(value);
}

QString lineText(int32_t baud, Comm::Parity parity, int stopBits)
{
    // Each arg call fills the lowest marker left, so the calls must keep this order. The 8 data
    // bits are fixed text.
    return QStringLiteral("%1 baud, 8%2%3").arg(baud).arg(parityLetter(parity)).arg(stopBits);
}
