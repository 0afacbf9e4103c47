// Loads a flash-driver image file into a driver object: finds the file, checks
// the header, takes the flash information and its sector list, and prepares
// the code copy that is downloaded when the driver starts.
#pragma once

#include "gdbserver/target/flash/flash_torvane.h"

#include <cstdint>

// A sector description of the part (sector size 0: a gap).
struct FlashPredefinedSector {
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t sector_size = 0;
    bool locked = false;
};

// Null on success, else the load error (also sent to the chip's message
// callback). predefined lists the part's sector descriptions in document order.
const char *VendorFlashInit(FlashChip *chip, Flash_torvane *driver, const char *region_name, const char *file_name,
                            uint32_t predefined_count, const FlashPredefinedSector *predefined, uint32_t *load_base,
                            uint32_t *total_sectors, uint32_t *ram_footprint);
