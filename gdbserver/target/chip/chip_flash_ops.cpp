// The processor operations the flash engine uses, over the processor model.
#include "gdbserver/target/chip/chip_supp.h"

#include <cstring>

namespace {

// This is both the longest block of the loops below and the size of the staging buffer in
// FlashWriteWords, so raising it also grows that function's stack frame by four bytes a word. 256
// words are exactly the 1 KB that block_words allows.
constexpr unsigned kBlockWords = 256;

// Blocks never cross a 1 KB boundary: the address auto-increment of a MEM-AP
// is only defined inside one, and a run across one was seen to stall the
// probe server's repeated reads.
unsigned short block_words(std::uint32_t address, std::uint32_t count)
{
    // Address 0x200003F8 leaves (0x400 - 0x3F8) / 4 = 2 words in its block; an address on the
    // boundary leaves the full 256.
    const std::uint32_t to_boundary = (0x400 - (address & 0x3FF)) / 4;
    std::uint32_t n = count < kBlockWords ? count : kBlockWords;
    if (n > to_boundary)
        n = to_boundary;
    // An address in the last three bytes before a boundary, such as 0x3FE, leaves 2 / 4 = 0 words.
    // The minimum of one keeps the callers' loops moving instead of spinning on an empty block.
    return static_cast<unsigned short>(n ? n : 1);
}

} // namespace

// A driver's mailbox and its status words are a few words each, read and
// written while the driver runs: as a short run they cost one exchange with
// the probe.
const char *Chip_supp::FlashReadWords(std::uint32_t address, std::uint32_t count, std::uint32_t *words)
{
    if (MemShortRunFits(address, count))
        return MemShortRun(false, address, count, words);
    // Stops at the first error; the blocks read before it are then already in words.
    while (count > 0) {
        const unsigned short n = block_words(address, count);
        if (const char *error = MemReadN(address, n, 4, reinterpret_cast<unsigned char *>(words)))
            return error;
        words += n;
        address += 4u * n;
        count -= n;
    }
    return nullptr;
}

const char *Chip_supp::FlashWriteWords(std::uint32_t address, std::uint32_t count, const std::uint32_t *words)
{
    // The memory calls take a pointer to writable data, while words is const, so each block is
    // staged here. The short-run copy depends on MemShortRunFits accepting no more than
    // kBlockWords words.
    std::uint32_t block[kBlockWords];
    if (MemShortRunFits(address, count)) {
        std::memcpy(block, words, count * 4u);
        if (const char *error = MemShortRun(true, address, count, block))
            return error;
        // The result of the completing call is the result of the write; returning straight after
        // MemShortRun would drop an error that shows up only on completion.
        return MemCompleteReadWrite1(nullptr);
    }
    while (count > 0) {
        const unsigned short n = block_words(address, count);
        std::memcpy(block, words, n * 4u);
        if (const char *error = MemWriteN(address, n, 4, reinterpret_cast<unsigned char *>(block)))
            return error;
        words += n;
        address += 4u * n;
        count -= n;
    }
    return MemCompleteReadWrite1(nullptr);
}

// At most one read is queued at a time. A second request, or a run too long for a short read, is
// carried out at once by FlashReadWords. The caller can't tell which way was taken, so it must
// call FlashCompleteReads before it uses words.
const char *Chip_supp::FlashQueueReadWords(std::uint32_t address, std::uint32_t count, std::uint32_t *words)
{
    if (flash_read_queued_ || !MemShortRunFits(address, count))
        return FlashReadWords(address, count, words);
    if (const char *error = MemQueueShortRead(address, count, words))
        return error;
    flash_read_queued_ = true;
    flash_queued_address_ = address;
    return nullptr;
}

const char *Chip_supp::FlashCompleteReads()
{
    if (!flash_read_queued_)
        return nullptr;
    // Cleared before the completion, so that a failed one doesn't leave the queue marked busy and
    // later reads can be queued again.
    flash_read_queued_ = false;
    return MemCompleteShortReads(flash_queued_address_);
}

const char *Chip_supp::FlashReadCoreRegs(int first, int last, std::uint32_t *values)
{
    return PrcReadRegs(0, first, last, values, true);
}

const char *Chip_supp::FlashWriteCoreRegs(int first, int last, const std::uint32_t *values)
{
    return PrcWriteRegs(0, first, last, values, true);
}

const char *Chip_supp::FlashRunCore()
{
    return Processor::PrcStartExecution(false, false, kUnknownPc, true);
}

const char *Chip_supp::FlashHaltCore()
{
    return PrcExecutionHalt(nullptr, nullptr, false);
}

const char *Chip_supp::FlashCoreHalted(bool *is_halted)
{
    return PrcGetExecutionState(is_halted, nullptr, true, false);
}

const char *Chip_supp::FlashClearInterrupts()
{
    return PrcClearPendingInterrupts(true);
}

// Polls up to 20 times with a Sleep(25) after each miss. A failed state read counts as a miss and
// is tried again, since the core may answer on the next poll. Only the last poll's error is kept:
// a failure followed by clean polls of a running core ends as the time-out text.
const char *Chip_supp::FlashWaitForHalt()
{
    const char *error = nullptr;
    for (int attempt = 0; attempt < 20; ++attempt) {
        bool is_halted = false;
        error = PrcGetExecutionState(&is_halted, nullptr, true, true);
        if (error == nullptr && is_halted)
            return nullptr;
        Sleep(25);
    }
    return error ? error : "Ep(10). Processor did not halt.";
}

const char *Chip_supp::FlashResetSeen(bool *seen)
{
    // S_RESET_ST in DHCSR is sticky and is cleared by reading the register, so one reset shows up
    // in one read only. The latch adds a reset noted elsewhere, and is cleared here so that it too
    // is reported once. Because of the latch, seen can be true even when an error is returned.
    constexpr std::uint32_t kSResetSt = 1u << 25;
    std::uint32_t dhcsr = 0;
    const char *error = MemRead1Word(DHCSR, &dhcsr, true, nullptr);
    *seen = reset_seen_latch || (error == nullptr && (dhcsr & kSResetSt) != 0);
    reset_seen_latch = false;
    return error;
}

// Separates a probe failure from a target failure: null means that the probe isn't known to be at
// fault, also when there is no probe object. A recorded connection error is returned without new
// traffic.
const char *Chip_supp::FlashProbeError()
{
    Emu_if *probe = emu();
    if (probe == nullptr)
        return nullptr;
    if (probe->connection_state == kStateInError && probe->last_error_text != nullptr)
        return probe->last_error_text;
    // The memory layer names a failed transfer by the debug port: a read of
    // DPIDR tells whether the probe itself still answers.
    unsigned dpidr = 0;
    const char *error = probe->EmuReadDPorAP(kPortDp, kDpIdAbort, &dpidr, nullptr, true, 0);
    // Only texts starting with "Ee(" count as errors of the probe; any other failure of the read
    // still yields null.
    return error != nullptr && std::strncmp(error, "Ee(", 3) == 0 ? error : nullptr;
}

// Whole kHz, rounded down: 12000500 Hz gives 12000, and anything below 1000 Hz gives 0.
std::uint32_t Chip_supp::FlashClockKHz()
{
    return clock_freq[0] / 1000;
}

const char *Chip_supp::FlashSetBreakpoint(std::uint32_t address, int *id)
{
    return PrcBWInsertExecution(address, id, true, true, "flash driver return");
}

void Chip_supp::FlashClearBreakpoint(int id)
{
    (void)PrcBWClearByID(id);
}

// Refills one member and returns its address, so each call overwrites what an earlier caller's
// pointer shows. The levels rise with the reach of the reset: 1 core, 2 system, 3 hard, 0 for a
// method not listed.
FlashCoreInfo *Chip_supp::FlashCore()
{
    const ResetMethod &m = flash_driver_reset;
    switch (m.code) {
    case ResetMethod::kSoft:
    case ResetMethod::kCore:
    case ResetMethod::kCoreVc:
        flash_core_.reset_level = 1;
        break;
    case ResetMethod::kRomStall:
    case ResetMethod::kSystem:
        flash_core_.reset_level = 2;
        break;
    case ResetMethod::kHard:
        flash_core_.reset_level = 3;
        break;
    default:
        flash_core_.reset_level = 0;
        break;
    }
    flash_core_.soft = m.IsSoft();
    flash_core_.core_level = m.IsCoreLevelCatch();
    flash_core_.armv8m = IsArmV8M();
    flash_core_.secure = secure_mode;
    flash_core_.core_name = short_core_name;
    flash_core_.chip_name = chip_name() ? chip_name() : "";
    return &flash_core_;
}
