// A count followed by inline storage for up to N elements, constructed and
// destroyed in place: no heap.
#pragma once

#include <new>

#include "runtime/platforminterface/log.h"

namespace Oru::Private {

// More elements than an inline array or a Repeater's delegate storage holds.
inline constexpr OruError InlineStorageFullError = 210;

template <typename T, int N>
class VarLengthArray
{
public:
    VarLengthArray() = default;
    VarLengthArray(const VarLengthArray &) = delete;
    VarLengthArray &operator=(const VarLengthArray &) = delete;
    ~VarLengthArray() { clear(); }

    static constexpr int capacity() { return N; }
    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    T *at(int i) { return std::launder(reinterpret_cast<T *>(m_storage[i])); }
    const T *at(int i) const { return std::launder(reinterpret_cast<const T *>(m_storage[i])); }

    // Constructs the next element in place; a full array is fatal.
    template <typename... Args>
    T *emplaceBack(Args... args)
    {
        if (m_count >= N)
            PlatformInterface::error(34, InlineStorageFullError, m_count, N);
        T *element = new (m_storage[m_count]) T(args...);
        ++m_count;
        return element;
    }

    // Destroys the elements last first; the count drops before each destruction.
    void clear()
    {
        while (m_count > 0) {
            --m_count;
            at(m_count)->~T();
        }
    }

private:
    int m_count = 0;
    alignas(T) unsigned char m_storage[N][sizeof(T)];
};

} // namespace Oru::Private
