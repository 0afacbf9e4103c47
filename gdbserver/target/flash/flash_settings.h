// The VYR_DEBUG_* settings of the flash engine, read from an environment that
// tests can replace.
#pragma once

#include <cstdint>

using FlashEnvFn = const char *(*)(const char *name);

struct FlashSettings {
    static constexpr uint32_t kDefaultPollMs = 5;

    uint32_t trace = 0;
    uint32_t poll_ms = kDefaultPollMs;
    uint32_t no_check = 0;
    // Each optional value with its set flag; unset: the driver's own.
    bool has_flash_type = false;
    uint32_t flash_type = 0;
    bool has_cache_size = false;
    uint32_t cache_size = 0;
    bool has_page_size = false;
    uint32_t page_size = 0;
    bool has_erase_ms = false;
    uint32_t erase_ms = 0;
    bool has_program_ms = false;
    uint32_t program_ms = 0;
    bool has_erased_unreadable = false;
    uint32_t erased_unreadable = 0;
    bool has_checksums = false;
    uint32_t checksums = 0;
    bool has_poll_mode = false;
    uint32_t poll_mode = 0;
    const char *poll_mode_text = nullptr;

    // Numbers take C base prefixes; an empty value is unset.
    static FlashSettings Read(FlashEnvFn env);
};

namespace gdbstub {

// The process environment.
const char *flash_getenv(const char *name);

} // namespace gdbstub
