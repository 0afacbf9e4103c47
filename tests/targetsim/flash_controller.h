// A simple flash controller in front of one flash array.
//
// Registers (offsets from the controller base):
//   0x00 KEY     write 0x5AFE0001 to unlock, any other value locks
//   0x04 STATUS  bit 0 BUSY (always 0: operations finish at once),
//                bit 1 LOCKED, bit 2 ERROR and bit 3 DONE (write 1 to clear)
//   0x08 ADDR    target address inside the array
//   0x0C DATA    word for PROGRAM_WORD
//   0x10 CMD     1 ERASE_SECTOR (the sector holding ADDR), 2 PROGRAM_WORD,
//                3 PROGRAM_PAGE (page bytes copied from RAM at SRC), 4 MASS_ERASE
//   0x14 SRC     source address of PROGRAM_PAGE
//   0x18 SECTOR_SIZE, 0x1C PAGE_SIZE (read only)
// Programming only clears bits, as real flash does; erased bytes read 0xFF.
// Bad commands, misaligned or out-of-range addresses and any command while
// locked set ERROR and change nothing.
//
// Test switches: with erased reads faulting, debug reads of a flash page that
// is wholly erased are bus errors (as on parts whose ECC rejects erased
// words); with a reset command k, the k-th command (counted from 1 since the
// switch was set) resets the system instead of running; with a corrupt
// address, every programming that covers that byte leaves its lowest bit
// flipped, so the word reads back wrong. Every command run is counted by kind.
#pragma once

#include "tests/targetsim/bus_device.h"
#include "tests/targetsim/memory_map.h"

#include <array>
#include <functional>
#include <optional>

namespace TargetSim {

// Modelled durations of the flash commands, for the timing mode (without a
// clock every command finishes at once).
struct FlashTiming {
    uint32_t sectorEraseMicros = 0;
    uint32_t pageProgramMicros = 0;
    uint32_t wordProgramMicros = 0;
    uint32_t massEraseMicros = 0;
};
// Those of the timing mode: a 4 KB sector erases in 5 ms, a 256-byte page
// programs in 250 us.
inline constexpr FlashTiming kTimedFlash{5000, 250, 4, 40000};

class FlashController : public BusDevice
{
public:
    static constexpr uint32_t kUnlockKey = 0x5AFE0001;
    enum Status : uint32_t { Busy = 1, Locked = 2, Error = 4, Done = 8 };
    enum Command : uint32_t { EraseSector = 1, ProgramWord = 2, ProgramPage = 3, MassErase = 4 };

    FlashController(MemoryMap &map, uint32_t flashBase, uint32_t flashSize, uint32_t sectorSize, uint32_t pageSize);

    bool read(uint32_t offset, unsigned size, uint32_t &value) override;
    bool write(uint32_t offset, unsigned size, uint32_t value) override;
    void systemReset() override;

    unsigned eraseCount() const { return eraseCount_; }
    // Commands run of one kind (1-4) since the counts were last cleared.
    unsigned commandCount(uint32_t command) const { return command < counts_.size() ? counts_[command] : 0; }
    void clearCommandCounts() { counts_.fill(0); }

    void setErasedReadsFault(bool on);
    bool erasedReadsFault() const { return erasedReadsFault_; }
    // 0 turns the reset off.
    void setResetAtCommand(unsigned k)
    {
        resetAt_ = k;
        commandsSeen_ = 0;
    }

    // The byte whose programming goes wrong; std::nullopt turns the fault off.
    void setCorruptAt(std::optional<uint32_t> address) { corruptAt_ = address; }
    // With a clock (modelled microseconds) each command that runs keeps
    // STATUS.BUSY set for its modelled duration; commands queue behind it.
    void setTiming(const FlashTiming &timing, std::function<uint64_t()> clock)
    {
        timing_ = timing;
        clock_ = std::move(clock);
    }
    // When the last command is done (0 without a clock).
    uint64_t busyUntil() const { return busyUntil_; }
    const FlashTiming &timing() const { return timing_; }

    // A system reset of the whole target (set by the target).
    std::function<void()> onResetRequest;

private:
    void execute(uint32_t command);
    bool program(uint32_t address, const uint8_t *bytes, uint32_t count);
    bool pageErased(uint32_t address) const;

    MemoryMap &map_;
    uint32_t flashBase_, flashSize_, sectorSize_, pageSize_;
    bool locked_ = true;
    uint32_t status_ = 0, addr_ = 0, data_ = 0, src_ = 0;
    unsigned eraseCount_ = 0;
    std::array<unsigned, 5> counts_{};
    bool erasedReadsFault_ = false;
    unsigned resetAt_ = 0, commandsSeen_ = 0;
    std::optional<uint32_t> corruptAt_;
    FlashTiming timing_;
    std::function<uint64_t()> clock_;
    uint64_t busyUntil_ = 0;
};

} // namespace TargetSim
