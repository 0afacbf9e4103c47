// Memory regions of the target with their kinds; the list is filled and owned
// by chip support.
#pragma once

#include <cstdint>

class Memory_type
{
public:
    // Kinds; a kind mask has bit (1 << kind) for each kind it takes.
    static constexpr std::uint32_t kUnknown = 0, kRom = 1, kFlash = 2, kEeprom = 3, kExtFlash = 4, kRam = 8,
                                   kExtRam = 9, kPeripheral = 16, kExtPeripheral = 17;
    static constexpr std::uint32_t kMaskNoSoftBreak = 0x16; // ROM, Flash, ExtFlash
    static constexpr std::uint32_t kMaskRam = 0x100;
    static constexpr std::uint32_t kMaskAnyRam = 0x300;
    static constexpr std::uint32_t kMaskRom = 0x2;

    // A pair of the list form: first and last address of a region.
    struct Pair {
        std::uint32_t first;
        std::uint32_t last;
    };

    // True when `address` lies in a region (of non-zero size) of a masked kind.
    bool MemTypeFind(std::uint32_t kind_mask, std::uint32_t address) const;
    // The regions of the masked kinds as pairs, optionally sorted by start, with
    // each pair joined to the following one when they touch. The count, or
    // minus `maximum` when the array filled up.
    int MemTypeFind(std::uint32_t kind_mask, Pair *pairs, int maximum, bool sort) const;

    Memory_type *next = nullptr;
    std::uint32_t kind = kUnknown;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    bool read_only = false;
    bool write_only = false;
    bool is_volatile = false;
    bool programmable = false;
    const char *name = nullptr;
    const char *flash_driver = nullptr;
};
