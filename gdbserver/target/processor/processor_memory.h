// Memory features of the processor: the work monitor's host, the optional
// cache-support library and the MEM-AP address auto-increment stride.
#pragma once

#include "gdbserver/target/processor/processor_breakpoints.h"

#include <cstdint>

// What a cache-support library gets to reach target memory; the services act
// on the processor that last ran PrcCacheSetup.
struct MemAccessServices {
    const char *(*read_word)(std::uint32_t address, std::uint32_t *value);
    const char *(*write_word)(std::uint32_t address, std::uint32_t value);
    const char *(*write_n)(std::uint32_t address, unsigned short count, unsigned char size, unsigned char *data);
    const char *(*complete)();
};

class Processor_memory : public Processor_breakpoints
{
public:
    // Entry points of a cache-support library. PrcCacheSetup gets the processor
    // and the services.
    using CacheSetupFn = const char *(*)(void *processor, const MemAccessServices *services);
    using CacheMaskFn = bool (*)(unsigned mask);
    using CacheDiscoverFn = const char *(*)(void *work, unsigned size);

    Processor_memory(Emu_if *emu, const Gdb_remote *config, std::unique_ptr<SemihostingSeam> semihoster);
    ~Processor_memory() override;

    const char *PrcMemorySetup();
    const char *PrcMemoryDiscoverFeatures();
    bool PrcMemoryDisableCache(unsigned mask);
    bool PrcMemoryEnableCache(unsigned mask) { return (void)mask, false; }
    bool PrcMemoryIsCacheEnabled(unsigned mask);
    bool PrcMemoryFlushCache(unsigned mask);
    bool IsLoaded() const { return cache_library_ != nullptr; }
    // Chooses the DAP stride by the probe interface's stride setting (0-4).
    const char *PrcMemoryTargetInit();
    std::uint32_t PrcMemoryGetFeatures() const { return PrcGetFeatures(); }
    void PrcMemorySetFeatures(std::uint32_t bits) { PrcSetFeatures(bits); }

    static const MemAccessServices &Services();

private:
    void load_cache_library(const Gdb_remote *config);

    void *cache_library_ = nullptr;
    CacheSetupFn cache_setup_ = nullptr;
    CacheMaskFn cache_disable_ = nullptr;
    CacheMaskFn cache_is_enabled_ = nullptr;
    CacheMaskFn cache_flush_ = nullptr;
    CacheDiscoverFn cache_discover_ = nullptr;
};
