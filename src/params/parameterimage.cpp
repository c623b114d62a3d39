#include "parameterimage.h"

const std::array<RegisterInfo, kImageWords> kRegisterMap = {{
    {"DriveVariant", false},
    {"Ci", true},
    {"CurrentLimit", true},
    {"OverCurTime", true},
    {"AdcOffset", false},
    {"SupplyVoltage", false},
    {"Vp", true},
    {"Vi", true},
    {"VelFeed", false},
    {"VelFeedback", false},
    {"HallStates", false},
    {"IoStates", false},
    {"WarningStates", false},
    {"MaxInputSpeed", true},
    {"InternalSpeed", true},
    {"HallPhasePolePair", true},
    {"InputSelect", true},
    {"VelocityLimit", true},
    {"RiseTime", true},
    {"DecTime", true},
    {"Speed0", true},
    {"Speed1", true},
    {"Speed2", true},
    {"Speed3", true},
    {"Speed4", true},
    {"Speed5", true},
    {"Speed6", true},
    {"Speed7", true},
    {"SvInputVoltage", true}, // shown only, but part of a stored set
    {"CurFeedback", true},
    {"SignalPolarity", true},
    {"StopVel", true},
}};

QByteArray ParameterImage::toFileBytes() const
{
    QByteArray bytes(kFileBytes, '\0');
    for (int k = 0; k < kImageWords; ++k) {
        bytes[2 * k] = char(m_words[k] & 0xFF); // low byte first in the file
        bytes[2 * k + 1] = char(m_words[k] >> 8);
    }
    return bytes;
}

bool ParameterImage::fromFileBytes(const QByteArray &bytes)
{
    if (bytes.size() != kFileBytes)
        return false;
    for (int k = 0; k < kImageWords; ++k)
        m_words[k] = uint16_t(uint8_t(bytes[2 * k]) | uint8_t(bytes[2 * k + 1]) << 8);
    return true;
}
