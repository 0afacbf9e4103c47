// Oru::Image: an image whose pixels back-end code writes at run time,
// between beginWrite and endWrite, while items may show it.
#pragma once

#include <cstdint>

#include "runtime/images/sharedimage.h"
#include "runtime/platforminterface/pixelformat.h"

namespace Oru {

class Image
{
public:
    // A null image.
    Image() = default;
    // Pixels not complete and not cleared; no memory is fatal.
    Image(int width, int height, PixelFormat format);

    // Brackets the CPU's writes: readers see no pixels in between, and the
    // GPU's reads of the old pixels are over before the first write.
    void beginWrite();
    // The pixels are complete again; every item showing the image repaints.
    void endWrite();

    int height() const;
    int bytesPerLine() const;
    // The first byte of the pixels; null for a null image.
    std::uint8_t *bits() const;

    const SharedImage &sharedImage() const { return m_image; }
    operator const SharedImage &() const { return m_image; }

    // Returns a pixel block to the image memory allocator.
    static void cleanUpFunc(void *rawBlock);

    // From the platform configuration at start-up.
    static int requiredAlignment;
    static int requiredPixelWidthAlignment;

private:
    SharedImage m_image;
};

} // namespace Oru
