/*
 * Clips spans to an inclusive rectangle and batches them for a callback; after the last addSpan
 * the owner must call flushSpans, or the remainder is never delivered.
 */
#include "runtime/raster/span_buffer.h"

namespace Oru::Private::Graphics {

void SpanBuffer::addSpan(int x, int len, int y, int coverage)
{
    if (len <= 0 || coverage <= 0)
        return;
    if (y < m_clip.y1 || y > m_clip.y2)
        return;
    if (x < m_clip.x1) {
        len -= m_clip.x1 - x;
        x = m_clip.x1;
    }
    // With x2 = 9 a span at 7 keeps at most 3 pixels, and one starting past x2 ends with len <= 0.
    if (len > m_clip.x2 - x + 1)
        len = m_clip.x2 - x + 1;
    if (len <= 0)
        return;
    m_spans[m_count++] = Span{static_cast<std::int16_t>(x), static_cast<std::uint16_t>(len),
                              static_cast<std::int16_t>(y), static_cast<std::uint8_t>(coverage > 255 ? 255 : coverage)};
    // Flushing when full keeps the next index inside m_spans.
    if (m_count == Capacity)
        flushSpans();
}

void SpanBuffer::flushSpans()
{
    if (m_count > 0)
        m_callback(m_count, m_spans, m_userData);
    m_count = 0;
}

} // namespace Oru::Private::Graphics
