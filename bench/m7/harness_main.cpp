// Board side of the pixel cost harness (started by harness_startup.cpp): every
// kernel runs between two marks, and the runner counts the instructions the
// simulated core retires between them. A mark is a breakpoint with its phase in r0 and, after a kernel, the
// buffer it drew in r1 and its size in r2.
#include "bench/m7/kernel_self_check.h"
#include "bench/m7/pixel_kernels.h"

#include <cstdint>

namespace {

constexpr unsigned kOverheadStart = 0xFFF0;
constexpr unsigned kOverheadEnd = 0xFFF1;
constexpr unsigned kSelfCheck = 0xFFF2;
constexpr unsigned kDone = 0xFFFF;

__attribute__((naked, noinline)) void mark(unsigned, const void *, unsigned)
{
    __asm volatile("bkpt #1\n\tbx lr");
}

__attribute__((noinline)) void nothing()
{
    __asm volatile("");
}

} // namespace

int main()
{
    M7Bench::prepareInputs();
    // The DSP kernels against the portable formulas, on the board itself.
    mark(kSelfCheck, nullptr, M7Bench::selfCheckMismatches());
    // The cost of the marks and the call itself, subtracted from every kernel.
    mark(kOverheadStart, nullptr, 0);
    nothing();
    mark(kOverheadEnd, nullptr, 0);
    for (int k = 0; k < M7Bench::kernelCount(); ++k) {
        const M7Bench::Kernel &kernel = M7Bench::kernels()[k];
        M7Bench::resetDestinations();
        mark(2u * unsigned(k), nullptr, 0);
        kernel.run();
        if (kernel.sixteenBit)
            mark(2u * unsigned(k) + 1, M7Bench::destination16(), M7Bench::kPixels * 2);
        else
            mark(2u * unsigned(k) + 1, M7Bench::destination32(), M7Bench::kPixels * 4);
    }
    mark(kDone, nullptr, 0);
    return 0;
}
