// A pointer word whose two low bits carry flags. Every pointee is at least
// word aligned, so the bits are free; the flags belong to the word's owner and
// survive every change of the pointer part.
#pragma once

#include <cstdint>

namespace Oru::Private {

template <typename T>
class FlagPointer
{
public:
    static constexpr std::uintptr_t FlagMask = 3;

    constexpr FlagPointer() = default;
    explicit FlagPointer(std::uintptr_t word) : m_word(word) {}

    T *pointer() const { return reinterpret_cast<T *>(m_word & ~FlagMask); }
    unsigned flags() const { return static_cast<unsigned>(m_word & FlagMask); }
    bool testFlag(unsigned flag) const { return (m_word & flag) != 0; }
    std::uintptr_t word() const { return m_word; }

    void setPointer(const void *p) { m_word = reinterpret_cast<std::uintptr_t>(p) | (m_word & FlagMask); }
    void setFlag(unsigned flag) { m_word |= flag; }
    void clearFlag(unsigned flag) { m_word &= ~static_cast<std::uintptr_t>(flag); }
    void setWord(std::uintptr_t word) { m_word = word; }
    // Drops the pointer part and keeps the owner's flags.
    void clearPointer() { m_word &= FlagMask; }

private:
    std::uintptr_t m_word = 0;
};

} // namespace Oru::Private
