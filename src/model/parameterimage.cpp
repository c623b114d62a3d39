/*
 * Converts the register copy to and from its file form and keeps the record of where each word
 * came from. A bit mask tells which words the drive on the open port holds, while a source number
 * per word outlives that connection and leads origin() to the matching record of a read.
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

bool ParameterImage::fromFileBytes(const QByteArray &bytes)
{
    if (bytes.size() != kFileBytes)
        return false;
    // Through uint8_t first: where char is signed, a low byte of 0x80 would extend its sign and
    // set the whole high byte. Bytes 34 12 give 0x1234.
    for (int k = 0; k < kImageWords; ++k)
        m_words[k] = uint16_t(uint8_t(bytes[2 * k]) | uint8_t(bytes[2 * k + 1]) << 8);
    return true;
}

void ParameterImage::markFromDrive(int first, int count)
{
    for (int k = std::max(first, 0); k < first + count && k < kImageWords; ++k) {
        m_fromDrive |= 1u << k;
        m_source[size_t(k)] = m_connection;
    }
}

void ParameterImage::markRead(int first, int count, const DriveRead &read)
{
    // Marked before the search below, so that a connection whose last words this read replaces is
    // dropped.
    markFromDrive(first, count);
    // Only connections some word still comes from are worth a record.
    std::vector<std::pair<int, DriveRead>> kept;
    for (const auto &entry : m_reads) {
        if (entry.first != m_connection
            && std::find(m_source.begin(), m_source.end(), entry.first) != m_source.end())
            kept.push_back(entry);
    }
    kept.emplace_back(m_connection, read);
    m_reads = std::move(kept);
}

void ParameterImage::markUnknown(int first, int count)
{
    for (int k = std::max(first, 0); k < first + count && k < kImageWords; ++k) {
        m_fromDrive &= ~(1u << k);
        m_source[size_t(k)] = kUnconfirmedSource;
    }
}

void ParameterImage::forgetDrive()
{
    m_fromDrive = 0;
    m_fromFile = false;
    // m_source stays as it is; the new number is what sets the old words apart from those of this
    // connection.
    ++m_connection;
}

void ParameterImage::markFromFile()
{
    m_fromDrive = 0;
    m_fromFile = true;
    m_source = filled(kFileSource);
    m_reads.clear();
}

WordOrigin ParameterImage::origin(int k) const
{
    const int source = m_source[size_t(k)];
    switch (source) {
    case kNoSource: return {WordOrigin::Nothing, {}};
    case kFileSource: return {WordOrigin::File, {}};
    case kUnconfirmedSource: return {WordOrigin::Unconfirmed, {}};
    default: break;
    }
    for (const auto &[connection, read] : m_reads) {
        if (connection == source)
            return {WordOrigin::Drive, read};
    }
    // Written and acknowledged in a connection without any read: no record, hence the empty port.
    return {WordOrigin::Drive, {}};
}

QStringList ParameterImage::settingsNotHeld() const
{
    QStringList names;
    for (int k = 0; k < kImageWords; ++k) {
        if (kRegisterMap[size_t(k)].downloaded && !held(k))
            names.append(QLatin1String(kRegisterMap[size_t(k)].name));
    }
    return names;
}
