/*
 * Turns an ELF or raw binary file into MemoryBlock records and passes them to a callback along
 * with its context pointer. The ELF walks first gather the non-empty blocks in a vector, since a
 * block's following address needs the next block. One walk keeps file order; the other sorts,
 * rejects overlaps and joins neighbours. Block data belongs to the reader or to a local buffer, so
 * a callback must use it before it returns. Failures are written to stderr and returned as false.
 */
#include "gdbserver/session/main/image_blocks.h"

#include "gdbserver/common/output_routine.h"
#include "standins/elf/elf_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace gdbstub {

namespace {

// The non-empty blocks of the file in walk order; false after the 1,000 limit.
bool collect_blocks(ELF_file &reader, std::vector<MemoryBlock> &blocks)
{
    for (int kind = 0; kind < 2; ++kind) {
        for (int index = 0;; ++index) {
            // Index 1000 is still read; 1001 gives up. The blocks gathered so far stay in the
            // vector, and the caller decides whether to use them.
            if (index > kMaxElfIndex) {
                WrapperFprintf(stderr, "Nt: too many type %d sections in ELF file (%d) - abandoning\n", kind, index);
                return false;
            }
            MemoryBlock b;
            if (reader.ElfGetMemoryData(static_cast<ELF_file::MEM_DATA_TYPE>(kind), index, &b.address, &b.data,
                                        &b.length) == 0)
                break;
            if (b.length == 0 || b.data == nullptr)
                continue;
            b.index = index;
            b.kind1 = kind == 1;
            blocks.push_back(b);
        }
    }
    return true;
}

void set_following(std::vector<MemoryBlock> &blocks)
{
    // In file order the next block may lie below this one: blocks at 0x100 and 0x40 give the first
    // a following of 0x40.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i].following = i + 1 < blocks.size() ? blocks[i + 1].address : blocks[i].address + blocks[i].length;
}

bool no_contents(const char *path)
{
    WrapperFprintf(stderr, "Et:57: ELF file has no initialized code/data: '%s'\n", file_base_name(path));
    return false;
}

} // namespace

const char *file_base_name(const char *path)
{
    if (path == nullptr)
        return "";
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

bool open_elf(ELF_file &reader, const char *path)
{
    bool invalid = false;
    char text[ELF_file::kErrorTextSize] = "";
    if (reader.ElfOpen(path, &invalid, text))
        return true;
    if (invalid) {
        WrapperFprintf(stderr, "Et:55: Invalid ELF file '%s': %s\n", file_base_name(path), text);
    } else {
        WrapperFprintf(stderr, "Et:56: Cannot open ELF file '%s': %s\n", file_base_name(path), text);
    }
    return false;
}

bool for_each_elf_block(ELF_file &reader, const char *path, MemoryBlockFn callback, void *context)
{
    std::vector<MemoryBlock> blocks;
    const bool whole = collect_blocks(reader, blocks);
    if (blocks.empty())
        return whole ? no_contents(path) : false;
    set_following(blocks);
    bool result = true;
    for (const MemoryBlock &b : blocks) {
        result = callback(b, context);
        if (!result)
            break;
    }
    // Blocks read before the index limit are still passed on, but the walk then returns false even
    // if their callbacks succeeded. The sorted walk gives up before its first callback instead.
    return result && whole;
}

bool for_each_elf_block_sorted(const char *path, MemoryBlockFn callback, void *context)
{
    ELF_file reader;
    if (!open_elf(reader, path))
        return false;
    std::vector<MemoryBlock> blocks;
    if (!collect_blocks(reader, blocks))
        return false;
    if (blocks.empty())
        return no_contents(path);
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const MemoryBlock &a, const MemoryBlock &b) { return a.address < b.address; });
    // Two blocks for the same bytes: which one the file means is unknown.
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        // After sorting, checking neighbours is enough: if each block ends at or before the next
        // start, no two can overlap. The end is 64 bits wide, so a block reaching 0xFFFFFFFF ends
        // at 0x100000000 instead of wrapping to 0.
        const std::uint64_t end = std::uint64_t{blocks[i - 1].address} + blocks[i - 1].length;
        if (blocks[i].address < end) {
            WrapperFprintf(stderr, "Et:55: Invalid ELF file '%s': blocks at 0x%08X and 0x%08X overlap\n",
                           file_base_name(path), blocks[i - 1].address, blocks[i].address);
            return false;
        }
    }
    std::vector<unsigned char> joined;
    MemoryBlock current = blocks[0];
    joined.assign(current.data, current.data + current.length);
    bool result = true;
    // The extra round at i == blocks.size() passes on the last run. Blocks at 0x0 (0x10 bytes),
    // 0x10 (0x10 bytes) and 0x40 (8 bytes) give two calls: address 0, length 0x20, following 0x40,
    // then address 0x40, length 8, following 0x48. A joined run keeps the index and kind1 of its
    // first block.
    for (std::size_t i = 1; i <= blocks.size() && result; ++i) {
        if (i < blocks.size() && std::uint64_t{current.address} + joined.size() == blocks[i].address) {
            joined.insert(joined.end(), blocks[i].data, blocks[i].data + blocks[i].length);
            continue;
        }
        current.data = joined.data();
        current.length = static_cast<std::uint32_t>(joined.size());
        current.following = i < blocks.size() ? blocks[i].address : current.address + current.length;
        result = callback(current, context);
        if (i < blocks.size()) {
            current = blocks[i];
            joined.assign(current.data, current.data + current.length);
        }
    }
    return result;
}

bool for_elf_file(const char *path, MemoryBlockFn callback, void *context)
{
    ELF_file reader;
    if (!open_elf(reader, path))
        return false;
    const bool result = for_each_elf_block(reader, path, callback, context);
    reader.ElfClose();
    return result;
}

bool for_binary_file(const char *path, std::uint32_t base, MemoryBlockFn callback, void *context)
{
    std::FILE *in = std::fopen(path, "rb");
    if (in == nullptr) {
        WrapperFprintf(stderr, "Et:58: Cannot open binary file '%s'\n", file_base_name(path));
        return false;
    }
    long size = -1;
    if (std::fseek(in, 0, SEEK_END) == 0)
        size = std::ftell(in);
    std::rewind(in);
    std::vector<unsigned char> data;
    bool ok = size >= 0 && static_cast<unsigned long>(size) <= 0xFFFFFFFFul;
    if (ok) {
        // The buffer is rounded up to whole words with 0xFF while the block keeps the true length:
        // 5 bytes give an 8-byte buffer ending in three 0xFF and a length of 5. An empty file is
        // passed on as a block of length 0.
        data.resize((static_cast<std::size_t>(size) + 3) & ~std::size_t{3}, 0xFF);
        ok = std::fread(data.data(), 1, static_cast<std::size_t>(size), in) == static_cast<std::size_t>(size);
    }
    std::fclose(in);
    if (!ok) {
        WrapperFprintf(stderr, "Et:59: Failed reading binary file '%s'\n", file_base_name(path));
        return false;
    }
    MemoryBlock b;
    b.address = base;
    b.data = data.data();
    b.length = static_cast<std::uint32_t>(size);
    b.following = base + b.length;
    return callback(b, context);
}

} // namespace gdbstub
