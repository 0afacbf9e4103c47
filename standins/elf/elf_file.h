// Reader of ELF32 images for the stub: the loadable segments as blocks with
// their target (physical) addresses, in program-header order. Segments with
// bytes in the file are initialised code and data (kind 1); the others are
// other loadable data (kind 0) and have no contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ELF_file
{
public:
    enum MEM_DATA_TYPE : int { kMemOther = 0, kMemInitialised = 1 };
    static constexpr std::size_t kErrorTextSize = 1024;

    ELF_file() = default;
    ~ELF_file() { ElfClose(); }
    ELF_file(const ELF_file &) = delete;
    ELF_file &operator=(const ELF_file &) = delete;

    // invalid_format (may be null) is set when the file was read but is not a
    // usable ELF32 image; error_text (may be null, else kErrorTextSize bytes)
    // gets the reason on failure.
    bool ElfOpen(const char *path, bool *invalid_format, char *error_text);
    // Non-zero while a block of that kind and index exists; the data stays
    // valid until ElfClose.
    unsigned ElfGetMemoryData(MEM_DATA_TYPE kind, int index, uint32_t *address, const unsigned char **data,
                              uint32_t *length) const;
    void ElfClose();

private:
    struct Block {
        uint32_t address;
        uint32_t length;
        std::size_t offset;
    };

    bool read_segments(char *reason);

    std::vector<unsigned char> file_;
    std::vector<Block> blocks_[2];
};
