// Hand-made ELF32 images for the loader tests: program headers as given,
// including ones that lie about their offsets or sizes.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace elftest {

// Builds small ELF32 files as byte strings and writes them to disk. The put helpers append
// little-endian fields, so the order of the calls is the file layout. elf_image writes a 52-byte
// header, one 32-byte program header per Segment, then the bytes of the segments back to back.
// elf_image_with_sections extends that string with a name table and section headers, then patches
// the header to point at them, so it depends on the exact layout elf_image produces.
struct Segment {
    std::uint32_t address;
    std::string bytes;
    // Overrides for malformed files: 0 keeps the real value.
    std::uint32_t offset = 0;
    // Changes the program header alone: the bytes are still appended in full, so later segments
    // keep their place.
    std::uint32_t file_size = 0;
    // With empty bytes this gives a segment that takes memory but has no file data.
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
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7F escape.
    std::string out("\x7F"
                    "ELF\x01\x01\x01",
                    7);
    out.resize(16, '\0');
    put16(out, 2);  // executable
    put16(out, 40); // ARM
    put32(out, 1);
    // Bit 0 marks Thumb code. The entry follows the first segment given, not the lowest: 0x3000
    // listed first gives 0x3001.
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
        // With two 16-byte segments the data starts at 52 + 64 = 116, so the offsets are 116 and
        // 132.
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

// The same image with a section header per segment (".s0", ".s1", ...), as
// GDB's load needs: it writes sections, not segments.
inline std::string elf_image_with_sections(const std::vector<Segment> &segments)
{
    std::string out = elf_image(segments);
    // The leading NUL makes offset 0 the empty name, which the null section uses. With two
    // segments the names then sit at 1 and 5, and .shstrtab at 9.
    std::string names(1, '\0');
    std::vector<std::uint32_t> name_at;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        name_at.push_back(static_cast<std::uint32_t>(names.size()));
        names += ".s" + std::to_string(i) + '\0';
    }
    const auto strtab_name = static_cast<std::uint32_t>(names.size());
    names += std::string(".shstrtab") + '\0';
    const auto names_at = static_cast<std::uint32_t>(out.size());
    out += names;
    while (out.size() % 4 != 0)
        out.push_back('\0');
    const auto headers_at = static_cast<std::uint32_t>(out.size());
    auto section = [&](std::uint32_t name, std::uint32_t type, std::uint32_t flags, std::uint32_t address,
                       std::uint32_t offset, std::uint32_t size) {
        for (std::uint32_t v : {name, type, flags, address, offset, size, 0u, 0u, 4u, 0u})
            put32(out, v);
    };
    section(0, 0, 0, 0, 0, 0);
    // Repeats elf_image's layout and ignores the Segment overrides, so sections describe where the
    // bytes really are.
    std::uint32_t data_at = 52 + 32 * static_cast<std::uint32_t>(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto size = static_cast<std::uint32_t>(segments[i].bytes.size());
        section(name_at[i], 1 /* PROGBITS */, 0x7 /* WRITE|ALLOC|EXECINSTR */, segments[i].address, data_at, size);
        data_at += size;
    }
    section(strtab_name, 3 /* STRTAB */, 0, 0, names_at, static_cast<std::uint32_t>(names.size()));
    std::string header;
    put32(header, headers_at);
    // Replacing four bytes by four keeps the offsets already computed valid.
    out.replace(32, 4, header); // e_shoff
    header.clear();
    // Counts the null section and the name table too: two segments give 4 sections, with the name
    // table at index 3.
    put16(header, static_cast<std::uint16_t>(segments.size() + 2)); // e_shnum
    put16(header, static_cast<std::uint16_t>(segments.size() + 1)); // e_shstrndx
    out.replace(48, 4, header);
    return out;
}

inline void write_file(const std::string &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace elftest
