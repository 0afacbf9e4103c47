/*
 * Reports a fatal error to the log and then stops for good. The code's range picks the printed
 * category, and log drops its text when no platform instance exists, yet the halt still follows.
 */
#include "runtime/platforminterface/log.h"

#include <cstdlib>

namespace Oru::PlatformInterface {

namespace {

const char *categoryFor(OruError code)
{
    if (code <= 99999)
        return "Core";
    if (code <= 199999)
        return "Platform";
    return "Custom";
}

const char *nameFor(OruError code)
{
    // Just the first code of each range has a name: 100000 prints as Platform:Platform:100000.
    switch (code) {
    case 0:
        return "Core";
    case 100000:
        return "Platform";
    case 200000:
        return "Custom";
    default:
        return "";
    }
}

} // namespace

void error(std::uint32_t line, OruError code, std::int32_t p1, std::int32_t p2, std::int32_t p3)
{
    log("Orvia error: %s:%s:%u, line: %u, params: %i, %i, %i.\r\n", categoryFor(code), nameFor(code),
        static_cast<unsigned>(code), static_cast<unsigned>(line), static_cast<int>(p1), static_cast<int>(p2),
        static_cast<int>(p3));
    log("See https://docs.orvia.dev/runtime/errors for more information.\r\nHalting execution.\r\n");
#if defined(ORU_HOST_BUILD)
    // The host build ends the process here; the other builds spin in the loop below.
    std::abort();
#else
    // The empty asm keeps the loop: a side-effect-free endless loop may be
    // removed by the compiler.
    for (;;)
        __asm__ volatile("");
#endif
}

} // namespace Oru::PlatformInterface
