// The VYR_DEBUG_TRACE bit mask and the bits this part of the stub tests.
#pragma once

#include <cstdint>

namespace gdbstub {

inline constexpr std::uint32_t kTraceGdbTraffic = 0x100000;   // GDB traffic lines
inline constexpr std::uint32_t kTracePacketLog = 0x200000;    // protocol server packet log
inline constexpr std::uint32_t kTraceTimeStamps = 0x40000000; // time stamps in messages

// Reads VYR_DEBUG_TRACE (base prefixes; unset, empty or unreadable = 0).
std::uint32_t read_trace_mask();

// The mask the main program read at start.
std::uint32_t program_trace_mask();
void set_program_trace_mask(std::uint32_t mask);

} // namespace gdbstub
