/*
 * Reads a 32-bit little-endian Arm ELF file whole into memory and sorts its loadable segments into
 * two block lists, those with bytes in the file and those without. ElfOpen loads the file,
 * read_segments checks it through libelf and records address, length and file offset, and
 * ElfGetMemoryData then hands out pointers into the loaded bytes. Those bytes have to stay in
 * place until ElfClose, which ElfOpen also calls first. One bad loadable segment rejects the
 * entire file.
 */
#include "standins/elf/elf_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gelf.h>
#include <libelf.h>

namespace {

// Always false, so that a failing check can return it.
bool set_error(char *text, const char *format, const char *detail, unsigned number = 0)
{
    // The format must match the branch: %s with a detail text, %u when detail is null.
    if (detail != nullptr) {
        std::snprintf(text, ELF_file::kErrorTextSize, format, detail);
    } else {
        std::snprintf(text, ELF_file::kErrorTextSize, format, number);
    }
    return false;
}

const char *libelf_error()
{
    const char *text = elf_errmsg(-1);
    return text != nullptr ? text : "malformed ELF file";
}

} // namespace

bool ELF_file::ElfOpen(const char *path, bool *invalid_format, char *error_text)
{
    // The read loop below appends to file_, so it must start empty.
    ElfClose();
    if (invalid_format)
        *invalid_format = false;
    if (error_text)
        error_text[0] = '\0';
    std::FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) {
        // A null path is reported like a file that does not exist. invalid_format stays false here
        // and on a read error.
        if (error_text)
            std::snprintf(error_text, kErrorTextSize, "%s", std::strerror(path ? errno : ENOENT));
        return false;
    }
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        file_.insert(file_.end(), chunk, chunk + got);
    // fread returns 0 both at the end and on an error, so ferror decides, and it must be asked
    // before fclose.
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) {
        if (error_text)
            std::snprintf(error_text, kErrorTextSize, "%s", "read error");
        file_.clear();
        return false;
    }

    char reason[kErrorTextSize] = "";
    if (!read_segments(reason)) {
        if (invalid_format)
            *invalid_format = true;
        if (error_text)
            std::snprintf(error_text, kErrorTextSize, "%s", reason);
        // Also drops the blocks recorded before a bad segment was met.
        ElfClose();
        return false;
    }
    return true;
}

bool ELF_file::read_segments(char *reason)
{
    if (file_.empty())
        return set_error(reason, "%s", "empty file");
    // libelf requires this call before its others.
    if (elf_version(EV_CURRENT) == EV_NONE)
        return set_error(reason, "%s", libelf_error());
    // elf_memory works on the bytes of file_ without copying them, so file_ must not change until
    // elf_end.
    Elf *elf = elf_memory(reinterpret_cast<char *>(file_.data()), file_.size());
    if (elf == nullptr)
        return set_error(reason, "%s", libelf_error());
    // From here on failures set ok instead of returning, so that elf_end is reached.
    bool ok = true;
    if (elf_kind(elf) != ELF_K_ELF) {
        ok = set_error(reason, "%s", "not an ELF file");
    } else if (gelf_getclass(elf) != ELFCLASS32) {
        ok = set_error(reason, "%s", "not a 32-bit ELF file");
    } else if (file_.size() <= EI_DATA || file_[EI_DATA] != ELFDATA2LSB) {
        // Arm targets here are little-endian; a big-endian image's words would
        // land byte-swapped.
        ok = set_error(reason, "not little-endian (EI_DATA %u)", nullptr, file_.size() > EI_DATA ? file_[EI_DATA] : 0u);
    } else {
        std::size_t count = 0;
        GElf_Ehdr header;
        if (gelf_getehdr(elf, &header) == nullptr) {
            ok = set_error(reason, "%s", libelf_error());
        } else if (header.e_machine != EM_ARM) {
            // Code for another processor must never reach an Arm target's flash.
            ok = set_error(reason, "e_machine %u is not Arm (40)", nullptr, header.e_machine);
        } else if (header.e_phnum != 0 && header.e_phentsize != sizeof(Elf32_Phdr)) {
            ok = set_error(reason, "e_phentsize %u is not the size of a program header (32)", nullptr,
                           header.e_phentsize);
        } else if (elf_getphdrnum(elf, &count) != 0) {
            ok = set_error(reason, "%s", libelf_error());
        } else if (header.e_phnum == PN_XNUM) {
            // 0xFFFF says the count is in section header 0, which must then
            // hold a count of at least 0xFFFF that the file has room for.
            Elf_Scn *zero = header.e_shoff != 0 ? elf_getscn(elf, 0) : nullptr;
            GElf_Shdr section;
            if (zero == nullptr || gelf_getshdr(zero, &section) == nullptr) {
                ok = set_error(reason, "%s",
                               "bad program-header count: e_phnum 0xFFFF, and no section header 0 holds the count");
            } else if (section.sh_info < PN_XNUM || count != section.sh_info) {
                ok = set_error(reason, "bad program-header count: e_phnum 0xFFFF, and section header 0 gives %u",
                               nullptr, static_cast<unsigned>(section.sh_info));
            }
        } else if (header.e_phnum != PN_XNUM && count != header.e_phnum) {
            // The reader drops headers that lie past the end of the file.
            std::snprintf(reason, ELF_file::kErrorTextSize,
                          "bad program-header count: e_phnum %u, but the file holds %u program headers",
                          static_cast<unsigned>(header.e_phnum), static_cast<unsigned>(count));
            ok = false;
        }
        for (std::size_t i = 0; ok && i < count; ++i) {
            GElf_Phdr ph;
            if (gelf_getphdr(elf, static_cast<int>(i), &ph) == nullptr) {
                ok = set_error(reason, "%s", libelf_error());
                break;
            }
            if (ph.p_type != PT_LOAD)
                continue;
            // The index counts headers of all types, so a message names the position in the
            // program header table.
            const unsigned n = static_cast<unsigned>(i);
            const uint64_t extent = ph.p_memsz > ph.p_filesz ? ph.p_memsz : ph.p_filesz;
            // The offset is checked first so that the subtraction cannot wrap. In a 1000-byte
            // file, offset 900 with 200 bytes fails because 200 exceeds the 100 left.
            // ElfGetMemoryData relies on this check for its pointers.
            if (ph.p_filesz > 0 && (ph.p_offset > file_.size() || ph.p_filesz > file_.size() - ph.p_offset)) {
                ok = set_error(reason, "segment %u lies past the end of the file", nullptr, n);
            } else if (ph.p_paddr + extent > uint64_t{1} << 32) {
                // The sum is 64-bit and cannot wrap. Ending exactly at 4 GiB is allowed, as
                // 0xFFFFF000 plus 0x1000 does.
                ok = set_error(reason, "segment %u runs past the 32-bit address space", nullptr, n);
            } else {
                // The length is the file size, not the memory size: 0x100 file bytes in 0x300 of
                // memory give a block of 0x100 in kind 1. A segment with no file bytes goes to
                // kind 0 with length 0.
                Block b{static_cast<uint32_t>(ph.p_paddr), static_cast<uint32_t>(ph.p_filesz),
                        static_cast<std::size_t>(ph.p_offset)};
                blocks_[ph.p_filesz > 0 ? kMemInitialised : kMemOther].push_back(b);
            }
        }
    }
    elf_end(elf);
    return ok;
}

// Callers can step index up from 0 until the result is 0. The output pointers may be null, and
// nothing is written through them on a result of 0.
unsigned ELF_file::ElfGetMemoryData(MEM_DATA_TYPE kind, int index, uint32_t *address, const unsigned char **data,
                                    uint32_t *length) const
{
    // The enum can carry any int, and kind indexes an array of two.
    if (kind != kMemOther && kind != kMemInitialised)
        return 0;
    const std::vector<Block> &list = blocks_[kind];
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        return 0;
    const Block &b = list[index];
    if (address)
        *address = b.address;
    if (data)
        *data = b.length ? file_.data() + b.offset : nullptr;
    if (length)
        *length = b.length;
    return 1;
}

void ELF_file::ElfClose()
{
    file_.clear();
    file_.shrink_to_fit();
    blocks_[0].clear();
    blocks_[1].clear();
}
