// The blocks of an image file for the command-line flash operations: the
// loadable contents of an ELF file, or a raw binary file placed at a base.
#pragma once

#include <cstdint>

class ELF_file;

namespace gdbstub {

struct MemoryBlock {
    int index = 0; // in the ELF file; 0 for a binary file
    bool kind1 = false;
    std::uint32_t address = 0;
    const unsigned char *data = nullptr; // owned by the reader
    std::uint32_t length = 0;
    std::uint32_t following = 0; // start of the next block read, or address + length
};

// Returns false to stop the walk.
using MemoryBlockFn = bool (*)(const MemoryBlock &block, void *context);

inline constexpr int kMaxElfIndex = 1000;

// The file-name part of a path, for messages.
const char *file_base_name(const char *path);

// Opens the file; on failure writes Et:55 (invalid format) or Et:56.
bool open_elf(ELF_file &reader, const char *path);
// Kind 0 blocks, then kind 1, in file order; empty blocks are skipped. Et:57
// when the file has no non-empty block. The result is the last callback's.
bool for_each_elf_block(ELF_file &reader, const char *path, MemoryBlockFn callback, void *context);
// The blocks in address order, blocks that follow each other joined into one.
// Blocks that overlap (or share an address) fail the walk with Et:55.
bool for_each_elf_block_sorted(const char *path, MemoryBlockFn callback, void *context);
// open_elf, then for_each_elf_block.
bool for_elf_file(const char *path, MemoryBlockFn callback, void *context);
// The whole file as one block at base (Et:58 cannot open, Et:59 short read).
bool for_binary_file(const char *path, std::uint32_t base, MemoryBlockFn callback, void *context);

} // namespace gdbstub
