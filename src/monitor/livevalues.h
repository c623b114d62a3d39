#pragma once

#include <cstdint>
#include <vector>

struct Parameter;

// Where the Monitor page draws a live value.
enum class LiveGroup { Speed, Current, Voltage, Input, Warning };

struct LiveValue {
    const Parameter *parameter;
    LiveGroup group;
};

// What the Monitor page polls, plots and records, in the order of the
// recording's columns; names, words and conversions come from kParameters.
const std::vector<LiveValue> &liveValues();

struct RegisterRange {
    uint16_t start; // register
    uint16_t count;
};

// The reads that cover the words of every live value, in register order.
// Words share a read when the words between them cost less line time than a
// read of their own (8 request bytes, 5 reply bytes and a turnaround).
std::vector<RegisterRange> pollRanges();
