// The trace line of one block of words moved between the host and the target
// ("read" or "written"): its first words, the time it took and the rate.
#pragma once

#include <cstdint>

class Flash_torvane;

namespace gdbstub {

void trace_transfer(Flash_torvane &driver, std::uint32_t mask, const char *what, std::uint32_t address,
                    std::uint32_t bytes, const std::uint32_t *words, std::uint64_t started_ms, const char *error);

} // namespace gdbstub
