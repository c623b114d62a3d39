#pragma once

#include "requestframer.h"
#include "speedloop.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// A brushless DC drive as a Modbus RTU slave: the 32 registers at
// 0x8000..0x801F, function codes 3, 6 and 16, exception replies for
// anything else, and live values that move while the motor runs.
class DriveModel {
public:
    static constexpr uint16_t kFirstRegister = 0x8000;
    static constexpr int kRegisters = 32;
    static constexpr uint8_t kIllegalFunction = 0x01;
    static constexpr uint8_t kIllegalDataAddress = 0x02;
    static constexpr uint8_t kIllegalDataValue = 0x03;

    explicit DriveModel(uint8_t address = 1, unsigned seed = 1);

    uint8_t address() const { return m_address; }
    void setAddress(uint8_t address) { m_address = address; }

    using Reply = std::vector<uint8_t>;
    // Bytes of requests in; one reply for every request they complete that
    // is answered (requests for other slaves and broadcasts are not).
    // requestBytes, when given, gets the length of the request of each reply.
    std::vector<Reply> receive(const uint8_t *data, size_t length, std::vector<size_t> *requestBytes = nullptr);
    // Forget a partial request (the line was silent for a frame gap).
    void resetFrame() { m_framer.reset(); }
    bool framePending() const { return m_framer.pending(); }
    // One whole request, as RequestFramer splits them: the reply, or nothing
    // when it is not for this drive or is a broadcast.
    Reply answer(const std::vector<uint8_t> &request);
    // Write requests carried out (answered or broadcast), ignored words or not.
    int writeRequests() const { return m_writeRequests; }

    uint16_t reg(int k) const { return m_regs.at(size_t(k)); }
    void setReg(int k, uint16_t value) { m_regs.at(size_t(k)) = value; }
    const std::array<uint16_t, kRegisters> &registers() const { return m_regs; }
    const std::array<uint16_t, kRegisters> &eeprom() const { return m_eeprom; }
    int eepromStores() const { return m_eepromStores; }

    // Writes to word k are acknowledged but leave it as it was, as on a drive
    // that refuses a value silently; for word 0 the store command is lost.
    void ignoreWrites(int k) { m_ignored.set(size_t(k)); }
    // The drive variant code, the high byte of word 0.
    void setVariant(uint8_t code);

    // Let ms milliseconds of drive time pass. While enabled the speed
    // reference (VelFeed) ramps to the set-point with the rise and
    // deceleration times, and the speed loop (Vp, Vi, Ci, CurrentLimit)
    // drives the motor after it; VelFeedback is the measured speed,
    // CurFeedback the current. Disabled, the motor coasts.
    void advance(int ms);
    // Measurement noise on the speed, current and supply voltage; on at
    // the start.
    void setNoise(bool on) { m_noise = on; }

private:
    void writeRegister(int k, uint16_t value);
    double setpointSpeed() const;

    uint8_t m_address;
    std::array<uint16_t, kRegisters> m_regs{};
    std::array<uint16_t, kRegisters> m_eeprom{};
    std::bitset<kRegisters> m_ignored;
    RequestFramer m_framer;
    int m_eepromStores = 0;
    int m_writeRequests = 0;
    SpeedLoop m_loop;
    double m_reference = 0; // speed units, the ramp's output
    bool m_enabled = true;
    double m_hallAngle = 0; // in Hall states, 0..6
    bool m_noise = true;
    std::mt19937 m_rng;        // the speed measurement's noise, step by step
    std::mt19937 m_displayRng; // noise on values only reported
};
