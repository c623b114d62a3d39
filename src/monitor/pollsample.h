#pragma once

#include "drivelink.h"

#include <cstdint>

// One poll of the live values: the image as the last of its reads left it.
struct PollSample {
    int64_t us = 0; // line clock, when the last read was answered
    RegisterBlock words{};
};
