#pragma once

#include <vector>

struct Parameter;

// The least span a chart's value axis shows for a parameter, in its unit: a
// steady speed with a few RPM of noise stays a flat line instead of filling
// the plot's height.
double minimumSpan(const Parameter &parameter);

// A value axis: its ends, and the step of its labels, which stand at the
// step's multiples between the ends.
struct ValueRange {
    double low;
    double high;
    double step;
};

// The axis for lines from low to high: at least minSpan wide, labelled at
// a round step (1, 2 or 5 times a power of ten), about maxIntervals steps
// of it. The highest line keeps a tenth of the span of room above
// it, so that it never runs along the plot's top edge; the lowest a
// twentieth below. The ends lie on half steps, the top one never on a
// label (the chart has no room above the plot for one). low > high (no
// lines) shows 0.
ValueRange valueRange(double low, double high, double minSpan, int maxIntervals = 4);
