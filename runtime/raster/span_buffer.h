// Collects coverage spans of a transformed blit and hands them on in batches.
#pragma once

#include "runtime/platforminterface/rect.h"
#include "runtime/raster/transformed_blit_types.h"

namespace Oru::Private::Graphics {

class SpanBuffer
{
public:
    static constexpr int Capacity = 256;
    using BlendCallback = void (*)(int count, const Span *spans, void *userData);

    SpanBuffer(BlendCallback callback, void *userData, const PlatformInterface::Rect &clip)
        : m_callback(callback), m_userData(userData), m_clip(clip)
    {
    }
    SpanBuffer(const SpanBuffer &) = delete;
    SpanBuffer &operator=(const SpanBuffer &) = delete;

    // Empty spans are dropped. A span reaching outside the clip is cut to it:
    // a rounding slip of the edge scan must cost at most a pixel, never the device.
    void addSpan(int x, int len, int y, int coverage);
    void flushSpans();

    int count() const { return m_count; }

private:
    Span m_spans[Capacity];
    int m_count = 0;
    BlendCallback m_callback;
    void *m_userData;
    PlatformInterface::Rect m_clip;
};

} // namespace Oru::Private::Graphics
