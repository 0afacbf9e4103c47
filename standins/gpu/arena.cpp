/*
 * Hands out blocks from a range the caller owns, first fit, and keeps the list of used blocks in
 * an ordered map outside the range, so allocate can walk the gaps in address order. Poisoning
 * follows the map: the whole range starts closed, allocate opens what was asked for, free closes
 * the block again and the destructor opens everything for the owner.
 */
#include "standins/gpu/arena.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VEXA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VEXA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define VEXA_POISON(p, n) ((void)(p), (void)(n))
#define VEXA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace VexaSim::Detail {

namespace {

constexpr std::uint32_t kAlignment = 64;

} // namespace

Arena::Arena(unsigned char *base, std::uint32_t size) : m_base(base), m_size(size)
{
    VEXA_POISON(m_base, m_size);
}

Arena::~Arena()
{
    VEXA_UNPOISON(m_base, m_size);
}

void *Arena::allocate(std::uint32_t size)
{
    // 100 becomes 128. A size within 63 of the 32-bit limit wraps to 0, which is refused below
    // like a request for nothing.
    const std::uint32_t rounded = (size + kAlignment - 1) & ~(kAlignment - 1);
    std::uint32_t at = 0;
    for (const auto &[offset, used] : m_blocks) {
        if (offset - at >= rounded)
            break;
        at = offset + used;
    }
    if (rounded == 0 || at > m_size || m_size - at < rounded)
        return nullptr;
    m_blocks.emplace(at, rounded);
    VEXA_UNPOISON(m_base + at, size);
    return m_base + at;
}

void Arena::free(void *block)
{
    if (!contains(block))
        return;
    const auto offset = std::uint32_t(static_cast<unsigned char *>(block) - m_base);
    auto found = m_blocks.find(offset);
    if (found == m_blocks.end())
        return;
    VEXA_POISON(m_base + offset, found->second);
    m_blocks.erase(found);
}

bool Arena::contains(const void *p) const
{
    const auto *q = static_cast<const unsigned char *>(p);
    return q >= m_base && q < m_base + m_size;
}

} // namespace VexaSim::Detail
