// Start-up of the board programs built under bench/m7 (the pixel cost harness
// and the application size link): the vector table, the copy of .data, the
// cleared .bss, the FPU enabled, the constructors, then main. They have no
// platform: the runtime's log and error paths find none.
#include "runtime/platforminterface/platformcontext.h"

#include <cstdint>

extern "C" {
extern std::uint32_t _data_load, _data_start, _data_end, _bss_start, _bss_end, _stack_top;
void __libc_init_array();
int main();
void reset_handler();
}

namespace {

void hang()
{
    for (;;)
        __asm volatile("bkpt #2");
}

} // namespace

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

__attribute__((section(".vectors"), used))
const void *const g_vectors[16] = {&_stack_top,
                                   reinterpret_cast<const void *>(reset_handler),
                                   reinterpret_cast<const void *>(hang),
                                   reinterpret_cast<const void *>(hang),
                                   reinterpret_cast<const void *>(hang),
                                   reinterpret_cast<const void *>(hang),
                                   reinterpret_cast<const void *>(hang)};
