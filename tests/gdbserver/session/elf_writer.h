// Hand-made ELF32 images for the loader tests: program headers as given,
// including ones that lie about their offsets or sizes.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace elftest {

struct Segment {
    std::uint32_t address;
    std::string bytes;
    // Overrides for malformed files: 0 keeps the real value.
    std::uint32_t offset = 0;
    std::uint32_t file_size = 0;
    std::uint32_t memory_size = 0;
};

inline void put16(std::string &out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

inline void put32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A little-endian ARM executable whose PT_LOAD headers follow the order given.
inline std::string elf_image(const std::vector<Segment> &segments)
{
    constexpr std::uint32_t kHeader = 52, kPhdr = 32;
    std::string out("\x7F"
                    "ELF\x01\x01\x01",
                    7);
    out.resize(16, '\0');
    put16(out, 2);  // executable
    put16(out, 40); // ARM
    put32(out, 1);
    put32(out, segments.empty() ? 0 : segments[0].address | 1u);
    put32(out, kHeader);
    put32(out, 0);
    put32(out, 0x05000000);
    put16(out, kHeader);
    put16(out, kPhdr);
    put16(out, static_cast<std::uint16_t>(segments.size()));
    put16(out, 40);
    put16(out, 0);
    put16(out, 0);
    std::uint32_t data_at = kHeader + kPhdr * static_cast<std::uint32_t>(segments.size());
    std::string data;
    for (const Segment &s : segments) {
        const auto size = static_cast<std::uint32_t>(s.bytes.size());
        put32(out, 1); // PT_LOAD
        put32(out, s.offset ? s.offset : data_at + static_cast<std::uint32_t>(data.size()));
        put32(out, s.address);
        put32(out, s.address);
        put32(out, s.file_size ? s.file_size : size);
        put32(out, s.memory_size ? s.memory_size : size);
        put32(out, 5);
        put32(out, 4);
        data += s.bytes;
    }
    return out + data;
}

inline void write_file(const std::string &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace elftest
