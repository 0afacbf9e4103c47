// Writing a generated file: untouched when its contents are already there (so
// builds stay incremental), replaced whole or not at all when it is a regular
// file, and every failed write or close reported.
#pragma once

#include <string>

namespace Quiver::Generated {

// Compares with an existing regular file (reading at most contents.size() + 1
// bytes of it) and writes only when they differ. A regular file, or a new one,
// is written to a temporary file beside it that then replaces it, so a failed
// write leaves the old file as it was. Anything else (a device, a pipe) is
// written directly. False with "PATH: cannot write: REASON" in error.
bool writeIfChanged(const std::string &path, const std::string &contents, std::string &error);

} // namespace Quiver::Generated
