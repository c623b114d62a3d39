/*
 * Keeps polled samples in time order and reduces a stretch of them to what a plot some columns
 * wide can show. Both reductions find their stretch with lowerBound()'s binary search and then
 * walk it once, column by column, so samples have to be added in rising order of us. The stretch
 * takes in a sample at fromUs but not one at toUs.
 */
#include "samplehistory.h"

#include "parameterimage.h"
#include "parametertable.h"

#include <algorithm>

void SampleHistory::add(const PollSample &sample)
{
    m_samples.push_back(sample);
    // A sample exactly kKeepUs old stays. The new one has an age of zero, so the loop never drops
    // it.
    while (!m_samples.empty() && sample.us - m_samples.front().us > kKeepUs)
        m_samples.pop_front();
}

size_t SampleHistory::lowerBound(int64_t us) const
{
    const auto it = std::lower_bound(m_samples.begin(), m_samples.end(), us,
                                     [](const PollSample &s, int64_t t) { return s.us < t; });
    return size_t(it - m_samples.begin());
}

namespace {

int columnOf(int64_t us, int64_t fromUs, int64_t toUs, int columns)
{
    // With a range of 0 to 1000 and 10 columns, a sample at 250 falls in column 250 * 10 / 1000 =
    // 2. The clamp keeps the result a valid column.
    return int(std::clamp<int64_t>((us - fromUs) * columns / std::max<int64_t>(toUs - fromUs, 1), 0, columns - 1));
}

} // namespace

QList<QPointF> minMaxDecimate(const SampleHistory &history, const Parameter &parameter, int64_t originUs,
                              int64_t fromUs, int64_t toUs, int columns)
{
    QList<QPointF> points;
    if (history.empty() || columns <= 0 || toUs <= fromUs)
        return points;
    const auto point = [&](size_t i) {
        const PollSample &s = history.at(i);
        return QPointF(double(s.us - originUs) / 1e6, parameterValue(parameter, s.words[size_t(parameter.word)]));
    };
    size_t i = history.lowerBound(fromUs);
    const size_t end = history.lowerBound(toUs);
    // Two points a column, plus one neighbour on each side of the range.
    points.reserve(qsizetype(2 * columns + 2));
    if (i > 0)
        points.append(point(i - 1));
    while (i < end) {
        const int column = columnOf(history.at(i).us, fromUs, toUs, columns);
        // The strict comparisons keep the first of equal extremes, so a column with one sample or
        // a constant value leaves low and high the same and gives a single point.
        QPointF low = point(i);
        QPointF high = low;
        for (++i; i < end && columnOf(history.at(i).us, fromUs, toUs, columns) == column; ++i) {
            const QPointF p = point(i);
            if (p.y() < low.y())
                low = p;
            if (p.y() > high.y())
                high = p;
        }
        if (low == high) {
            points.append(low);
        } else if (low.x() <= high.x()) {
            points.append(low);
            points.append(high);
        } else {
            points.append(high);
            points.append(low);
        }
    }
    if (end < history.size())
        points.append(point(end));
    return points;
}

std::vector<uint16_t> warningColumns(const SampleHistory &history, int64_t fromUs, int64_t toUs, int columns)
{
    std::vector<uint16_t> bits(size_t(std::max(columns, 0)), 0);
    if (columns <= 0 || toUs <= fromUs || history.empty())
        return bits;
    // A warning holds from one sample to the next, so a column between two
    // slow polls shows what the one before it found.
    size_t i = history.lowerBound(fromUs);
    const size_t end = history.lowerBound(toUs);
    uint16_t held = i > 0 ? history.at(i - 1).words[WarningStates] : 0;
    const int64_t lastUs = history.last().us;
    for (int c = 0; c < columns; ++c) {
        // Both edges are worked out from the whole range, so rounding does not add up and the last
        // column ends exactly at toUs.
        const int64_t columnStart = fromUs + (toUs - fromUs) * c / columns;
        const int64_t columnEnd = fromUs + (toUs - fromUs) * (c + 1) / columns;
        // Columns that start after the last sample stay 0, as nothing has been polled there yet.
        if (columnStart > lastUs)
            break;
        // With 0x01 held and samples of 0x04 and then 0x00 in the column, it shows 0x05 and the
        // next one starts from 0x00.
        uint16_t set = held;
        for (; i < end && history.at(i).us < columnEnd; ++i) {
            held = history.at(i).words[WarningStates];
            set |= held;
        }
        bits[size_t(c)] = set;
    }
    return bits;
}
