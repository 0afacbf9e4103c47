// The RTOS heap: blocks from the host heap (so AddressSanitizer sees each
// one) counted against the board heap's size, with failure injection.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>

#include "standins/rtos/sim.h"

namespace {

struct Block {
    std::size_t size;    // as asked for
    std::size_t charged; // bytes counted against the budget
    std::uint64_t number;
};

struct Heap {
    std::mutex mutex;
    std::map<const unsigned char *, Block> blocks; // by address
    std::uint64_t allocations = 0;
    std::size_t budget = configTOTAL_HEAP_SIZE;
    std::size_t inUse = 0;
    unsigned failAfter = ~0u; // successes before the injected failure
};

Heap &heap()
{
    static Heap *instance = new Heap; // outlives every static that frees at exit
    return *instance;
}

// Blocks start on a data cache line, so that the lines the board's cache
// maintenance walks for a block lie within it (the trace names them by block).
constexpr std::size_t kHostBlockAlignment = 32;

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
    void *block = std::aligned_alloc(kHostBlockAlignment,
                                     (size + kHostBlockAlignment - 1) & ~std::size_t(kHostBlockAlignment - 1));
    if (!block)
        return nullptr;
    h.blocks.emplace(static_cast<const unsigned char *>(block), Block{size, charged(size), ++h.allocations});
    h.inUse += charged(size);
    return block;
}

void vPortFree(void *block)
{
    if (!block)
        return;
    Heap &h = heap();
    std::lock_guard lock(h.mutex);
    auto found = h.blocks.find(static_cast<const unsigned char *>(block));
    if (found == h.blocks.end())
        RtosSim::fail("vPortFree of %p, which pvPortMalloc did not return or which is already free", block);
    h.inUse -= found->second.charged;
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

bool heapBlockOf(const void *address, std::uint64_t &number, std::size_t &offset)
{
    Heap &h = heap();
    std::lock_guard lock(h.mutex);
    const auto *byte = static_cast<const unsigned char *>(address);
    auto after = h.blocks.upper_bound(byte);
    if (after == h.blocks.begin())
        return false;
    const auto &[begin, block] = *std::prev(after);
    // One past the end belongs to no block.
    if (std::size_t(byte - begin) >= block.size)
        return false;
    number = block.number;
    offset = std::size_t(byte - begin);
    return true;
}

} // namespace RtosSim
