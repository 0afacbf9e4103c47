// Writes small little-endian ELF32 ARM images for tests: one program header
// per segment, laid out in the order given, with room to break the headers on
// purpose (offsets past the file end, wrapping addresses, a 64-bit class).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Elf32Segment {
    uint32_t address = 0; // physical (load) address
    std::vector<unsigned char> bytes;
    uint32_t mem_size = 0; // 0: the byte count
    uint32_t type = 1;     // PT_LOAD
    // Overrides for malformed files; 0 keeps the computed values.
    uint32_t file_offset = 0;
    uint32_t file_size = 0;
};

inline std::vector<unsigned char> elf32_image(const std::vector<Elf32Segment> &segments, bool class64 = false)
{
    std::vector<unsigned char> out(52 + 32 * segments.size(), 0);
    auto put16 = [&](std::size_t at, uint32_t v) {
        out[at] = v & 0xFF;
        out[at + 1] = (v >> 8) & 0xFF;
    };
    auto put32 = [&](std::size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    const unsigned char ident[] = {0x7F, 'E', 'L', 'F', static_cast<unsigned char>(class64 ? 2 : 1), 1, 1};
    for (std::size_t i = 0; i < sizeof ident; ++i)
        out[i] = ident[i];
    put16(16, 2);  // ET_EXEC
    put16(18, 40); // EM_ARM
    put32(20, 1);
    put32(28, 52); // program headers right behind the file header
    put16(40, 52);
    put16(42, 32);
    put16(44, static_cast<uint32_t>(segments.size()));
    put16(46, 40);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Elf32Segment &s = segments[i];
        const uint32_t offset = static_cast<uint32_t>(out.size());
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        const std::size_t ph = 52 + 32 * i;
        put32(ph, s.type);
        put32(ph + 4, s.file_offset ? s.file_offset : offset);
        put32(ph + 8, s.address);
        put32(ph + 12, s.address);
        put32(ph + 16, s.file_size ? s.file_size : static_cast<uint32_t>(s.bytes.size()));
        put32(ph + 20, s.mem_size ? s.mem_size : static_cast<uint32_t>(s.bytes.size()));
        put32(ph + 24, 7);
        put32(ph + 28, 4);
    }
    return out;
}

inline bool write_file(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
