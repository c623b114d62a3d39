#pragma once

#include <cstdint>

// One value for one word of the image, as a write sends it to the drive's
// register 0x8000 + word: what the checks judge and the writers send.
struct WordWrite {
    int word;
    uint16_t value;
};
