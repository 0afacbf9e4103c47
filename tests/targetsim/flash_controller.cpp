/*
 * Runs flash commands directly on the storage behind the memory map. The address and the data or
 * source registers are set first, then a write to CMD runs the command before that write returns
 * and adds Done or Error to STATUS. Changed ranges are announced through onStorageChanged. A clock
 * affects only how long Busy reads as set, not when the bytes change. The test switches can swap a
 * command for a reset, flip a programmed bit or refuse reads of erased pages.
 */
#include "tests/targetsim/flash_controller.h"

#include <algorithm>
#include <cstring>

namespace TargetSim {

FlashController::FlashController(MemoryMap &map, uint32_t flashBase, uint32_t flashSize, uint32_t sectorSize,
                                 uint32_t pageSize)
    : map_(map), flashBase_(flashBase), flashSize_(flashSize), sectorSize_(sectorSize), pageSize_(pageSize)
{
}

void FlashController::systemReset()
{
    // Only the registers and the lock are reset; the flash contents, command counts and test
    // switches survive.
    locked_ = true;
    status_ = 0;
    addr_ = data_ = src_ = 0;
}

bool FlashController::read(uint32_t offset, unsigned size, uint32_t &value)
{
    if (size != 4)
        return false;
    switch (offset) {
    case 0x00:
        value = 0;
        return true;
    case 0x04:
        // Locked and Busy are added on reading and never stored in status_, so clearing flags
        // cannot disturb them.
        value = status_ | (locked_ ? uint32_t(Locked) : 0u);
        if (clock_ && clock_() < busyUntil_)
            value |= Busy;
        return true;
    case 0x08:
        value = addr_;
        return true;
    case 0x0C:
        value = data_;
        return true;
    case 0x10:
        value = 0;
        return true;
    case 0x14:
        value = src_;
        return true;
    case 0x18:
        value = sectorSize_;
        return true;
    case 0x1C:
        value = pageSize_;
        return true;
    default:
        return false;
    }
}

bool FlashController::write(uint32_t offset, unsigned size, uint32_t value)
{
    if (size != 4)
        return false;
    switch (offset) {
    case 0x00:
        locked_ = value != kUnlockKey;
        return true;
    case 0x04:
        // Writing 4 clears Error and leaves Done alone.
        status_ &= ~(value & (Error | Done));
        return true;
    case 0x08:
        addr_ = value;
        return true;
    case 0x0C:
        data_ = value;
        return true;
    case 0x10:
        execute(value);
        return true;
    case 0x14:
        src_ = value;
        return true;
    // Writes to the two size registers are accepted and ignored.
    case 0x18:
    case 0x1C:
        return true;
    default:
        return false;
    }
}

bool FlashController::program(uint32_t address, const uint8_t *bytes, uint32_t count)
{
    uint8_t *p = map_.storageAt(address, count);
    if (p == nullptr)
        return false;
    // Programming can only turn ones into zeros: 0xF0 programmed with 0x3C becomes 0x30.
    for (uint32_t i = 0; i < count; ++i)
        p[i] &= bytes[i];
    // The difference is compared, not address + count, which could overflow. The flip comes after
    // the AND, so it can even set a bit that was already 0.
    if (corruptAt_ && *corruptAt_ >= address && *corruptAt_ - address < count)
        p[*corruptAt_ - address] ^= 1;
    // Announced last, so a listener sees the final bytes, including a corrupted one.
    if (map_.onStorageChanged)
        map_.onStorageChanged(address, count);
    return true;
}

void FlashController::setErasedReadsFault(bool on)
{
    erasedReadsFault_ = on;
    // The hook holds a pointer to this controller, so the controller must stay alive for as long
    // as the map can call it.
    if (on)
        map_.refuseFlashRead = [this](uint32_t address) { return pageErased(address); };
    else
        map_.refuseFlashRead = nullptr;
}

bool FlashController::pageErased(uint32_t address) const
{
    if (address < flashBase_ || address - flashBase_ >= flashSize_)
        return false;
    // Rounds down to the start of the page, counted from the flash base: with base 0x08000000 and
    // 256-byte pages, 0x080001F3 gives 0x08000100.
    const uint32_t start = flashBase_ + (address - flashBase_) / pageSize_ * pageSize_;
    const uint8_t *p = map_.storageAt(start, pageSize_);
    if (p == nullptr)
        return false;
    for (uint32_t i = 0; i < pageSize_; ++i)
        if (p[i] != 0xFF)
            return false;
    return true;
}

void FlashController::execute(uint32_t command)
{
    // Commands are counted before the lock and address checks, so rejected ones count too. The
    // counter then moves past resetAt_, and later commands run normally.
    if (resetAt_ != 0 && ++commandsSeen_ == resetAt_) {
        // The reset leaves the controller locked and idle: the command is lost.
        if (onResetRequest)
            onResetRequest();
        return;
    }
    const bool inArray = addr_ >= flashBase_ && addr_ - flashBase_ < flashSize_;
    bool ok = !locked_;
    if (ok) {
        switch (command) {
        case EraseSector:
            // ok is assigned here on purpose, so an address outside the array ends in Error. Any
            // address inside the sector will do: with 4096-byte sectors, offset 0x1234 erases from
            // 0x1000.
            if ((ok = inArray)) {
                uint32_t start = flashBase_ + (addr_ - flashBase_) / sectorSize_ * sectorSize_;
                std::memset(map_.storageAt(start, sectorSize_), 0xFF, sectorSize_);
                if (map_.onStorageChanged)
                    map_.onStorageChanged(start, sectorSize_);
                ++eraseCount_;
            }
            break;
        case ProgramWord: {
            uint8_t bytes[4] = {uint8_t(data_), uint8_t(data_ >> 8), uint8_t(data_ >> 16), uint8_t(data_ >> 24)};
            ok = inArray && addr_ % 4 == 0 && program(addr_, bytes, 4);
            break;
        }
        case ProgramPage: {
            const uint8_t *source = map_.storageAt(src_, pageSize_);
            const MemoryMap::Region *from = map_.regionAt(src_, pageSize_);
            // The whole source page must lie in RAM, so copying from flash to flash is an error.
            // The tests run left to right, so nothing is programmed unless the earlier ones pass.
            ok = inArray && addr_ % pageSize_ == 0 && source != nullptr && from->kind == MemoryMap::Kind::Ram &&
                 program(addr_, source, pageSize_);
            break;
        }
        case MassErase:
            // ADDR is not used here, and the whole array counts as one erase in eraseCount_.
            std::memset(map_.storageAt(flashBase_, flashSize_), 0xFF, flashSize_);
            if (map_.onStorageChanged)
                map_.onStorageChanged(flashBase_, flashSize_);
            ++eraseCount_;
            break;
        default:
            ok = false;
            break;
        }
    }
    if (ok && command < counts_.size())
        ++counts_[command];
    if (ok && clock_) {
        // ok holds only for the four known commands, so the last branch can only be a mass erase.
        const uint32_t took = command == EraseSector   ? timing_.sectorEraseMicros
                              : command == ProgramWord ? timing_.wordProgramMicros
                              : command == ProgramPage ? timing_.pageProgramMicros
                                                       : timing_.massEraseMicros;
        // A command issued while another is pending is added behind it: at time 1000 with
        // busyUntil_ 5000, a 250 us page ends at 5250. If the controller has been idle and it is
        // 6000, the page ends at 6250.
        busyUntil_ = std::max(busyUntil_, clock_()) + took;
    }
    // Flags add up across commands, so clear STATUS before a command to tell its result from an
    // earlier one.
    status_ |= ok ? Done : Error;
}

} // namespace TargetSim
