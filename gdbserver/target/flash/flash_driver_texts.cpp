/*
 * Words the two errors for a flash-driver file that cannot be found or used. The first text goes
 * into the caller's buffer, the second into a static one that the next call overwrites.
 */
#include "gdbserver/target/flash/flash_driver_texts.h"

#include "gdbserver/common/dir_path.h"

#include <cstdio>
#include <cstring>

namespace gdbstub {

const char *flash_driver_search_text(char *out, std::size_t capacity, const char *name, const DirPath_Impl *dirs)
{
    // Without room for even a terminator, out is returned as it came.
    if (capacity == 0)
        return out;
    const char *shown = name != nullptr ? name : "<NULL>";
    if (dirs == nullptr || dirs->count() == 0) {
        std::snprintf(out, capacity,
                      "Ef: VendorFlashInit: Flash driver file not found: '%s' (no --flash-dir folders are set)", shown);
        return out;
    }
    std::snprintf(out, capacity,
                  "Ef: VendorFlashInit: Flash driver file not found: '%s' is in none of the --flash-dir folders ",
                  shown);
    (void)dirs->PrintToText(out, capacity, "'", "'", ", ");
    return out;
}

const char *flash_driver_unusable_text(const char *path, const char *reason)
{
    static char text[1400];
    // Null and empty reasons both become "unknown error", so the message is complete either way.
    const char *why = reason != nullptr && reason[0] != '\0' ? reason : "unknown error";
    std::snprintf(text, sizeof text, "Ef: VendorFlashInit: Flash driver file '%s' is unusable: %s.",
                  path != nullptr ? path : "", why);
    return text;
}

} // namespace gdbstub
