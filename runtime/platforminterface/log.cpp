#include "runtime/platforminterface/log.h"

#include <cstdarg>

#include "runtime/platforminterface/logformat.h"

#if defined(ORU_HOST_BUILD)
#include <cstdio>
#endif

namespace Oru::PlatformInterface {

namespace {

void consoleSink(void *, char c)
{
#if defined(ORU_HOST_BUILD)
    std::fputc(c, stderr);
#else
    (void)c;
#endif
}

} // namespace

void log(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    formatLog(&consoleSink, nullptr, format, args);
    va_end(args);
}

} // namespace Oru::PlatformInterface
