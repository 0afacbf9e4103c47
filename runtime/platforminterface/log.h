// Diagnostic entry points of the platform interface: formatted console
// output and the single fatal error report.
#pragma once

#include <cstdint>

namespace Oru {

// Error codes: below 100000 core, 100000..199999 platform, 200000+ custom.
using OruError = std::int32_t;

namespace PlatformInterface {

// printf-style text sent character by character to the platform console.
// Beyond printf: %b (binary). Both our compilers check %b in format strings.
[[gnu::format(printf, 1, 2)]] void log(const char *format, ...);

// Reports an unrecoverable condition and halts the calling task.
// On the host build it aborts the process after the report.
[[noreturn]] void error(std::uint32_t line, OruError code, std::int32_t p1 = 0, std::int32_t p2 = 0,
                        std::int32_t p3 = 0);

} // namespace PlatformInterface
} // namespace Oru
