// A fixed-capacity set of disjoint rectangles, built band by band from the
// spans of a scanline sweep. A span that continues a span of the band just
// above with the same left and right edges extends it downward instead of
// taking a new entry, so tall areas cost one entry.
#pragma once

#include <cstdint>

#include "runtime/platforminterface/rect.h"

namespace Oru::Private {

template <int Capacity>
class Region
{
public:
    // Merge spans vertically and keep the merges (the only mode in use).
    static constexpr std::uint8_t MergeMode = 2;

    // The rectangle comes first so that a range of entries can be walked as
    // rectangles with a stride of one entry.
    struct Entry {
        PlatformInterface::Rect rect;
        Entry *next = nullptr;
        Entry *prev = nullptr;
    };

    Region() = default;
    Region(const Region &) = delete;
    Region &operator=(const Region &) = delete;

    void clear(std::uint8_t newMode = MergeMode)
    {
        count = 0;
        m_bandFirst = m_bandLast = nullptr;
        m_bandTop = 0;
        m_bandHeight = 0;
        m_cursor = nullptr;
        mode = newMode;
    }

    // Adds the span (x, y, width w, height h); false when the region is full.
    bool emitSpan(int x, int y, int w, int h)
    {
        if (w <= 0 || h <= 0)
            return true;
        if (!m_bandFirst || y + h != m_bandTop + m_bandHeight)
            startBand(y, h);

        const int right = x + w - 1;
        while (m_cursor && m_cursor->rect.x1 < x)
            m_cursor = m_cursor->next;
        if (m_cursor && m_cursor->rect.x1 == x && m_cursor->rect.x2 == right) {
            Entry *extended = m_cursor;
            m_cursor = extended->next;
            extended->rect.y2 = static_cast<std::int16_t>(extended->rect.y2 + h);
            appendToBand(extended);
            return true;
        }
        if (count == Capacity)
            return false;
        Entry *added = &entries[count++];
        added->rect = PlatformInterface::Rect(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                              static_cast<std::int16_t>(right), static_cast<std::int16_t>(y + h - 1));
        appendToBand(added);
        return true;
    }

    // Only the tentative mode splits extensions again; merging keeps them.
    bool undoExtensions() { return true; }

    const Entry *begin() const { return entries; }
    const Entry *end() const { return entries + count; }
    bool isEmpty() const { return count == 0; }

    int count = 0;
    Entry entries[Capacity];

private:
    void startBand(int y, int h)
    {
        // The spans of the band that ended may grow into the new one only
        // when it starts right below them.
        const bool adjoining = m_bandFirst && y == m_bandTop + m_bandHeight;
        m_cursor = adjoining ? m_bandFirst : nullptr;
        m_bandFirst = m_bandLast = nullptr;
        m_bandTop = y;
        m_bandHeight = h;
    }

    void appendToBand(Entry *entry)
    {
        entry->next = nullptr;
        entry->prev = m_bandLast;
        if (m_bandLast)
            m_bandLast->next = entry;
        else
            m_bandFirst = entry;
        m_bandLast = entry;
    }

    Entry *m_bandFirst = nullptr;
    Entry *m_bandLast = nullptr;
    int m_bandTop = 0;
    int m_bandHeight = 0;
    // Next candidate of the band above for a downward extension.
    Entry *m_cursor = nullptr;

public:
    std::uint8_t mode = MergeMode;
};

} // namespace Oru::Private
