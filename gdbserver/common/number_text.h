// Reading numbers from option words and environment values.
#pragma once

#include <cstdint>

namespace gdbstub {

// Reads an integer with C base prefixes ("0x" hexadecimal, a leading 0 octal,
// else decimal), an optional leading '-'. Returns false when no digit was read.
// *end points after the last character used.
bool read_number(const char *text, long long *value, const char **end);

// The same, decimal only.
bool read_decimal(const char *text, long long *value, const char **end);

// A whole word that is a number (base prefixes) with nothing after it.
bool read_whole_number(const char *text, long long *value);

// A whole word that is a decimal number with nothing after it.
bool read_whole_decimal(const char *text, long long *value);

// Case-insensitive comparisons used by the option parser.
bool equals_nocase(const char *a, const char *b);
bool starts_with_nocase(const char *text, const char *prefix);

} // namespace gdbstub
