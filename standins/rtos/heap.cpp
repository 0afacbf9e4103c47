// The RTOS heap: blocks from the host heap (so AddressSanitizer sees each
// one) counted against the board heap's size, with failure injection.
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "standins/rtos/sim.h"

namespace {

struct Heap {
    std::mutex mutex;
    std::unordered_map<void *, std::size_t> blocks; // block -> bytes charged
    std::size_t budget = configTOTAL_HEAP_SIZE;
    std::size_t inUse = 0;
    unsigned failAfter = ~0u; // successes before the injected failure
};

Heap &heap()
{
    static Heap *instance = new Heap; // outlives every static that frees at exit
    return *instance;
}

// What the board's heap spends on a block: its header, rounded to its alignment.
std::size_t charged(std::size_t size)
{
    return ((size + 7) & ~std::size_t(7)) + 8;
}

} // namespace

extern "C" {

void *pvPortMalloc(std::size_t size)
{
    Heap &h = heap();
    std::lock_guard lock(h.mutex);
    if (h.failAfter == 0) {
        h.failAfter = ~0u;
        return nullptr;
    }
    if (h.failAfter != ~0u)
        --h.failAfter;
    if (size == 0 || size > h.budget || h.inUse + charged(size) > h.budget)
        return nullptr;
    void *block = std::aligned_alloc(portBYTE_ALIGNMENT,
                                     (size + portBYTE_ALIGNMENT - 1) & ~std::size_t(portBYTE_ALIGNMENT - 1));
    if (!block)
        return nullptr;
    h.blocks.emplace(block, charged(size));
    h.inUse += charged(size);
    return block;
}

void vPortFree(void *block)
{
    if (!block)
        return;
    Heap &h = heap();
    std::lock_guard lock(h.mutex);
    auto found = h.blocks.find(block);
    if (found == h.blocks.end())
        RtosSim::fail("vPortFree of %p, which pvPortMalloc did not return or which is already free", block);
    h.inUse -= found->second;
    h.blocks.erase(found);
    std::free(block);
}

std::size_t xPortGetFreeHeapSize(void)
{
    Heap &h = heap();
    std::lock_guard lock(h.mutex);
    return h.inUse > h.budget ? 0 : h.budget - h.inUse;
}

} // extern "C"

namespace RtosSim {

void failHeapAllocation(unsigned successes)
{
    std::lock_guard lock(heap().mutex);
    heap().failAfter = successes;
}

void setHeapBudget(std::size_t bytes)
{
    std::lock_guard lock(heap().mutex);
    heap().budget = bytes;
}

std::size_t heapInUse()
{
    std::lock_guard lock(heap().mutex);
    return heap().inUse;
}

} // namespace RtosSim
