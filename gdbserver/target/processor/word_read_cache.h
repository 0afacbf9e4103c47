// A tiny cache of single target words, so that several polls can share one
// bus transfer: reads are queued into entries and marked valid when the
// transfers completed.
#pragma once

#include <cstdint>

class Mem_ap;

struct WCEntry {
    std::uint32_t address = 0;
    std::uint32_t value = 0;
    std::uint8_t valid = 0;
    std::uint8_t pending = 0;
};

class WordReadCache
{
public:
    static constexpr int kEntries = 4;

    void WCSetMem(Mem_ap *mem) { mem_ = mem; }
    void WCInvalidate() { used_ = 0; }
    const char *WCQueueRead1Word(std::uint32_t address);
    const char *WCCompleteReadWrite1();
    const char *WCRead1Word(std::uint32_t address, std::uint32_t *value);
    const char *WCWrite1Word(std::uint32_t address, std::uint32_t value);
    const char *WCForget1Word(std::uint32_t address);
    int entries_in_use() const { return used_; }

private:
    WCEntry *WCFindAddr(std::uint32_t address);
    WCEntry *WCNewEntry(std::uint32_t address);

    Mem_ap *mem_ = nullptr;
    WCEntry entries_[kEntries];
    int used_ = 0;
};
