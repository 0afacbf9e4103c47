/*
 * Sends formatted text to the platform console one character at a time; without a platform
 * instance the text is dropped.
 */
#include "runtime/platforminterface/log.h"

#include <cstdarg>

#include "runtime/platforminterface/logformat.h"
#include "runtime/platforminterface/platformcontext.h"

namespace Oru::PlatformInterface {

namespace {

// The context must be the PlatformContext pointer log passes, as the cast cannot check it.
void consoleSink(void *platform, char c)
{
    static_cast<Platform::PlatformContext *>(platform)->consoleWrite(c);
}

} // namespace

void log(const char *format, ...)
{
    Platform::PlatformContext *platform = Platform::getPlatformInstance();
    if (!platform)
        return;
    va_list args;
    va_start(args, format);
    formatLog(&consoleSink, platform, format, args);
    va_end(args);
}

} // namespace Oru::PlatformInterface
