/*
 * Puts several simulated drives behind one request framer. Received bytes are cut into requests
 * once for the whole line, and each request goes to every drive's answer(), which returns an empty
 * reply unless that drive has something to send. Time is passed on to all drives alike.
 */
#include "drivebus.h"

#include <algorithm>

DriveBus::DriveBus(const std::vector<uint8_t> &addresses, unsigned seed)
{
    m_drives.reserve(addresses.size());
    for (uint8_t address : addresses)
        m_drives.emplace_back(address, seedFor(seed, address));
}

unsigned DriveBus::seedFor(unsigned seed, uint8_t address)
{
    // A fixed odd step keeps the drives' noise apart for any seed, and one
    // drive at address 1 as it always was.
    return seed + 0x9E3779B9u * unsigned(address - 1);
}

std::vector<DriveBus::Reply> DriveBus::receive(const uint8_t *data, size_t length, std::vector<size_t> *requestBytes)
{
    std::vector<Reply> replies;
    for (const auto &request : m_framer.feed(data, length)) {
        for (auto &drive : m_drives) {
            Reply reply = drive.answer(request);
            // Empty replies, as to broadcasts, add nothing to either list, so requestBytes[i] is
            // the length of the request behind replies[i].
            if (reply.empty())
                continue;
            replies.push_back(std::move(reply));
            if (requestBytes)
                requestBytes->push_back(request.size());
        }
    }
    return replies;
}

void DriveBus::advance(int ms)
{
    for (auto &drive : m_drives)
        drive.advance(ms);
}

DriveModel *DriveBus::drive(uint8_t address)
{
    // With duplicate addresses the first drive wins.
    auto it = std::find_if(m_drives.begin(), m_drives.end(), [&](const DriveModel &d) { return d.address() == address; });
    return it == m_drives.end() ? nullptr : &*it;
}

int DriveBus::writeRequests() const
{
    int n = 0;
    for (const auto &drive : m_drives)
        n += drive.writeRequests();
    return n;
}

std::string DriveBus::dump() const
{
    std::vector<const DriveModel *> byAddress;
    for (const auto &drive : m_drives)
        byAddress.push_back(&drive);
    // Sorts pointers, so the drives themselves keep the order given.
    std::sort(byAddress.begin(), byAddress.end(),
              [](const DriveModel *a, const DriveModel *b) { return a->address() < b->address(); });
    std::string out;
    for (const DriveModel *drive : byAddress) {
        const std::string address = std::to_string(drive->address());
        out += address + ":";
        for (uint16_t w : drive->registers())
            out += " " + std::to_string(w);
        out += "\n" + address + " eeprom-stores: " + std::to_string(drive->eepromStores()) + "\n";
    }
    return out;
}
