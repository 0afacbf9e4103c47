// What the flash code needs of the processor object that owns it. The chip
// support class implements it; the flash code lies below the chip code and
// sees the processor object only through this interface.
#pragma once

#include <cstdint>

class DirPath_Impl;

// Messages of the flash code: level 1 information, 0 warning or error.
using FlashMessageFn = void (*)(void *user, const char *text, int level);

// The flash-driver reset method and the core as the driver start-up needs
// them, and the chip's memory of earlier resets.
struct FlashCoreInfo {
    int reset_level = 0;     // unset 0; soft, core, corevc 1; romstall, system 2; hard 3
    bool soft = false;       // the method is "soft"
    bool core_level = false; // "core" or "corevc"
    bool armv8m = false;
    bool secure = true;
    const char *core_name = "<unknown>";
    const char *chip_name = "";
    int last_reset_level = 0;
    bool vectreset_unstable = false;
    bool reset_dangerous = false;
};

class FlashChip
{
public:
    virtual ~FlashChip() = default;

    // The chip's message callback; null when none (messages then go to the
    // standard error stream).
    virtual FlashMessageFn FlashMessageCallback(void **user) = 0;
    // Directories searched for flash-driver files; null when none are set.
    virtual DirPath_Impl *FlashDriverDirs() = 0;
    // A flash driver has given a non-zero flash base address.
    virtual void FlashBaseKnown() = 0;
    // The probe is attached to a running target: drivers cannot be run.
    virtual bool FlashAttachMode() = 0;
    // The flash-hashing option: sector checksums may be used.
    virtual bool FlashHashingAllowed() = 0;
    // A driver set-up clears the probe interface's forced compare.
    virtual void FlashClearCompareForced() {}

    // What running a driver needs of the processor: word memory access, core
    // registers 0-20 (R0-R12, SP, LR, PC, xPSR, MSP, PSP, 19 reserved, 20 the
    // CONTROL/FAULTMASK/BASEPRI/PRIMASK word), and run, halt and state query.
    // A processor without them answers with kNoCoreControl.
    static constexpr const char *kNoCoreControl = "Ep(42). Core control is not available.";
    virtual const char *FlashReadWords(std::uint32_t address, std::uint32_t count, std::uint32_t *words);
    virtual const char *FlashWriteWords(std::uint32_t address, std::uint32_t count, const std::uint32_t *words);
    // A read that may wait for the next transfer to the target and go out
    // with it: the words are there once FlashCompleteReads returns, which
    // must follow before anything else reads. Without a queue: read at once.
    virtual const char *FlashQueueReadWords(std::uint32_t address, std::uint32_t count, std::uint32_t *words)
    {
        return FlashReadWords(address, count, words);
    }
    virtual const char *FlashCompleteReads() { return nullptr; }
    virtual const char *FlashReadCoreRegs(int first, int last, std::uint32_t *values);
    virtual const char *FlashWriteCoreRegs(int first, int last, const std::uint32_t *values);
    virtual const char *FlashRunCore();
    virtual const char *FlashHaltCore();
    virtual const char *FlashCoreHalted(bool *halted);
    // Every NVIC enable and pending bit cleared.
    virtual const char *FlashClearInterrupts();
    // Whether the core was reset since the last call (DHCSR S_RESET_ST, read
    // now or seen by an earlier state read); the next call starts afresh.
    virtual const char *FlashResetSeen(bool *seen);
    // The probe's own error when it no longer answers (unplugged, its server
    // gone); null while it works.
    virtual const char *FlashProbeError() { return nullptr; }
    // After a reset request: until the core halts.
    virtual const char *FlashWaitForHalt();
    // The chip clock in kHz (0 when unknown).
    virtual std::uint32_t FlashClockKHz() { return 0; }
    // Execution breakpoint at the version 1 return address.
    virtual const char *FlashSetBreakpoint(std::uint32_t address, int *id);
    virtual void FlashClearBreakpoint(int id);
    // The reset before a driver runs: the method, the core, and what the chip
    // remembers between drivers. Null: no reset is made.
    virtual FlashCoreInfo *FlashCore() { return nullptr; }
    // The session's progress settings: 'P' lines as programming goes, and
    // percentage lines.
    virtual bool FlashProgressLines() { return false; }
    virtual bool FlashPercentLines() { return false; }
};
