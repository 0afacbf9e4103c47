/*
 * Supplies the fallback bodies for processor objects that cannot control their core, so that
 * running a driver on one ends with the kNoCoreControl text. Output words are left untouched on
 * that path.
 */
#include "gdbserver/target/flash/flash_chip.h"

const char *FlashChip::FlashReadWords(std::uint32_t, std::uint32_t, std::uint32_t *)
{
    return kNoCoreControl;
}
const char *FlashChip::FlashWriteWords(std::uint32_t, std::uint32_t, const std::uint32_t *)
{
    return kNoCoreControl;
}
const char *FlashChip::FlashReadCoreRegs(int, int, std::uint32_t *)
{
    return kNoCoreControl;
}
const char *FlashChip::FlashWriteCoreRegs(int, int, const std::uint32_t *)
{
    return kNoCoreControl;
}
const char *FlashChip::FlashRunCore()
{
    return kNoCoreControl;
}
const char *FlashChip::FlashHaltCore()
{
    return kNoCoreControl;
}
const char *FlashChip::FlashCoreHalted(bool *)
{
    return kNoCoreControl;
}
const char *FlashChip::FlashClearInterrupts()
{
    return kNoCoreControl;
}
// The flag is cleared even though the call fails, because run_v1_call ignores the returned text
// and goes by the flag alone.
const char *FlashChip::FlashResetSeen(bool *seen)
{
    *seen = false;
    return kNoCoreControl;
}
const char *FlashChip::FlashWaitForHalt()
{
    return kNoCoreControl;
}
// Succeeds without setting anything; the id -1 stands for no breakpoint.
const char *FlashChip::FlashSetBreakpoint(std::uint32_t, int *id)
{
    if (id)
        *id = -1;
    return nullptr;
}
void FlashChip::FlashClearBreakpoint(int) {}
