#pragma once

#include <cstddef>
#include <cstdint>

namespace quiver::script {

// Reads an unsigned number with C base prefixes (0x hexadecimal, a leading 0
// octal, else decimal) from `text`, which must start with a decimal digit.
// Values beyond 32 bits read as 0xFFFFFFFF. Returns the characters consumed.
std::size_t parse_unsigned(const char *text, std::uint32_t &value);

} // namespace quiver::script
