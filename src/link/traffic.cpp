/*
 * Sorts out received bytes that answered nothing, and hands traffic records to whoever watches.
 * splitSkipped walks a run from its start, asking frameAt at each position whether a whole frame
 * with a valid CRC begins there; bytes that begin none collect as noise until the next frame or
 * the end. TrafficTap keeps its watchers under an owner pointer, which is also the key for
 * removing them.
 */
#include "traffic.h"

#include "modbusframes.h"

#include <algorithm>

namespace {

bool isFunction(uint8_t f)
{
    return f == kReadHoldingRegisters || f == kWriteSingleRegister || f == kWriteMultipleRegisters;
}

// The length of a valid frame starting at at, or 0.
size_t frameAt(const std::vector<uint8_t> &run, size_t at)
{
    const size_t left = run.size() - at;
    // The shortest frame is an exception answer of 5 bytes; this also makes the reads of the
    // second and third byte valid.
    if (left < 5)
        return 0;
    const uint8_t f = run[at + 1];
    std::vector<size_t> lengths;
    if (f & 0x80) {
        if (isFunction(uint8_t(f & 0x7F)))
            lengths = {5};
    } else if (f == kReadHoldingRegisters) {
        // An answer is address, function, byte count, data and two CRC bytes: 2 registers make 4 +
        // 5 = 9.
        lengths = {8, size_t(run[at + 2]) + 5}; // request, answer
    } else if (f == kWriteSingleRegister) {
        lengths = {8};
    } else if (f == kWriteMultipleRegisters) {
        lengths = {8};
        // The byte count sits at offset 6, so it is read only when the run reaches that far.
        if (left > 6)
            lengths.push_back(size_t(run[at + 6]) + 9); // the request with its words
    }
    for (size_t n : lengths) {
        // A CRC taken over a frame together with its own CRC comes to 0. The length is tested
        // first so that the sum stays within the run.
        if (n <= left && ModbusCrc16(run.data() + at, uint16_t(n)) == 0)
            return n;
    }
    return 0;
}

} // namespace

std::vector<TrafficRecord> splitSkipped(const std::vector<uint8_t> &run, uint8_t address, uint8_t lastFunction)
{
    std::vector<TrafficRecord> out;
    std::vector<uint8_t> noise;
    const auto flushNoise = [&] {
        if (!noise.empty())
            out.push_back({0, TrafficRecord::Direction::Received, std::move(noise), TrafficRecord::Mark::Noise});
        // A moved-from vector has no guaranteed content; clearing makes it ready for the next
        // noise.
        noise.clear();
    };
    for (size_t at = 0; at < run.size();) {
        const size_t n = frameAt(run, at);
        if (n == 0) {
            noise.push_back(run[at++]);
            continue;
        }
        flushNoise();
        // Without the exception bit a refusal counts under its function: 0x83 becomes 3.
        const uint8_t f = uint8_t(run[at + 1] & 0x7F);
        const TrafficRecord::Mark mark = run[at] != address ? TrafficRecord::Mark::OtherAddress
                                         : f == lastFunction ? TrafficRecord::Mark::Late
                                                             : TrafficRecord::Mark::Stale;
        out.push_back({0, TrafficRecord::Direction::Received,
                       std::vector<uint8_t>(run.begin() + long(at), run.begin() + long(at + n)), mark});
        at += n;
    }
    flushNoise();
    return out;
}

void TrafficTap::watch(const void *who, Watcher watcher)
{
    m_watchers.emplace_back(who, std::move(watcher));
}

void TrafficTap::unwatch(const void *who)
{
    m_watchers.erase(std::remove_if(m_watchers.begin(), m_watchers.end(), [who](const auto &w) { return w.first == who; }),
                     m_watchers.end());
}

void TrafficTap::tell(const TrafficRecord &record) const
{
    // A copy: a watcher may leave while it is told.
    const auto watchers = m_watchers;
    // A watcher added during the round is first told of the next record.
    for (const auto &w : watchers)
        w.second(record);
}

std::optional<QString> frameLogLineOf(const TrafficRecord &record)
{
    if (record.direction != TrafficRecord::Direction::Sent || record.bytes.size() < 2
        || record.bytes[1] != kWriteSingleRegister)
        return std::nullopt;
    return frameLogLine(record.bytes);
}
