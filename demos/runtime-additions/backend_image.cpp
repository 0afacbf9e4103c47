/*
 * Creates images whose pixels are allocated at run time and keeps them consistent for asynchronous
 * readers. The constructor builds an ImageData record, takes a pixel block from the platform's
 * image allocator and points the record's texture at an aligned address inside it. Code that draws
 * into bits() brackets the work with beginWrite and endWrite, which synchronise with readers,
 * track whether the pixels are complete and notify dependent properties. The block goes back to
 * the same allocator through cleanUpFunc.
 */
#include "demos/runtime-additions/backend_image.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/memoryallocator.h"
#include "runtime/platforminterface/orumalloc.h"
#include "runtime/platforminterface/platformconfig.h"
#include "runtime/platforminterface/platformcontext.h"
#include "runtime/platforminterface/stdalign.h"

namespace Oru {

using PlatformInterface::MemoryAllocator;
using Private::ImageData;
using Private::ImagePrivate;

// Alignment of the first pixel's address; the value below it is the step, in pixels, to which row
// widths are rounded up.
int Image::requiredAlignment = Platform::oruPlatformConfig().memoryAlignment;
int Image::requiredPixelWidthAlignment = Platform::oruPlatformConfig().glyphStrideAlignment;

namespace {

constexpr OruError OutOfMemoryError = 80;
constexpr OruError AlignmentError = 77;

// Can be null, so each caller checks. Allocation, acquire, release and free must all use this one
// allocator.
MemoryAllocator *imageAllocator()
{
    return Platform::getPlatformInstance()->memoryAllocator(MemoryAllocator::ImageResourceCache);
}

// Both factors were limited to INT16_MAX by the constructor, so the product is at most 32767 *
// 32767 and fits 32 bits.
std::uint32_t pixelBytes(const ImageData *data)
{
    return static_cast<std::uint32_t>(data->texture.height) * static_cast<std::uint32_t>(data->texture.bytesPerLine);
}

// Padding skipped for alignment: a block at 0x1004 with pixels aligned to 16 starts them at
// 0x1010, an offset of 12.
unsigned pixelOffset(const ImageData *data)
{
    return static_cast<unsigned>(data->texture.data - static_cast<const std::uint8_t *>(data->rawMemory));
}

// The request for a size that cannot be represented: all the parameter holds.
[[noreturn]] void noPixelMemory(std::uint64_t request)
{
    // The parameter is a signed 32-bit value, so a request of 3000000000 is reported as
    // 2147483647.
    PlatformInterface::error(657, OutOfMemoryError,
                             static_cast<std::int32_t>(request > INT32_MAX ? INT32_MAX : request));
}

} // namespace

Image::Image(int width, int height, PixelFormat format)
{
    auto *data = static_cast<ImageData *>(oru_malloc(sizeof(ImageData)));
    if (!data)
        PlatformInterface::error(427, OutOfMemoryError, static_cast<std::int32_t>(sizeof(ImageData)));
    // The memory comes uninitialised, so the fields are filled by hand; the record describes an
    // empty image until the pixels exist.
    data->propertySet = 0;
    data->rawMemory = nullptr;
    data->cleanUp = nullptr;
    std::memset(&data->texture, 0, sizeof(data->texture));
    data->buffer = {0xFFFFFFFFu, 0, 0, 0, nullptr};
    data->references = 1;
    m_image = ImagePrivate::adoptImageData(data);

    // Computed wide: a size whose pixels cannot be addressed is refused,
    // never wrapped into a small block.
    const std::int64_t step = requiredPixelWidthAlignment > 0 ? requiredPixelWidthAlignment : 1;
    // Rounds up to a multiple of the step: width 13 with step 4 gives 16.
    const std::int64_t alignedWidth = (static_cast<std::int64_t>(width) + step - 1) / step * step;
    const std::int64_t bytesPerLine = alignedWidth * bitsPerPixel(format) / 8;
    const std::int64_t pixels = bytesPerLine * height;
    const std::int64_t alignment = requiredAlignment;
    // The extra alignment - 1 bytes guarantee an aligned start wherever the block lies: 320 bytes
    // at alignment 16 request 335.
    const std::int64_t request = pixels + alignment - 1;
    // Width, height and bytesPerLine end up in 16-bit fields. At 32 bits per pixel an aligned
    // width of 8192 already makes 32768 bytes per line and is refused.
    if (width < 0 || height < 0 || width > INT16_MAX || height > INT16_MAX || bytesPerLine > INT16_MAX || request < 0 ||
        request > static_cast<std::int64_t>(UINT_MAX))
        noPixelMemory(request < 0 ? 0 : static_cast<std::uint64_t>(request));

    MemoryAllocator *allocator = imageAllocator();
    void *raw = allocator ? allocator->allocate(static_cast<unsigned>(request), MemoryAllocator::DefaultUsage)
                          : nullptr;
    if (!raw)
        noPixelMemory(static_cast<std::uint64_t>(request));
    void *aligned = raw;
    unsigned space = static_cast<unsigned>(request);
    // An alignment below 1 cannot be honoured (and must not reach the division).
    if (alignment < 1 ||
        !PlatformInterface::stdalign(static_cast<unsigned>(alignment), static_cast<unsigned>(pixels), aligned, space))
        PlatformInterface::error(659, AlignmentError);
    // The unaligned start is kept because that is the address the allocator must get back.
    data->rawMemory = raw;
    data->cleanUp = &Image::cleanUpFunc;

    // The buffer points at the texture inside the same record, so a bytewise copy of the record
    // would still refer to the old one.
    data->buffer = {0xFFFFFFFFu, width, height, 1, &data->texture};
    Private::Texture &t = data->texture;
    t.data = static_cast<const std::uint8_t *>(aligned);
    t.flags = 0;
    t.cacheIndex = 1;
    t.x = 0;
    t.y = 0;
    t.width = static_cast<std::int16_t>(width);
    t.height = static_cast<std::int16_t>(height);
    t.bytesPerLine = static_cast<std::int16_t>(bytesPerLine);
    t.format = format;
    t.margins = 0;
    t.extraData = 0;
    t.dataSize = 0;
    t.cacheNode = nullptr;
}

void Image::beginWrite()
{
    ImageData *data = m_image.imageData();
    if (!data)
        return;
    if (data->rawMemory) {
        if (MemoryAllocator *allocator = imageAllocator())
            allocator->acquire(data->rawMemory, pixelOffset(data), pixelBytes(data));
        // Waits until asynchronous reads of these pixels are over, so that the caller does not
        // overwrite a picture still being read.
        Platform::getPlatformInstance()->waitUntilAsyncReadFinished(data->texture.data,
                                                                    data->texture.data + pixelBytes(data));
    }
    data->propertySet &= ~ImageData::PixelsComplete;
}

void Image::endWrite()
{
    ImageData *data = m_image.imageData();
    if (!data)
        return;
    data->propertySet |= ImageData::PixelsComplete;
    if (data->rawMemory) {
        if (MemoryAllocator *allocator = imageAllocator())
            allocator->release(data->rawMemory, pixelOffset(data), pixelBytes(data));
        // Has to follow the last write, so that asynchronous readers see the new pixels and not
        // stale memory.
        Platform::getPlatformInstance()->flushCachesForAsyncRead(data->texture.data, pixelBytes(data));
    }
    // Dependants are told last, when the pixels are flushed and marked complete.
    for (unsigned i = 0; i < data->propertyCount(); ++i)
        data->propertyAt(i)->markDependencyDirty(false);
}

int Image::height() const
{
    const Private::RasterBuffer *buffer = m_image.rasterBuffer();
    return buffer ? buffer->height : 0;
}

int Image::bytesPerLine() const
{
    const Private::RasterBuffer *buffer = m_image.rasterBuffer();
    // The count is tested first because an image without pixels has a buffer with no textures and
    // a null texture pointer.
    return buffer && buffer->textureCount > 0 ? buffer->textures[0].bytesPerLine : 0;
}

// Casts away the texture's const; writes through the result belong between beginWrite and
// endWrite.
std::uint8_t *Image::bits() const
{
    ImageData *data = m_image.imageData();
    return data ? const_cast<std::uint8_t *>(data->texture.data) : nullptr;
}

// Expects rawMemory, the start of the block, not the aligned address that bits() returns.
void Image::cleanUpFunc(void *rawBlock)
{
    if (MemoryAllocator *allocator = imageAllocator())
        allocator->free(rawBlock);
}

} // namespace Oru
