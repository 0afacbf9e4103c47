/*
 * Fallbacks for a port that overrides nothing: console characters are dropped, partial update
 * rectangles pass unchanged, and settings come from oruPlatformConfig.
 */
#include "runtime/platforminterface/platformcontext.h"

namespace Oru::Platform {

void PlatformContext::consoleWrite(char) {}

int PlatformContext::partialBufferPixelCount(ItemLayer *)
{
    return 0;
}

PlatformInterface::Rect PlatformContext::adjustedPartialUpdateRect(ItemLayer *, const PlatformInterface::Rect &rect)
{
    return rect;
}

PlatformConfig PlatformContext::config()
{
    return oruPlatformConfig();
}

} // namespace Oru::Platform
