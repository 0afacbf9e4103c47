// Provisional console output; replaced by the runtime's own printf core.
#include "runtime/platforminterface/log.h"

#include <cstdarg>
#include <cstdio>

namespace Oru::PlatformInterface {

void log(const char *format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
#if defined(ORU_HOST_BUILD)
    std::fputs(buffer, stderr);
    std::fflush(stderr);
#endif
}

} // namespace Oru::PlatformInterface
