/*
 * Converts the image to and from its fixed-size file form, and keeps one bit per word that tells
 * whether the value came from the drive.
 */
#include "parameterimage.h"

#include <algorithm>

QByteArray ParameterImage::toFileBytes() const
{
    QByteArray bytes(kFileBytes, '\0');
    for (int k = 0; k < kImageWords; ++k) {
        bytes[2 * k] = char(m_words[k] & 0xFF); // low byte first in the file
        bytes[2 * k + 1] = char(m_words[k] >> 8);
    }
    return bytes;
}

// Another size is rejected before any word is touched. The casts to uint8_t stop a byte of 0x80 or
// more from being sign-extended where char is signed.
bool ParameterImage::fromFileBytes(const QByteArray &bytes)
{
    if (bytes.size() != kFileBytes)
        return false;
    for (int k = 0; k < kImageWords; ++k)
        m_words[k] = uint16_t(uint8_t(bytes[2 * k]) | uint8_t(bytes[2 * k + 1]) << 8);
    return true;
}

// Words outside the image are skipped. The marks are single bits of m_fromDrive, so k has to stay
// below its width.
void ParameterImage::markFromDrive(int first, int count)
{
    for (int k = first; k < first + count && k < kImageWords; ++k) {
        if (k >= 0)
            m_fromDrive |= 1u << k;
    }
}

void ParameterImage::markUnknown(int first, int count)
{
    for (int k = std::max(first, 0); k < first + count && k < kImageWords; ++k)
        m_fromDrive &= ~(1u << k);
}

// An empty list means that each word a download writes has a value.
QStringList ParameterImage::settingsNotHeld() const
{
    QStringList names;
    for (int k = 0; k < kImageWords; ++k) {
        if (kRegisterMap[size_t(k)].downloaded && !held(k))
            names.append(QLatin1String(kRegisterMap[size_t(k)].name));
    }
    return names;
}
