/*
 * Keeps copies of one argument block and one data block, and answers a read from them when address
 * and size fit. Nothing here notices that the target has changed its memory, so a copy is right
 * only if it was read, refreshed by PreCharge or cleared since the target last ran.
 */
#include "gdbserver/session/semihosting/sh_op_cache.h"

#include "gdbserver/target/processor/mem_ap.h"

#include <cstring>

const char *ShOpCache::RdOpArg(Mem_ap *mem, std::uint32_t *words, std::uint32_t operation, std::uint32_t address,
                               unsigned count)
{
    if (operation == 4 || count == 0)
        return nullptr;
    // The operation is not compared: three cached words also serve a request for two at the same
    // address.
    if (args_valid_ && args_address_ == address && args_count_ >= count) {
        std::memcpy(words, args_, count * sizeof *words);
        return nullptr;
    }
    std::uint8_t bytes[kMaxWords * 4] = {};
    if (count > kMaxWords)
        count = kMaxWords;
    if (const char *text = mem->MemReadN(address, static_cast<unsigned short>(count), 4, bytes)) {
        args_valid_ = false;
        return text;
    }
    std::memcpy(words, bytes, count * 4);
    std::memcpy(args_, bytes, count * 4);
    args_valid_ = true;
    args_operation_ = operation;
    args_address_ = address;
    args_count_ = count;
    return nullptr;
}

const char *ShOpCache::RdOpData(Mem_ap *mem, std::uint8_t *buffer, std::uint32_t address, unsigned length)
{
    if (length == 0)
        return nullptr;
    // Requests above kMaxData are always read from the target, since the copy cannot hold them.
    if (data_valid_ && data_address_ == address && data_length_ >= length && length <= kMaxData) {
        std::memcpy(buffer, data_, length);
        return nullptr;
    }
    unsigned done = 0;
    while (done < length) {
        const unsigned piece = length - done > 0x8000 ? 0x8000 : length - done;
        if (const char *text = mem->MemReadN(address + done, static_cast<unsigned short>(piece), 1, buffer + done)) {
            data_valid_ = false;
            return text;
        }
        done += piece;
    }
    // Of a longer block only the start is kept: reading 2000 bytes leaves the first 992 for later,
    // shorter requests.
    data_length_ = length < kMaxData ? length : kMaxData;
    std::memcpy(data_, buffer, data_length_);
    data_address_ = address;
    data_valid_ = true;
    return nullptr;
}

const char *ShOpCache::PreCharge(Mem_ap *mem, bool arguments_only)
{
    const char *error = nullptr;
    if (args_valid_) {
        for (unsigned i = 0; i < args_count_ && !error; ++i)
            error = mem->MemRead1Word(args_address_ + 4 * i, &args_[i], true, nullptr);
        if (error)
            args_valid_ = false;
    }
    if (!error && !arguments_only && data_valid_)
        error = mem->MemReadN(data_address_, static_cast<unsigned short>(data_length_), 1, data_);
    // Dropped even after a good read, so the next RdOpData goes to the target.
    data_valid_ = false;
    return error;
}

void ShOpCache::Clear()
{
    args_valid_ = false;
    data_valid_ = false;
    pending_operation = 0;
    parameter_address = 0;
}
