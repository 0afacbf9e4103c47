/*
 * Builds a FlashSettings value from environment variables through a lookup function the caller
 * passes in. Read begins with the struct's defaults and overwrites a field only when its variable
 * is present and not empty.
 */
#include "gdbserver/target/flash/flash_settings.h"

#include <cstdlib>

namespace {

// Base 0 reads 0x10 as 16 and 010 as 8. Text that is no number gives 0 yet counts as set. On
// false, *value and *text stay untouched.
bool read_number(FlashEnvFn env, const char *name, uint32_t *value, const char **text = nullptr)
{
    const char *s = env ? env(name) : nullptr;
    if (s == nullptr || s[0] == '\0')
        return false;
    *value = static_cast<uint32_t>(std::strtoul(s, nullptr, 0));
    if (text)
        *text = s;
    return true;
}

} // namespace

namespace gdbstub {

const char *flash_getenv(const char *name)
{
    return std::getenv(name);
}

} // namespace gdbstub

FlashSettings FlashSettings::Read(FlashEnvFn env)
{
    FlashSettings s;
    read_number(env, "VYR_DEBUG_TRACE", &s.trace);
    uint32_t poll = 0;
    // Zero is refused, so the default interval stays in force.
    if (read_number(env, "VYR_DEBUG_FLASHPOLL_MS", &poll) && poll != 0)
        s.poll_ms = poll;
    read_number(env, "VYR_DEBUG_FLASHDRV_NOCHECK", &s.no_check);
    s.has_flash_type = read_number(env, "VYR_DEBUG_FLASHTYPE", &s.flash_type);
    s.has_cache_size = read_number(env, "VYR_DEBUG_CACHESIZE", &s.cache_size);
    s.has_page_size = read_number(env, "VYR_DEBUG_PAGESIZE", &s.page_size);
    s.has_erase_ms = read_number(env, "VYR_DEBUG_ERASE_MS", &s.erase_ms);
    s.has_program_ms = read_number(env, "VYR_DEBUG_PROGRAM_MS", &s.program_ms);
    s.has_erased_unreadable = read_number(env, "VYR_DEBUG_FLASHERASED_WO", &s.erased_unreadable);
    s.has_checksums = read_number(env, "VYR_DEBUG_FLASHDRV_CHKSUM_SECTS", &s.checksums);
    // Stores the pointer that env returned, not a copy, for the message that quotes it later.
    s.has_poll_mode = read_number(env, "VYR_DEBUG_FLASHPOLL_MODE", &s.poll_mode, &s.poll_mode_text);
    return s;
}
