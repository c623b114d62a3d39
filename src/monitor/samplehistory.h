#pragma once

#include "pollsample.h"

#include <QList>
#include <QPointF>
#include <cstdint>
#include <deque>
#include <vector>

struct Parameter;

// The polled samples of the last ten minutes, oldest first: what the
// Monitor page's charts show.
class SampleHistory {
public:
    static constexpr int64_t kKeepUs = 600'000'000;

    // Drops the samples more than kKeepUs older than this one.
    void add(const PollSample &sample);
    void clear() { m_samples.clear(); }
    bool empty() const { return m_samples.empty(); }
    size_t size() const { return m_samples.size(); }
    const PollSample &at(size_t i) const { return m_samples[i]; }
    const PollSample &last() const { return m_samples.back(); }
    // The first sample at or after us.
    size_t lowerBound(int64_t us) const;

private:
    std::deque<PollSample> m_samples;
};

// A parameter's values from fromUs to toUs as at most two points a column
// of a plot columns wide: the lowest and the highest sample of each column,
// in the order they came. x is in seconds since originUs. The samples just
// outside the range are kept, so that the line runs on to the plot's edges.
QList<QPointF> minMaxDecimate(const SampleHistory &history, const Parameter &parameter, int64_t originUs,
                              int64_t fromUs, int64_t toUs, int columns);

// The warning bits set at any sample in each column from fromUs to toUs: a
// warning shorter than a column still shows.
std::vector<uint16_t> warningColumns(const SampleHistory &history, int64_t fromUs, int64_t toUs, int columns);
