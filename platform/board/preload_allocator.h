// Image data preloaded at start-up: handed out once, never given back.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/memoryallocator.h"

namespace Oru::Platform {

// Everything but allocate is fatal error 100071: preloaded data stays.
class PreloadAllocator : public PlatformInterface::MemoryAllocator
{
public:
    void *reallocate(void *block, unsigned size) override;
    void free(void *block) override;
    void acquire(void *block, unsigned offset, unsigned size) override;
    void release(void *block, unsigned offset, unsigned size) override;
};

// Allocates downward from a top, A-aligned. Once a request passes the
// floor the top stays below it, so every later request fails too: by
// design, a preload that did not fit leaves no room to squeeze smaller data.
template <unsigned A>
class ReversePreloadAllocator : public PreloadAllocator
{
public:
    ReversePreloadAllocator(void *top, void *floor)
        : m_top(reinterpret_cast<std::uintptr_t>(top)), m_initialTop(m_top),
          m_floor(reinterpret_cast<std::uintptr_t>(floor))
    {
    }

    void *allocate(unsigned size, UsagePattern) override
    {
        // A size beyond the top leaves the top at 0, below any floor.
        m_top = size > m_top ? 0 : (m_top - size) & ~std::uintptr_t(A - 1);
        if (m_floor != 0 && m_top < m_floor)
            return nullptr;
        return reinterpret_cast<void *>(m_top);
    }

    std::uintptr_t top() const { return m_top; }
    std::uintptr_t initialTop() const { return m_initialTop; }
    std::uintptr_t floor() const { return m_floor; }

private:
    std::uintptr_t m_top;
    std::uintptr_t m_initialTop;
    std::uintptr_t m_floor;
};

} // namespace Oru::Platform
