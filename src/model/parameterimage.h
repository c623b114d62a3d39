#pragma once

#include "drivelink.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// Word k of the image mirrors drive register 0x8000 + k.
enum ImageWord : int {
    DriveVariant = 0,
    Ci = 1,
    CurrentLimit = 2,
    OverCurTime = 3,
    AdcOffset = 4,
    SupplyVoltage = 5,
    Vp = 6,
    Vi = 7,
    VelFeed = 8,
    VelFeedback = 9,
    HallStates = 10,
    IoStates = 11,
    WarningStates = 12,
    MaxInputSpeed = 13,
    InternalSpeed = 14,
    HallPhasePolePair = 15,
    InputSelect = 16,
    VelocityLimit = 17,
    RiseTime = 18,
    DecTime = 19,
    Speed0 = 20,
    Speed7 = 27,
    SvInputVoltage = 28,
    CurFeedback = 29,
    SignalPolarity = 30,
    StopVel = 31,
};

constexpr uint16_t kFirstRegister = 0x8000;
constexpr uint16_t registerOf(int word) { return uint16_t(kFirstRegister + word); }
// "0x800C": how messages name a register.
inline QString registerHex(int reg) { return QStringLiteral("0x") + QString::number(reg, 16).toUpper(); }


struct RegisterInfo {
    const char *name;
    bool downloaded; // written by the download after a file load
};

// One row per word, in register order.
inline constexpr std::array<RegisterInfo, kImageWords> kRegisterMap = {{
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

namespace download_detail {
constexpr std::array<int, 24> makeDownloadTable()
{
    std::array<int, 24> table{};
    size_t n = 0;
    for (int k = 0; k < kImageWords; ++k) {
        if (kRegisterMap[size_t(k)].downloaded)
            table[n++] = k;
    }
    return table;
}
} // namespace download_detail

// The image words a download writes, in order (register 0x8000 + word).
inline constexpr std::array<int, 24> DownloadTable = download_detail::makeDownloadTable();

// A drive the words were read from: where, and when last.
struct DriveRead {
    QString port;
    int address = 0;
    QDateTime when;

    bool operator==(const DriveRead &o) const { return port == o.port && address == o.address && when == o.when; }
};

// Where a word's value came from, for a word not (or no longer) held from
// the drive on the open port.
struct WordOrigin {
    enum Kind {
        Nothing,     // no read or load has set it: 0
        Drive,       // a drive, read at `read` (port empty: written to it, never read)
        File,        // a parameter file loaded
        Unconfirmed, // sent to the drive, whether it took it is not known
    };
    Kind kind = Nothing;
    DriveRead read;

    bool operator==(const WordOrigin &o) const { return kind == o.kind && read == o.read; }
};

// The tool's one copy of the drive's register block; all 0 at start.
class ParameterImage {
public:
    uint16_t word(int k) const { return m_words[k]; }
    void setWord(int k, uint16_t value) { m_words[k] = value; }
    const uint16_t *data() const { return m_words.data(); }
    const RegisterBlock &words() const { return m_words; }

    // Drive variant code: the high byte of word 0.
    int driveVariantCode() const { return m_words[DriveVariant] >> 8; }

    // The parameter file: 64 bytes, word 0 first, each word low byte first.
    QByteArray toFileBytes() const;
    static constexpr int kFileBytes = 2 * kImageWords;
    // False, and nothing changed, unless bytes holds exactly 64 bytes.
    bool fromFileBytes(const QByteArray &bytes);

    // Which words hold what the drive on the open port holds: read from it,
    // or written to it and acknowledged, since the port opened. A word the
    // drive shares among several settings may only be merged into when it
    // does; otherwise the merge would write values nobody chose.
    bool fromDrive(int k) const { return m_fromDrive >> k & 1u; }
    void markFromDrive(int first, int count);
    // The same for words read, which also names the drive and the time.
    void markRead(int first, int count, const DriveRead &read);
    // What the drive holds there is not known any more (a write whose fate
    // could not be learnt).
    void markUnknown(int first, int count);
    // A port opened: it may lead to another drive. The words keep what they
    // held, and origin() goes on telling where it came from.
    void forgetDrive();
    // The words were loaded from a parameter file: none is the drive's now.
    void markFromFile();
    // Word k holds a drive's or a file's value, not the zero of no read or
    // what another drive held.
    bool held(int k) const { return m_fromFile || fromDrive(k); }
    // The names of the downloaded settings not held; empty when all are.
    QStringList settingsNotHeld() const;
    // Where word k's value came from: a file, the drive read last on the
    // port it was taken from (this one or an earlier one), or nowhere.
    WordOrigin origin(int k) const;

private:
    // m_source's marks beside the connections' numbers.
    static constexpr int kNoSource = -1;
    static constexpr int kFileSource = -2;
    static constexpr int kUnconfirmedSource = -3;

    RegisterBlock m_words{};
    uint32_t m_fromDrive = 0;
    bool m_fromFile = false;
    // Each word's source: the number of the connection (port opening) it
    // was taken from the drive in, or one of the marks above.
    std::array<int, kImageWords> m_source = filled(kNoSource);
    int m_connection = 0;
    // The drive read last in each connection some word is still from.
    std::vector<std::pair<int, DriveRead>> m_reads;

    static std::array<int, kImageWords> filled(int source)
    {
        std::array<int, kImageWords> sources{};
        sources.fill(source);
        return sources;
    }
};
