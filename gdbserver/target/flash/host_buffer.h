// Host buffers whose sizes come from a driver or a chip description: a refused
// allocation is answered with "Ef: out of memory", never with an exception.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace gdbstub {

inline constexpr const char *kOutOfMemory = "Ef: out of memory";

// Null when the memory cannot be had; the elements are left uninitialised.
template <typename T>
std::unique_ptr<T[]> try_allocate(std::size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

} // namespace gdbstub
