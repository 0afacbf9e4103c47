// A cache-support library for the tests: it records PrcCacheSetup and reaches
// target memory only through the four services it was given.
#include "gdbserver/target/processor/processor_memory.h"

#include <cstdint>

namespace {

const MemAccessServices *g_services = nullptr;
void *g_processor = nullptr;
int g_setups = 0;
constexpr std::uint32_t kStateWord = 0x20000100;     // the "cache state" the flush writes
constexpr std::uint32_t kDisabledBytes = 0x20000104; // what the disable writes

} // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT const char *PrcCacheSetup(void *processor, const MemAccessServices *services)
{
    g_processor = processor;
    g_services = services;
    ++g_setups;
    return nullptr;
}

EXPORT bool PrcCacheFlushCache(unsigned mask)
{
    return g_services->write_word(kStateWord, mask) == nullptr && g_services->complete() == nullptr;
}

EXPORT bool PrcCacheIsCacheEnabled(unsigned mask)
{
    std::uint32_t value = 0;
    return g_services->read_word(kStateWord, &value) == nullptr && value == mask;
}

EXPORT bool PrcCacheDisableCache(unsigned mask)
{
    unsigned char bytes[4] = {'O', 'F', 'F', static_cast<unsigned char>(mask)};
    return g_services->write_n(kDisabledBytes, 4, 1, bytes) == nullptr && g_services->complete() == nullptr;
}

EXPORT const char *PrcCacheDiscoverFeatures(void *, unsigned size)
{
    return size == 2048 ? nullptr : "Ec: unexpected work area";
}

// For the test: how often PrcCacheSetup ran, and with which processor.
EXPORT int TestCacheSetups()
{
    return g_setups;
}

EXPORT void *TestCacheProcessor()
{
    return g_processor;
}
