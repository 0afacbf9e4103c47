// The 100,000-byte test image: the counter program, then pseudo-random data;
// 25 sectors of 4 KB, the last one partly.
#pragma once

#include "tests/gdbserver/chip/chiprun_fixture.h"

#include <string>
#include <vector>

inline std::vector<unsigned char> hundred_kilobyte_image()
{
    std::vector<unsigned char> image = read_bytes(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin");
    if (image.empty())
        return image;
    const std::vector<unsigned char> noise = pattern(100000 - image.size(), 0x12345678);
    image.insert(image.end(), noise.begin(), noise.end());
    return image;
}
