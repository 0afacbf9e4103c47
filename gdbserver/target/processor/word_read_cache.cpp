/*
 * Keeps up to four target words so that several readers can share a transfer. A word is either
 * read at once by WCRead1Word, or queued by WCQueueRead1Word and made usable by
 * WCCompleteReadWrite1. That second call only changes flags, so the transfers themselves must be
 * finished first. Methods return null on success or an error text.
 */
#include "gdbserver/target/processor/word_read_cache.h"

#include "gdbserver/target/processor/mem_ap.h"

namespace {

constexpr const char *kNoMem = "Ec: internal error - no memory for read word cache";
constexpr const char *kFull = "Ec: out of cache entries";

} // namespace

WCEntry *WordReadCache::WCFindAddr(std::uint32_t address)
{
    for (int i = 0; i < used_; ++i)
        if (entries_[i].address == address)
            return &entries_[i];
    return nullptr;
}

WCEntry *WordReadCache::WCNewEntry(std::uint32_t address)
{
    // Slots are not evicted; they become free only when WCInvalidate resets the count.
    if (used_ >= kEntries)
        return nullptr;
    WCEntry &entry = entries_[used_++];
    entry = WCEntry{};
    entry.address = address;
    return &entry;
}

const char *WordReadCache::WCQueueRead1Word(std::uint32_t address)
{
    if (!mem_)
        return kNoMem;
    WCEntry *entry = WCFindAddr(address);
    if (!entry)
        entry = WCNewEntry(address);
    if (!entry)
        return kFull;
    // The old value stops being valid first, because the transfer writes straight into the entry.
    // The entry must therefore stay in place until completion.
    entry->valid = 0;
    const char *text = mem_->MemRead1Word(address, &entry->value, false, nullptr);
    entry->pending = text ? 0 : 1;
    return text;
}

const char *WordReadCache::WCCompleteReadWrite1()
{
    if (!mem_)
        return kNoMem;
    for (int i = 0; i < used_; ++i) {
        if (!entries_[i].pending)
            continue;
        entries_[i].pending = 0;
        entries_[i].valid = 1;
    }
    return nullptr;
}

const char *WordReadCache::WCRead1Word(std::uint32_t address, std::uint32_t *value)
{
    if (!mem_)
        return kNoMem;
    WCEntry *entry = WCFindAddr(address);
    if (entry && entry->valid) {
        entry->pending = 0;
        *value = entry->value;
        return nullptr;
    }
    std::uint32_t word = 0;
    if (const char *text = mem_->MemRead1Word(address, &word, true, nullptr))
        return text;
    if (!entry)
        entry = WCNewEntry(address);
    if (!entry)
        return kFull;
    entry->value = word;
    entry->valid = 1;
    entry->pending = 0;
    *value = word;
    return nullptr;
}

const char *WordReadCache::WCWrite1Word(std::uint32_t address, std::uint32_t value)
{
    if (!mem_)
        return kNoMem;
    if (const char *text = mem_->MemWrite1Word(address, value))
        return text;
    // A write refreshes a word already cached but does not take up a slot for a new one.
    if (WCEntry *entry = WCFindAddr(address)) {
        entry->value = value;
        entry->valid = 1;
        entry->pending = 0;
    }
    return nullptr;
}

const char *WordReadCache::WCForget1Word(std::uint32_t address)
{
    if (!mem_)
        return kNoMem;
    if (WCEntry *entry = WCFindAddr(address); entry && entry->valid) {
        // The slot stays assigned to its address, so the next read reuses it.
        entry->valid = 0;
        entry->pending = 0;
    }
    return nullptr;
}
