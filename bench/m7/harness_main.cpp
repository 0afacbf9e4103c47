// Board side of the pixel cost harness: every kernel runs between two marks,
// and the runner counts the instructions the simulated core retires between
// them. A mark is a breakpoint with its phase in r0 and, after a kernel, the
// buffer it drew in r1 and its size in r2.
#include "bench/m7/kernel_self_check.h"
#include "bench/m7/pixel_kernels.h"
#include "runtime/platforminterface/platformcontext.h"

#include <cstdint>

extern "C" {
extern std::uint32_t _data_load, _data_start, _data_end, _bss_start, _bss_end, _stack_top;
void __libc_init_array();
int main();
void reset_handler();
}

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

void hang()
{
    for (;;)
        __asm volatile("bkpt #2");
}

} // namespace

// The harness has no platform: the runtime's log and error paths find none.
Oru::Platform::PlatformContext *Oru::Platform::getPlatformInstance()
{
    return nullptr;
}

// newlib's start-up calls it; there is nothing to run before the constructors.
extern "C" void _init() {}

extern "C" void reset_handler()
{
    std::uint32_t *source = &_data_load;
    for (std::uint32_t *p = &_data_start; p < &_data_end;)
        *p++ = *source++;
    for (std::uint32_t *p = &_bss_start; p < &_bss_end;)
        *p++ = 0;
    // Full access to the floating-point unit (CPACR CP10 and CP11).
    *reinterpret_cast<volatile std::uint32_t *>(0xE000ED88u) |= 0xFu << 20;
    __asm volatile("dsb\n\tisb");
    __libc_init_array();
    main();
    hang();
}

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

__attribute__((section(".vectors"), used))
const void *const g_vectors[16] = {&_stack_top,
                                   reinterpret_cast<const void *>(reset_handler),
                                   reinterpret_cast<const void *>(hang),
                                   reinterpret_cast<const void *>(hang),
                                   reinterpret_cast<const void *>(hang),
                                   reinterpret_cast<const void *>(hang),
                                   reinterpret_cast<const void *>(hang)};
