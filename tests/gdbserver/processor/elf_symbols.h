// Symbol addresses of a 32-bit little-endian ELF file (the test firmware).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace quiver::test {

// Loads the symbol table of an ELF file into a map once, in the constructor, so that tests can
// turn a symbol's name into its target address. The constructor walks the section headers, follows
// each symbol table's link to its string table and stores name and value pairs, which address()
// then looks up. The readers u32 and u16 assemble little-endian values and give 0 past the end of
// the file. A file that can't be read or isn't ELF leaves the map empty.
class ElfSymbols
{
public:
    ElfSymbols() = default;
    explicit ElfSymbols(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)), {});
        if (f.size() < 52 || std::memcmp(f.data(),
                                         "\x7F"
                                         "ELF",
                                         4) != 0)
            return;
        const std::uint32_t shoff = u32(f, 32);
        const unsigned shentsize = u16(f, 46), shnum = u16(f, 48);
        for (unsigned i = 0; i < shnum; ++i) {
            const std::size_t sh = shoff + std::size_t{i} * shentsize;
            if (sh + 40 > f.size() || u32(f, sh + 4) != 2)
                continue; // SHT_SYMTAB
            const std::uint32_t offset = u32(f, sh + 16), size = u32(f, sh + 20), link = u32(f, sh + 24);
            const std::size_t str_sh = shoff + std::size_t{link} * shentsize;
            const std::uint32_t strings = u32(f, str_sh + 16);
            for (std::uint32_t s = offset; s + 16 <= offset + size && s + 16 <= f.size(); s += 16) {
                const std::uint32_t name = u32(f, s);
                // Name offset 0 means the symbol has no name. When a name occurs twice, the later
                // entry's value replaces the earlier one.
                if (!name || strings + name >= f.size())
                    continue;
                symbols_[reinterpret_cast<const char *>(&f[strings + name])] = u32(f, s + 4);
            }
        }
    }
    // An unknown name gives 0, the same as a symbol whose value is 0.
    std::uint32_t address(const std::string &name) const
    {
        const auto it = symbols_.find(name);
        return it == symbols_.end() ? 0 : it->second;
    }

private:
    static std::uint32_t u32(const std::vector<unsigned char> &f, std::size_t at)
    {
        return at + 4 <= f.size() ? f[at] | f[at + 1] << 8 | f[at + 2] << 16 | std::uint32_t{f[at + 3]} << 24 : 0;
    }
    static unsigned u16(const std::vector<unsigned char> &f, std::size_t at)
    {
        return at + 2 <= f.size() ? f[at] | f[at + 1] << 8 : 0;
    }
    std::map<std::string, std::uint32_t> symbols_;
};

} // namespace quiver::test
