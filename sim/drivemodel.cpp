/*
 * Simulates one motor drive: a block of registers served over Modbus RTU, and a motor that turns
 * according to them. Requests pass through answer(), and writes reach the registers by way of
 * writeRegister(). advance() reads the settings from the same registers, runs the speed loop in
 * fixed steps and puts the measured values back, so a write acts on the motor at the next
 * advance() and a read shows the state the last one left. The EEPROM copy follows the registers
 * only on the store command.
 */
#include "drivemodel.h"

#include <algorithm>
#include <cmath>

namespace {

// Indices into m_regs; register kFirstRegister + k is word k. Words 21 to 27 have no name here,
// hence the jump to 28.
enum Word {
    DriveVariant = 0, Ci, CurrentLimit, OverCurTime, AdcOffset, SupplyVoltage, Vp, Vi,
    VelFeed, VelFeedback, HallStates, IoStates, WarningStates, MaxInputSpeed, InternalSpeed,
    HallPhasePolePair, InputSelect, VelocityLimit, RiseTime, DecTime, Speed0,
    SvInputVoltage = 28, CurFeedback, SignalPolarity, StopVel
};

constexpr uint16_t kSoftDisableBit = 0x0040;
constexpr double kSpeedNoise = 5; // speed units (3 RPM), one standard deviation

void putWord(std::vector<uint8_t> &out, uint16_t w)
{
    out.push_back(uint8_t(w >> 8));
    out.push_back(uint8_t(w));
}

void putCrc(std::vector<uint8_t> &out)
{
    // Goes on last, as it covers all bytes before it. The CRC is sent low byte first, unlike the
    // register words.
    const uint16_t crc = modbusCrc(out.data(), out.size());
    out.push_back(uint8_t(crc));
    out.push_back(uint8_t(crc >> 8));
}

uint16_t wordAt(const std::vector<uint8_t> &b, size_t i)
{
    return uint16_t(b[i] << 8 | b[i + 1]);
}

// Hall sequence of a turning motor, 60 degrees a step.
constexpr uint16_t kHallSequence[6] = {1, 3, 2, 6, 4, 5};

} // namespace

DriveModel::DriveModel(uint8_t address, unsigned seed)
    : m_address(address), m_rng(seed), m_displayRng(seed ^ 0x9E3779B9u)
{
    m_regs = {0x0100, 200, 1000, 50, 32768, 2400, 300, 50,
              0, 0, 1, 0x0001, 0, 5000, 1667, 0x0102,
              2, 6667, 10, 10, 0, 833, 1667, 2500,
              3333, 4167, 5000, 5833, 0, 0, 0x0001, 83};
    m_eeprom = m_regs;
}

// The code fills the high byte and the low byte stays: code 2 turns 0x0100 into 0x0200.
void DriveModel::setVariant(uint8_t code)
{
    m_regs[DriveVariant] = uint16_t(code << 8 | (m_regs[DriveVariant] & 0xFF));
    m_eeprom[DriveVariant] = m_regs[DriveVariant];
}

std::vector<DriveModel::Reply> DriveModel::receive(const uint8_t *data, size_t length,
                                                   std::vector<size_t> *requestBytes)
{
    std::vector<Reply> replies;
    for (const auto &request : m_framer.feed(data, length)) {
        Reply reply = answer(request);
        if (reply.empty())
            continue;
        replies.push_back(std::move(reply));
        if (requestBytes)
            requestBytes->push_back(request.size());
    }
    return replies;
}

// Returns the finished reply with its CRC, or an empty one when the drive stays silent: for
// another address, an incomplete request or any broadcast.
DriveModel::Reply DriveModel::answer(const std::vector<uint8_t> &req)
{
    if (req.size() < 2)
        return {};
    const uint8_t slave = req[0];
    if (slave != m_address && slave != 0)
        return {};
    const uint8_t function = req[1];
    std::vector<uint8_t> out{m_address, function};
    auto exception = [&](uint8_t code) {
        std::vector<uint8_t> e{m_address, uint8_t(function | 0x80), code};
        putCrc(e);
        return e;
    };
    // Tested before the length, so even a short request with an unknown function gets its
    // exception.
    if (!RequestFramer::knownFunction(function))
        return slave ? exception(kIllegalFunction) : std::vector<uint8_t>{};
    // For function 16 that is 7 bytes of header, the data and 2 of CRC: 13 for two registers. The
    // test for 8 comes first so that req[6] exists.
    if (req.size() < 8 || (function == 16 && req.size() < 9 + size_t(req[6])))
        return {}; // not a whole request
    const uint16_t start = wordAt(req, 2);
    auto inBlock = [&](int count) {
        // The block may end on the last register but not pass it: from word 30 of 32, a count of 2
        // fits and 3 does not.
        return start >= kFirstRegister && int(start) + count <= kFirstRegister + kRegisters;
    };

    switch (function) {
    case 3: {
        const uint16_t count = wordAt(req, 4);
        if (count < 1 || count > 125)
            return slave ? exception(kIllegalDataValue) : std::vector<uint8_t>{};
        if (!inBlock(count))
            return slave ? exception(kIllegalDataAddress) : std::vector<uint8_t>{};
        if (slave == 0)
            return {}; // reads are not broadcast
        out.push_back(uint8_t(2 * count));
        for (int i = 0; i < count; ++i)
            putWord(out, m_regs[start - kFirstRegister + i]);
        break;
    }
    case 6:
        if (!inBlock(1))
            return slave ? exception(kIllegalDataAddress) : std::vector<uint8_t>{};
        writeRegister(start - kFirstRegister, wordAt(req, 4));
        ++m_writeRequests;
        // Echoes the value asked for, even where writeRegister() dropped or masked it.
        out.insert(out.end(), req.begin() + 2, req.begin() + 6);
        break;
    case 16: {
        const uint16_t count = wordAt(req, 4);
        // The byte count must match the register count: the length was checked against req[6], and
        // the loop below reads by count.
        if (count < 1 || count > 123 || req[6] != 2 * count)
            return slave ? exception(kIllegalDataValue) : std::vector<uint8_t>{};
        if (!inBlock(count))
            return slave ? exception(kIllegalDataAddress) : std::vector<uint8_t>{};
        for (int i = 0; i < count; ++i)
            writeRegister(start - kFirstRegister + i, wordAt(req, 7 + 2 * size_t(i)));
        ++m_writeRequests;
        out.insert(out.end(), req.begin() + 2, req.begin() + 6);
        break;
    }
    }
    if (slave == 0)
        return {}; // broadcast writes are not answered
    putCrc(out);
    return out;
}

void DriveModel::writeRegister(int k, uint16_t value)
{
    // The write is dropped silently; the master still gets its normal acknowledgement.
    if (m_ignored.test(size_t(k)))
        return;
    switch (k) {
    case DriveVariant:
        // Not a setting: 1 is the command to store the settings.
        if (value == 1) {
            // In a multiple write starting here, the store runs before the later words of that
            // request are written.
            const uint16_t variant = m_regs[DriveVariant];
            m_eeprom = m_regs;
            m_eeprom[DriveVariant] = variant;
            ++m_eepromStores;
        }
        return;
    case WarningStates:
        // 0 enables and clears the warnings; 64 disables.
        m_regs[WarningStates] = value & kSoftDisableBit;
        return;
    default:
        // A measured word can be written too, but holds the value only until advance() replaces
        // it.
        m_regs[size_t(k)] = value;
    }
}

double DriveModel::setpointSpeed() const
{
    switch (m_regs[InputSelect]) {
    // The input word is a fraction of 65536: 32768 with a maximum of 5000 asks for 2500.
    case 0: return m_regs[MaxInputSpeed] * (m_regs[SvInputVoltage] / 65536.0);
    case 1: return m_regs[MaxInputSpeed] * 0.5; // 50 % duty on the PWM input
    case 2: return m_regs[InternalSpeed];
    case 3:
    case 4: return m_regs[Speed0];
    default: return 0;
    }
}

void DriveModel::advance(int ms)
{
    if (ms <= 0)
        return;
    const bool enabled = m_regs[WarningStates] == 0 && (m_regs[IoStates] & 1);
    const double limit = m_regs[VelocityLimit];
    double target = enabled ? std::min(setpointSpeed(), limit) : 0.0;
    if (target < m_regs[StopVel])
        target = 0;
    // Rise and deceleration times are for a change of the full velocity limit.
    const double stepMs = SpeedLoop::kStepS * 1000;
    // The time words count 100 ms. With a limit of 6667 and a rise time of 10, the reference
    // climbs 6.667 units a millisecond, reaching 1667 in about 250 ms. A time of 0 is taken as 1
    // ms.
    const double riseStep = std::max(limit, 1.0) * stepMs / std::max(1, m_regs[RiseTime] * 100);
    const double decStep = std::max(limit, 1.0) * stepMs / std::max(1, m_regs[DecTime] * 100);
    const SpeedLoop::Gains gains = SpeedLoop::gainsFor(m_regs[Vp], m_regs[Vi], m_regs[Ci], m_regs[CurrentLimit]);
    // Enabled again, the reference takes the rotor up where it turns, not
    // from zero with a hard brake.
    if (enabled && !m_enabled)
        m_reference = std::max(0.0, m_loop.speed());
    m_enabled = enabled;
    const int polePairs = std::max(1, int(m_regs[HallPhasePolePair] & 0xFF));

    std::normal_distribution<double> noise(0.0, 1.0);
    double measured = 0;
    for (int i = 0; i < ms * SpeedLoop::kStepsPerMs; ++i) {
        const double speed = m_loop.speed();
        // A standing rotor gives no Hall edges and so reads exactly zero.
        measured = speed != 0 && m_noise ? speed + noise(m_rng) * kSpeedNoise : speed;
        if (!enabled) {
            m_reference = 0;
            m_loop.coast();
        } else {
            // Clamped to the target from either side, so the ramp never overshoots it.
            m_reference = m_reference < target ? std::min(target, m_reference + riseStep)
                                               : std::max(target, m_reference - decStep);
            // Below the stop velocity with nothing asked the drive lets go.
            if (m_reference == 0 && std::abs(speed) < m_regs[StopVel])
                m_loop.coast();
            else
                m_loop.drive(gains, m_reference, measured);
        }
        // Hall states turn with the rotor: speed unit 0.01 rev/s, 6 states
        // per electrical turn.
        m_hallAngle = std::fmod(m_hallAngle + m_loop.speed() / 100.0 * polePairs * 6 * SpeedLoop::kStepS, 6.0);
        // fmod keeps the sign, so a rotor turning backwards needs this to stay in range.
        if (m_hallAngle < 0)
            m_hallAngle += 6.0;
    }

    m_regs[VelFeed] = uint16_t(std::lround(m_reference));
    // Unsigned, so backward rotation reads as 0.
    m_regs[VelFeedback] = uint16_t(std::clamp(std::lround(measured), 0L, 65535L));
    const double amps = m_loop.current() * 100 + (m_noise && m_loop.current() != 0 ? noise(m_displayRng) * 2 : 0);
    // Signed hundredths in two's complement: a current of -1.5 becomes -150 and reads as 65386.
    m_regs[CurFeedback] = uint16_t(int16_t(std::clamp(std::lround(amps), -32768L, 32767L)));
    m_regs[SupplyVoltage] = uint16_t(2400 + (m_noise ? std::lround(noise(m_displayRng) * 4) : 0));
    // The modulo covers an angle that rounding has brought to exactly 6.
    m_regs[HallStates] = kHallSequence[int(m_hallAngle) % 6];
}
