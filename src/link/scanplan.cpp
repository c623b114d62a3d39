/*
 * Turns the wanted rates, parities and addresses into two lists, of line settings and of
 * addresses, whose combinations are the tries. The constructor does all the ordering; at() only
 * computes which pair an index means, so no list of pairs is stored. An empty input list is filled
 * with the current value first, so neither list ends up empty and at() can divide by the address
 * count.
 */
#include "scanplan.h"

#include "netportname.h"

#include <algorithm>

int likelihoodRank(int32_t baud)
{
    static constexpr int32_t kByLikelihood[] = {9600, 19200, 115200, 38400, 57600, 4800, 2400, 1200, 56000};
    const auto *at = std::find(std::begin(kByLikelihood), std::end(kByLikelihood), baud);
    return int(at - std::begin(kByLikelihood)); // a rate not listed comes after the listed ones
}

ScanPlan::ScanPlan(std::vector<int32_t> bauds, std::vector<Comm::Parity> parities, std::vector<uint8_t> addresses,
                   Try current)
{
    if (bauds.empty())
        bauds = {current.line.baud};
    if (parities.empty())
        parities = {current.line.parity};
    // Stable, because all unlisted rates share one rank and so keep the caller's order.
    std::stable_sort(bauds.begin(), bauds.end(),
                     [](int32_t a, int32_t b) { return likelihoodRank(a) < likelihoodRank(b); });
    // The settings in use first, when they are among those asked for.
    const bool currentAsked = std::find(bauds.begin(), bauds.end(), current.line.baud) != bauds.end()
        && std::find(parities.begin(), parities.end(), current.line.parity) != parities.end();
    if (currentAsked)
        m_lines.push_back(current.line);
    for (int32_t baud : bauds) {
        for (Comm::Parity parity : parities) {
            const Line line{baud, parity};
            // Skips the current setting when the loops reach it again, and repeats in the caller's
            // lists.
            if (std::find(m_lines.begin(), m_lines.end(), line) == m_lines.end())
                m_lines.push_back(line);
        }
    }
    if (addresses.empty())
        addresses = {current.address};
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    const auto own = std::find(addresses.begin(), addresses.end(), current.address);
    // With 1, 2, 3, 5 and 3 in use this gives 3, 1, 2, 5.
    if (own != addresses.end())
        std::rotate(addresses.begin(), own, own + 1);
    m_addresses = std::move(addresses);
}

ScanPlan::Try ScanPlan::at(size_t index) const
{
    // The address changes fastest: with 3 addresses, index 7 is lines[2] with addresses[1]. The
    // index must be below size().
    return {m_lines[index / m_addresses.size()], m_addresses[index % m_addresses.size()]};
}

bool lineSetByServer(const QString &portName)
{
    const NetPortName::Kind kind = NetPortName::parse(portName.trimmed()).kind;
    return kind == NetPortName::Kind::RawTcp || kind == NetPortName::Kind::ModbusTcp;
}
