// Sector checksums as flash drivers compute them (ChecksumSectors).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t kChecksumFnv1 = 0x01000000;
inline constexpr std::uint32_t kChecksumFnv1a = 0x01000001;
inline constexpr std::uint32_t kChecksumCrc32 = 0x01000010;

namespace gdbstub {

// False for an unknown algorithm id.
bool flash_checksum_known(std::uint32_t id);
std::uint32_t flash_checksum(std::uint32_t id, const unsigned char *bytes, std::size_t count);

} // namespace gdbstub
