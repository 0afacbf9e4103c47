// The board's one platform context and its configuration record. A library
// of its own, so tests of other board parts can supply their own.
#include "platform/board/morvay_platform.h"

namespace Oru::Platform {

PlatformConfig oruPlatformConfig()
{
    return {8, 16, 0x40000, 1, 1, 0};
}

PlatformContext *getPlatformInstance()
{
    static MorvayPlatform platform;
    return &platform;
}

} // namespace Oru::Platform
