// The script's console object and what a compiled console.log call runs:
// each argument followed by one space, then a line end.
#pragma once

#include "runtime/core/object.h"
#include "runtime/core/stringvalue.h"
#include "runtime/platforminterface/log.h"

namespace Oru::Private {

// One Unicode code point.
using Char = char32_t;

// Writes c as UTF-8 to the console; surrogates and values above U+10FFFF,
// which have no UTF-8 form, become U+FFFD.
void log(Char c);
// Writes s, then one space.
void log(const String &s);

namespace Builtins {

struct GlobalObject {
    static Oru::Object console;
};

} // namespace Builtins

inline void logArgument(const String &s)
{
    log(s);
}
inline void logArgument(const char *utf8)
{
    log(String(utf8));
}
inline void logArgument(int n)
{
    PlatformInterface::log("%d ", n);
}

// console.log(a, b, ...): the arguments are evaluated by the caller first.
template <typename... Args>
void consoleLog(const Args &...args)
{
    (logArgument(args), ...);
    PlatformInterface::log("\r\n");
}

} // namespace Oru::Private
