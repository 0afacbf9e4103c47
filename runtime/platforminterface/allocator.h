// Standard-container allocator over oru_malloc; every runtime container
// allocates through it. Running out of memory is fatal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"

namespace Oru::PlatformInterface {

// Holds no state, so instances for different element types convert freely and compare equal:
// memory taken through one can be released through another.
template <typename T>
struct Allocator {
    using value_type = T;

    constexpr Allocator() noexcept = default;
    template <typename U>
    constexpr Allocator(const Allocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t n)
    {
        // Largest count whose byte size still fits in size_t; beyond it the multiplication would
        // wrap and yield a block that is too small. Such a request skips the heap and reports -1
        // as its size.
        const std::size_t limit = static_cast<std::size_t>(-1) / sizeof(T);
        void *block = n <= limit ? oru_malloc(n * sizeof(T)) : nullptr;
        if (!block)
            error(71, 1, n <= limit ? static_cast<std::int32_t>(n * sizeof(T)) : -1);
        return static_cast<T *>(block);
    }

    void deallocate(T *p, std::size_t) noexcept { oru_free(p); }

    template <typename U>
    friend constexpr bool operator==(const Allocator &, const Allocator<U> &) noexcept
    {
        return true;
    }
};

} // namespace Oru::PlatformInterface
