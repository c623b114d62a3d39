/*
 * Holds the fixed list of values to watch and works out which register reads fetch them.
 * pollRanges takes its words from liveValues, so a new row there is polled without further change.
 */
#include "livevalues.h"

#include "parameterimage.h"
#include "parametertable.h"

#include <set>

namespace {

// A read's own bytes on the line: the request, and the reply's address,
// function, byte count and CRC.
constexpr int kReadOverheadBytes = 8 + 5;

} // namespace

const std::vector<LiveValue> &liveValues()
{
    // Built on the first call and then kept, so the returned reference stays valid between calls.
    static const std::vector<LiveValue> values = [] {
        const std::pair<const char *, LiveGroup> rows[] = {
            {"VelFeed", LiveGroup::Speed},          {"VelFeedback", LiveGroup::Speed},
            {"CurFeedback", LiveGroup::Current},    {"SupplyVoltage", LiveGroup::Voltage},
            {"SvInputVoltage", LiveGroup::Voltage}, {"EnPin", LiveGroup::Input},
            {"BkPin", LiveGroup::Input},            {"FrPin", LiveGroup::Input},
            {"X1X2X3", LiveGroup::Input},           {"HallStates", LiveGroup::Input},
            {"Short", LiveGroup::Warning},          {"HallValueError", LiveGroup::Warning},
            {"HallPulseError", LiveGroup::Warning}, {"OverCurrent", LiveGroup::Warning},
            {"LowVoltage", LiveGroup::Warning},     {"OverVoltage", LiveGroup::Warning},
            {"SoftDisable", LiveGroup::Warning},
        };
        std::vector<LiveValue> v;
        for (const auto &[name, group] : rows)
            v.push_back({&parameterNamed(name), group});
        return v;
    }();
    return values;
}

std::vector<RegisterRange> pollRanges()
{
    // The set sorts the words and drops repeats, and the merging below needs both.
    std::set<int> words;
    for (const LiveValue &v : liveValues())
        words.insert(v.parameter->word);
    std::vector<RegisterRange> ranges;
    int first = -1;
    int last = -1;
    for (int word : words) {
        // A gap of 6 words costs 12 bytes, less than 13, and is read along; 7 words cost 14 and
        // start a new read.
        if (first >= 0 && 2 * (word - last - 1) < kReadOverheadBytes) {
            last = word;
            continue;
        }
        if (first >= 0)
            ranges.push_back({registerOf(first), uint16_t(last - first + 1)});
        first = last = word;
    }
    // The loop stores a range only when the next one starts, so the last is stored here.
    if (first >= 0)
        ranges.push_back({registerOf(first), uint16_t(last - first + 1)});
    return ranges;
}
