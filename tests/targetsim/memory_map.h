// The target's address space: RAM, flash arrays and memory-mapped devices.
// The core and the MEM-AP share the same storage.
#pragma once

#include "tests/targetsim/bus_device.h"
#include "tests/targetsim/sim_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace TargetSim {

class MemoryMap
{
public:
    enum class Kind { Ram, Flash, Device };

    struct Region {
        Kind kind;
        uint32_t base;
        uint32_t size;
        uint8_t *storage;  // Ram and Flash; 4 KB aligned
        BusDevice *device; // Device
        bool contains(uint32_t address, unsigned bytes) const
        {
            return address >= base && uint64_t(address) + bytes <= uint64_t(base) + size;
        }
    };

    MemoryMap() = default;
    MemoryMap(const MemoryMap &) = delete;
    MemoryMap &operator=(const MemoryMap &) = delete;

    // Sizes and bases must be multiples of 4 KB. Flash starts erased (0xFF).
    void addRam(uint32_t base, uint32_t size);
    void addFlash(uint32_t base, uint32_t size);
    void addDevice(uint32_t base, uint32_t size, BusDevice *device);

    // Debug (MEM-AP) access: naturally aligned, size 1, 2 or 4. Writes to
    // flash arrays are bus errors: only the flash controller programs them.
    bool read(uint32_t address, unsigned size, uint32_t &value) const;
    bool write(uint32_t address, unsigned size, uint32_t value);

    // Test set-up: copies bytes into RAM or flash regardless of the rules.
    bool load(uint32_t address, const Bytes &bytes);
    // Direct view of storage, or null when [address, address+bytes) is not
    // inside one RAM or flash region.
    uint8_t *storageAt(uint32_t address, uint32_t bytes) const;
    const Region *regionAt(uint32_t address, unsigned bytes) const;
    const std::vector<Region> &regions() const { return regions_; }

    // Called after debug or flash-controller writes change storage, so the
    // core can drop translated code.
    std::function<void(uint32_t address, uint32_t bytes)> onStorageChanged;
    // When set and true for an address, debug reads of flash there are bus
    // errors.
    std::function<bool(uint32_t address)> refuseFlashRead;

    void systemReset();

private:
    struct AlignedFree {
        void operator()(uint8_t *p) const;
    };
    std::vector<Region> regions_;
    std::vector<std::unique_ptr<uint8_t, AlignedFree>> owned_;
    uint8_t *allocate(uint32_t size, uint8_t fill);
};

} // namespace TargetSim
