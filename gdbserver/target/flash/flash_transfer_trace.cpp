/*
 * Turns one finished transfer into a single line for the driver's Message, provided the trace
 * setting shares a bit with mask.
 */
#include "gdbserver/target/flash/flash_transfer_trace.h"

#include "gdbserver/target/flash/flash_torvane.h"

namespace gdbstub {

void trace_transfer(Flash_torvane &driver, std::uint32_t mask, const char *what, std::uint32_t address,
                    std::uint32_t bytes, const std::uint32_t *words, std::uint64_t started_ms, const char *error)
{
    if ((driver.settings.trace & mask) == 0)
        return;
    // Rounds up to whole words, so 5 bytes count as 2. The loop reads no word beyond that count,
    // and a missing word or null words prints as zero.
    const std::uint32_t count = (bytes + 3) / 4;
    std::uint32_t first[4] = {};
    for (std::uint32_t i = 0; i < 4 && i < count && words != nullptr; ++i)
        first[i] = words[i];
    // Bytes per millisecond equal kB per second: 4096 bytes in 8 ms give 512.
    const std::uint64_t ms = driver.NowMs() - started_ms;
    // Under a millisecond the rate is a lower bound.
    const std::uint64_t rate = bytes / (ms == 0 ? 1 : ms);
    driver.Message(mask, 1, "Nc: %08X[0x%X] %s - %08X %08X %08X %08X ... [%d words in %d ms %s%dkBps] - rc %s\n",
                   address, bytes, what, first[0], first[1], first[2], first[3], static_cast<int>(count),
                   static_cast<int>(ms), ms == 0 ? ">" : "~", static_cast<int>(rate), error ? error : "OK");
}

} // namespace gdbstub
