/*
 * Walks a packet stream once from its start and passes on the stretches that fall inside a
 * rectangle. Two counters drive it: skip, the pixels to drop before the next wanted one, and
 * remaining, the pixels still wanted in the current row. Output goes to the callbacks as it is
 * found, so a false result can follow rows already delivered.
 */
#include "runtime/raster/rle_decoder.h"

namespace Oru::Private::Graphics {

bool decompressRle(const std::uint8_t *data, std::size_t dataSize, PixelFormat format, int x, int y, int rowWidth,
                   int w, int h, RleRunCallback runCallback, RleLiteralCallback literalCallback, void *userData)
{
    if (w <= 0 || h <= 0)
        return true;
    // Written as rowWidth - w because x + w could overflow.
    if (x < 0 || y < 0 || rowWidth <= 0 || w > rowWidth || x > rowWidth - w)
        return false;

    const int pixelSize = rlePixelSize(format);
    // With rowWidth 10, x 2, y 1 and w 4, 12 pixels are dropped first, then 10 - 4 = 6 between
    // rows.
    std::uint32_t skip = std::uint32_t(y) * std::uint32_t(rowWidth) + std::uint32_t(x);
    int remaining = w;
    int row = 0;
    std::size_t pos = 0;

    for (;;) {
        if (pos >= dataSize)
            return false;
        const std::uint8_t header = data[pos++];
        const bool isRun = (header & 0x80) != 0;
        int count = (header & 0x7F) + 1;
        bool truncated = false;
        std::uint32_t value = 0;
        const std::uint8_t *literal = nullptr;
        if (isRun) {
            if (dataSize - pos < std::size_t(pixelSize))
                return false;
            value = readRlePixel(data + pos, pixelSize);
            pos += pixelSize;
        } else {
            // A literal cut short is reduced to its whole pixels, which are still used; the decode
            // succeeds if they complete the rectangle.
            const std::size_t available = (dataSize - pos) / pixelSize;
            if (available < std::size_t(count)) {
                count = int(available);
                truncated = true;
            }
            literal = data + pos;
            pos += std::size_t(count) * pixelSize;
        }

        while (count > 0) {
            if (skip > 0) {
                const int n = skip < std::uint32_t(count) ? int(skip) : count;
                if (literal)
                    literal += n * pixelSize;
                skip -= n;
                count -= n;
            } else if (remaining > 0) {
                const int n = remaining < count ? remaining : count;
                if (isRun) {
                    runCallback(w - remaining, row, value, n, userData);
                } else {
                    literalCallback(w - remaining, row, literal, n, userData);
                    literal += n * pixelSize;
                }
                remaining -= n;
                count -= n;
                // The last wanted pixel ends the decode: nothing after it is read.
                if (remaining == 0 && row + 1 == h)
                    return true;
            } else {
                // Starting a new row consumes no pixels, so the rest of the packet carries on
                // there.
                ++row;
                skip = std::uint32_t(rowWidth - w);
                remaining = w;
            }
        }
        if (truncated)
            return false;
    }
}

} // namespace Oru::Private::Graphics
