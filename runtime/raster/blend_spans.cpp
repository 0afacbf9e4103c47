/*
 * Composites coverage spans onto a destination of any supported format. Each call picks the fetch,
 * compose and store functions once, joins adjoining spans into runs, and takes each run through
 * fixed stack buffers in chunks: fetch destination, fetch source, compose span by span, store.
 * Joining spans saves fetches, while each span still keeps its own coverage.
 */
#include "runtime/raster/blend_spans.h"

#include "runtime/raster/destination_rows.h"
#include "runtime/raster/source_over.h"

namespace Oru::Private::Graphics {

namespace {

constexpr int ChunkSize = 2048;

Operator operatorFor(const SpanData &data)
{
    Operator op;
    op.srcFetch = data.fetch;
    op.compose = comp_func_SourceOver;
    switch (data.destination->format) {
    case PixelFormat_RGB565:
        op.destFetch = destFetchRGB16;
        op.destStore = destStoreRGB16;
        break;
    case PixelFormat_ARGB32_Premultiplied:
    case PixelFormat_RGB32:
        // No store function is set for these formats, so compose must be writing straight into the
        // destination row through the pointer destFetch returns.
        op.destFetch = destFetchARGB32P;
        break;
    case PixelFormat_RGB332:
        op.destFetch = destFetchRGB332;
        op.destStore = destStoreRGB332;
        break;
    default:
        op.destFetch = destFetch;
        op.destStore = destStore;
        break;
    }
    return op;
}

} // namespace

void blend_spans(int count, const Span *spans, void *userData)
{
    const auto *data = static_cast<const SpanData *>(userData);
    const Operator op = operatorFor(*data);
    std::uint32_t destBuffer[ChunkSize];
    std::uint32_t srcBuffer[ChunkSize];

    int i = 0;
    while (i < count) {
        // Spans that continue each other on one row form one run.
        const int y = spans[i].y;
        const int runX = spans[i].x;
        int runEnd = i + 1;
        int runLength = spans[i].len;
        while (runEnd < count && spans[runEnd].y == y && spans[runEnd].x == runX + runLength) {
            runLength += spans[runEnd].len;
            ++runEnd;
        }

        // These two outlive a chunk because a span may cross its end: a run of 3000 pixels is
        // handled as 2048 and then 952, and the second chunk resumes in the middle of the span.
        int span = i;
        int spanOffset = 0; // pixels of spans[span] already composited
        for (int chunkX = runX; chunkX < runX + runLength; chunkX += ChunkSize) {
            const int chunkLength = runX + runLength - chunkX < ChunkSize ? runX + runLength - chunkX : ChunkSize;
            std::uint32_t *dest = op.destFetch(destBuffer, *data->destination, chunkX, y, chunkLength);
            const std::uint32_t *src = op.srcFetch(srcBuffer, &op, data, y, chunkX, chunkLength);
            int done = 0;
            while (done < chunkLength) {
                // Takes the rest of the span or the rest of the chunk, whichever is shorter.
                const int part = spans[span].len - spanOffset < chunkLength - done ? spans[span].len - spanOffset
                                                                                   : chunkLength - done;
                // A constAlpha of 256 leaves the coverage unchanged; 128 turns coverage 255 into
                // 127. At zero the part is skipped and its pixels keep their fetched values.
                const std::uint32_t alpha = (std::uint32_t(spans[span].coverage) * data->constAlpha) >> 8;
                if (alpha != 0)
                    op.compose(dest + done, src + done, part, alpha);
                done += part;
                spanOffset += part;
                if (spanOffset == spans[span].len) {
                    ++span;
                    spanOffset = 0;
                }
            }
            if (op.destStore)
                op.destStore(*data->destination, chunkX, y, dest, chunkLength);
        }
        i = runEnd;
    }
}

} // namespace Oru::Private::Graphics
