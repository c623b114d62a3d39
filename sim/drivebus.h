#pragma once

#include "drivemodel.h"

#include <string>
#include <vector>

// Several drives on one RS-485 line: every drive hears every request, the
// one it is addressed to answers it, and a broadcast is carried out by all.
class DriveBus {
public:
    using Reply = DriveModel::Reply;

    // One drive for each address, in the order given; each draws its own
    // measurement noise from seed and its address.
    DriveBus(const std::vector<uint8_t> &addresses, unsigned seed);
    // The seed of the drive at address; address 1 keeps seed itself.
    static unsigned seedFor(unsigned seed, uint8_t address);

    // As DriveModel::receive, for the line: replies in the order of their
    // requests.
    std::vector<Reply> receive(const uint8_t *data, size_t length, std::vector<size_t> *requestBytes = nullptr);
    void resetFrame() { m_framer.reset(); }
    bool framePending() const { return m_framer.pending(); }
    void advance(int ms);

    std::vector<DriveModel> &drives() { return m_drives; }
    const std::vector<DriveModel> &drives() const { return m_drives; }
    // The drive at address, or null.
    DriveModel *drive(uint8_t address);
    // Write requests carried out, summed over the drives (a broadcast counts
    // once for each).
    int writeRequests() const;

    // Every drive by address: "ADDR: w0 w1 ... w31" in decimal, then
    // "ADDR eeprom-stores: N".
    std::string dump() const;

private:
    std::vector<DriveModel> m_drives;
    RequestFramer m_framer;
};
