// The last argument block and data block a semihosting request read from the
// target, so that a request pre-charged while the core stopped (or polled in
// a mailbox) is not read twice.
#pragma once

#include <cstdint>

class Mem_ap;

class ShOpCache
{
public:
    static constexpr unsigned kMaxWords = 4;
    static constexpr unsigned kMaxData = 992;

    // Operation 4 (SYS_WRITE0) has no argument block and reads nothing.
    const char *RdOpArg(Mem_ap *mem, std::uint32_t *words, std::uint32_t operation, std::uint32_t address,
                        unsigned count);
    const char *RdOpData(Mem_ap *mem, std::uint8_t *buffer, std::uint32_t address, unsigned length);
    // Re-reads the cached argument block (and, unless arguments only, the data
    // block); the data cache is emptied afterwards.
    const char *PreCharge(Mem_ap *mem, bool arguments_only);
    void Clear();

    // Filled by the mailbox poll.
    std::uint32_t pending_operation = 0;
    std::uint32_t parameter_address = 0;

private:
    bool args_valid_ = false;
    std::uint32_t args_operation_ = 0;
    std::uint32_t args_address_ = 0;
    unsigned args_count_ = 0;
    std::uint32_t args_[kMaxWords] = {};

    bool data_valid_ = false;
    std::uint32_t data_address_ = 0;
    unsigned data_length_ = 0;
    std::uint8_t data_[kMaxData] = {};
};
