// The --help text.
#pragma once

#include <cstdio>

namespace gdbstub {

// The text after the first line.
extern const char *const kUsageBody;

// Writes "usage: <program> ..." and the option list.
void write_usage(std::FILE *stream, const char *program);

} // namespace gdbstub
