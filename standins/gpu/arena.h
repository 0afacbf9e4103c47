// The GPU's contiguous memory: uploaded paths live here. Free memory is
// poisoned for AddressSanitizer, so a command that reads a released block
// is caught.
#pragma once

#include <cstdint>
#include <map>

namespace VexaSim::Detail {

class Arena
{
public:
    Arena(unsigned char *base, std::uint32_t size);
    ~Arena();
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    // 64-byte aligned, first fit; null when nothing fits.
    void *allocate(std::uint32_t size);
    // Blocks this arena did not hand out are ignored.
    void free(void *block);
    bool contains(const void *p) const;

private:
    unsigned char *m_base;
    std::uint32_t m_size;
    std::map<std::uint32_t, std::uint32_t> m_blocks; // offset -> size, in use
};

} // namespace VexaSim::Detail
