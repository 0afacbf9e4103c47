// The printf core behind `log`: formats character by character into a sink,
// with no heap and no intermediate string, so it works before the allocators
// exist and inside the fatal error path.
#pragma once

#include <cstdarg>

namespace Oru::PlatformInterface {

using LogSink = void (*)(void *context, char c);

// Formats `format` with `args`, handing every produced character to sink in
// order. Conversions: d i u x X o b c s p f F e E g G; flags - + space # 0;
// width and precision as digits or *; lengths hh h l z t ll j.
void formatLog(LogSink sink, void *context, const char *format, std::va_list args);

} // namespace Oru::PlatformInterface
