#pragma once

#include <string>

namespace quiver::transports {

// The library's wide texts are 32-bit on this system; records and RPC
// replies carry UTF-16.
std::u16string utf16FromWide(const wchar_t* text);

} // namespace quiver::transports
