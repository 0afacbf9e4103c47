/*
 * Computes a 32-bit checksum over a run of bytes with the algorithm picked by id. The computation
 * has no error path: an id that is neither CRC-32 nor FNV-1 is hashed as FNV-1a, so an id has to
 * pass flash_checksum_known first.
 */
#include "gdbserver/target/flash/flash_checksums.h"

namespace gdbstub {

bool flash_checksum_known(std::uint32_t id)
{
    return id == kChecksumFnv1 || id == kChecksumFnv1a || id == kChecksumCrc32;
}

std::uint32_t flash_checksum(std::uint32_t id, const unsigned char *bytes, std::size_t count)
{
    if (id == kChecksumCrc32) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < count; ++i) {
            crc ^= bytes[i];
            // The term 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise,
            // which applies the polynomial without a branch.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }
    std::uint32_t hash = 0x811C9DC5u;
    for (std::size_t i = 0; i < count; ++i) {
        if (id == kChecksumFnv1) {
            hash = (hash * 16777619u) ^ bytes[i];
        } else {
            hash = (hash ^ bytes[i]) * 16777619u;
        }
    }
    return hash;
}

} // namespace gdbstub
