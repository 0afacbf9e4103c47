// The board's own check of the runtime's DSP row kernels against the portable
// formulas they replace, run on the simulated core before the timed kernels.
#pragma once

namespace M7Bench {

// Compares every (channel, factor) product, every RGB565 pixel, the bilinear
// mix at every pair of weights and the row kernels at each alignment and many
// lengths; returns the cases that differ.
unsigned selfCheckMismatches();

} // namespace M7Bench
