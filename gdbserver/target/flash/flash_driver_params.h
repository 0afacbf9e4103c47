// Effective parameters of a flash driver, computed on demand from its header,
// its flash information and the settings.
#pragma once

#include <cstdint>

struct FlashDriverParams {
    uint32_t buffer_address = 0;
    uint32_t buffer_size = 0;
    uint32_t page_size = 0;
    uint32_t device_page_size = 0;
    uint32_t flash_base = 0;
    uint32_t erase_timeout_ms = 0;
    uint32_t program_timeout_ms = 0;
    uint32_t device_type = 0;
    uint8_t erased_value = 0xFF;
    bool dynamic = false;
    bool chip_erase = false;
    bool sector_erase = false;
    bool multi_sector_erase = false;
    bool fast_erase = false;
    int32_t erase_quantum = 1;
    bool verify = false;
    bool device_blank_check = false;
    bool program_verifies = false;
    bool readable = false;
    bool reset_once = false;
    bool reset_dangerous = false;
    bool erased_unreadable = false;
    bool multi_page = false;
    bool sector_checksums = false;
    bool background_transfers = false;
};
