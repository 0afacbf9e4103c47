// Reading an asset compiler's input file: only a regular file, and only up to
// a limit that fits its kind. A device or a pipe could give bytes without end,
// and a file far larger than any real input would cost memory and time before
// anything else could refuse it.
#pragma once

#include <cstdint>
#include <string>

namespace Quiver::Generated {

constexpr std::uint64_t kFontFileLimit = std::uint64_t{64} << 20;
constexpr std::uint64_t kTextFileLimit = std::uint64_t{16} << 20;
constexpr std::uint64_t kTableFileLimit = std::uint64_t{16} << 20;

// The limit as the usage texts and messages state it ("64 MB").
std::string limitText(std::uint64_t limit);

// The whole file into contents. False with "PATH: REASON" in error: not a
// regular file, larger than the limit (checked before reading, and again
// while reading in case the file grows), or cannot be read.
bool readInputFile(const std::string &path, std::uint64_t limit, std::string &contents, std::string &error);

} // namespace Quiver::Generated
