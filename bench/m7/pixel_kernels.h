// The pixel kernels the Cortex-M7 cost harness measures, over fixed buffers.
// The same source builds into the board harness (run on the simulated core)
// and into the host runner, which draws the same work with the host build of
// the runtime to check the board's pixels.
#pragma once

#include <cstdint>

namespace M7Bench {

constexpr int kWidth = 64;
constexpr int kHeight = 32;
constexpr int kPixels = kWidth * kHeight;

struct Kernel {
    const char *name;
    void (*run)();
    bool sixteenBit;  // draws into the RGB565 buffer, else the ARGB32 one
    bool approximate; // float sampling: host and board may differ by a step
};

// Fills the source images and encodes the run-length image.
void prepareInputs();
// Puts the same background into both destination buffers.
void resetDestinations();

const Kernel *kernels();
int kernelCount();

std::uint32_t *destination32();
std::uint16_t *destination16();

} // namespace M7Bench
