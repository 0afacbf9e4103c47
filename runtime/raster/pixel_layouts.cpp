/*
 * Converts rows between the stored pixel formats and premultiplied ARGB32, and collects the
 * routines in a table indexed by format. A user asks pixelLayoutFor for the entry, fetches a row
 * through fetchRow, and writes the result back through storeRow, or through storeOpaqueRow when
 * every pixel has alpha 255. Templates on the format generate the loops, so the choice of
 * conversion is made at compile time and not per pixel. Formats whose words need no conversion are
 * handed out in place, without a copy.
 */
#include "runtime/raster/pixel_layouts.h"

#include "runtime/raster/pixel_arithmetic.h"
#include "runtime/raster/pixel_packing.h"

#include <cstring>

namespace Oru::Private::Graphics {

namespace {

// Row access by element type; rows of 16- and 32-bit formats are aligned to
// their element size.
template <typename T>
const T *rowAs(const std::uint8_t *row)
{
    // The callers add the pixel index after this cast, so it counts elements of T and not bytes.
    return reinterpret_cast<const T *>(row);
}

template <typename T>
T *rowAs(std::uint8_t *row)
{
    return reinterpret_cast<T *>(row);
}

// Raw pixel (in the low bits of a word) to ARGB32PM, per format.
template <PixelFormat F>
std::uint32_t toArgb32pm(std::uint32_t raw)
{
    // The final branch serves the formats whose raw word is used as it stands. ARGB4444 is
    // expanded before it is premultiplied, because premultiplyPixel works on 8-bit channels.
    if constexpr (F == PixelFormat_ARGB32)
        return premultiplyPixel(raw);
    else if constexpr (F == PixelFormat_RGB888)
        return 0xFF000000u | ((raw & 0xFF) << 16) | (raw & 0xFF00) | ((raw >> 16) & 0xFF);
    else if constexpr (F == PixelFormat_RGB565)
        return expand565(raw);
    else if constexpr (F == PixelFormat_ARGB4444)
        return premultiplyPixel(expand4444(raw));
    else if constexpr (F == PixelFormat_ARGB4444_Premultiplied)
        return expand4444(raw);
    else if constexpr (F == PixelFormat_RGB332)
        return expand332(raw);
    else
        return raw;
}

// Does nothing, as the words already have the wanted form, but gives the table entry a function
// that can be called like the others.
void convertPassThrough(std::uint32_t *, int) {}

template <PixelFormat F>
void convertRowTo(std::uint32_t *buffer, int count)
{
    for (int i = 0; i < count; ++i)
        buffer[i] = toArgb32pm<F>(buffer[i]);
}

// Returns a pointer into the row itself and leaves buffer untouched, so a caller must read through
// the returned pointer. Writing through the row later changes what that pointer shows. For RGB32
// the top byte comes through as stored.
const std::uint32_t *fetchPassThrough(std::uint32_t *, const std::uint8_t *row, int index, int)
{
    return rowAs<std::uint32_t>(row) + index;
}

const std::uint32_t *fetchARGB32ToARGB32PM(std::uint32_t *buffer, const std::uint8_t *row, int index, int count)
{
    const std::uint32_t *src = rowAs<std::uint32_t>(row) + index;
    for (int i = 0; i < count; ++i)
        buffer[i] = premultiplyPixel(src[i]);
    return buffer;
}

// T must be as wide as a stored pixel of F, since it sets both the step and the bits read. For
// RGB565 the pixel 0xF800 has red 31, which expands to 255 and gives 0xFFFF0000.
template <typename T, PixelFormat F>
const std::uint32_t *fetchSmallFormat(std::uint32_t *buffer, const std::uint8_t *row, int index, int count)
{
    const T *src = rowAs<T>(row) + index;
    for (int i = 0; i < count; ++i)
        buffer[i] = toArgb32pm<F>(src[i]);
    return buffer;
}

const std::uint32_t *fetchRGB888ToRGB32(std::uint32_t *buffer, const std::uint8_t *row, int index, int count)
{
    // Pixels of three bytes have no matching element type, so the index is scaled by hand and the
    // bytes are read singly, blue first; this needs no alignment.
    const std::uint8_t *src = row + 3 * index;
    for (int i = 0; i < count; ++i, src += 3)
        buffer[i] = 0xFF000000u | (std::uint32_t(src[2]) << 16) | (std::uint32_t(src[1]) << 8) | src[0];
    return buffer;
}

void storePassThrough(std::uint8_t *row, const std::uint32_t *src, int index, int count)
{
    std::uint32_t *dest = rowAs<std::uint32_t>(row) + index;
    // Pixels obtained from fetchPassThrough may already lie at their destination, and then there
    // is nothing to copy. memmove allows for a source that partly overlaps the row.
    if (dest != src)
        std::memmove(dest, src, std::size_t(count) * 4);
}

void storeARGB32FromARGB32PM(std::uint8_t *row, const std::uint32_t *src, int index, int count)
{
    std::uint32_t *dest = rowAs<std::uint32_t>(row) + index;
    for (int i = 0; i < count; ++i)
        dest[i] = unpremultiplyPixel(src[i]);
}

// The opaque store for straight ARGB32: at alpha 255 the straight and premultiplied words are
// equal, so a plain copy replaces the division per pixel. Translucent pixels must go through
// storeARGB32FromARGB32PM.
void storeWords(std::uint8_t *row, const std::uint32_t *src, int index, int count)
{
    std::memmove(rowAs<std::uint32_t>(row) + index, src, std::size_t(count) * 4);
}

// Straight ARGB32 to the stored pixel of F.
template <PixelFormat F>
std::uint32_t packFor(std::uint32_t p)
{
    // The last branch packs both ARGB4444 formats; whether the colours are straight or
    // premultiplied is settled before this by storePacked.
    if constexpr (F == PixelFormat_RGB565)
        return pack565(p);
    else if constexpr (F == PixelFormat_RGB332)
        return pack332(p);
    else
        return pack4444(p);
}

// Unpremultiply decides which colour a translucent pixel leaves behind. The word 0x80800000 (alpha
// 128, red 128) is stored in RGB565 as 0xF800 with it, full red, but as 0x8000 without it. For
// opaque pixels both give the same, which is why the opaque entries can leave it out.
template <typename T, PixelFormat F, bool Unpremultiply>
void storePacked(std::uint8_t *row, const std::uint32_t *src, int index, int count)
{
    T *dest = rowAs<T>(row) + index;
    for (int i = 0; i < count; ++i)
        dest[i] = T(packFor<F>(Unpremultiply ? unpremultiplyPixel(src[i]) : src[i]));
}

template <bool Unpremultiply>
void storeRGB888(std::uint8_t *row, const std::uint32_t *src, int index, int count)
{
    std::uint8_t *dest = row + 3 * index;
    for (int i = 0; i < count; ++i, dest += 3) {
        // Dividing the alpha out first stores the straight colour; the alpha itself has no byte to
        // go to and is lost.
        const std::uint32_t p = Unpremultiply ? unpremultiplyPixel(src[i]) : src[i];
        dest[0] = std::uint8_t(p);
        dest[1] = std::uint8_t(p >> 8);
        dest[2] = std::uint8_t(p >> 16);
    }
}

// The null fetchRow is what pixelLayoutFor recognises as a format without a layout.
constexpr PixelLayout none{false, false, PixelLayout::BPPNone, nullptr, nullptr, nullptr, nullptr};

} // namespace

// The position of an entry is its PixelFormat value, so entries must not be moved or left out.
// ARGB4444 unpremultiplies in both store slots, while its premultiplied sibling does so in
// neither, because its stored colours stay multiplied by alpha.
const PixelLayout pixelLayouts[14] = {
    // 0 ARGB32
    {true, false, PixelLayout::BPP32, convertRowTo<PixelFormat_ARGB32>, fetchARGB32ToARGB32PM, storeARGB32FromARGB32PM,
     storeWords},
    // 1 ARGB32 premultiplied
    {true, true, PixelLayout::BPP32, convertPassThrough, fetchPassThrough, storePassThrough, storePassThrough},
    // 2 RGB32
    {false, false, PixelLayout::BPP32, convertPassThrough, fetchPassThrough, storePassThrough, storePassThrough},
    // 3 RGB888
    {false, false, PixelLayout::BPP24, convertRowTo<PixelFormat_RGB888>, fetchRGB888ToRGB32, storeRGB888<true>,
     storeRGB888<false>},
    // 4 RGB565
    {false, false, PixelLayout::BPP16, convertRowTo<PixelFormat_RGB565>,
     fetchSmallFormat<std::uint16_t, PixelFormat_RGB565>, storePacked<std::uint16_t, PixelFormat_RGB565, true>,
     storePacked<std::uint16_t, PixelFormat_RGB565, false>},
    none, // 5 Alpha8
    none, // 6 Alpha1
    // 7 ARGB4444
    {true, false, PixelLayout::BPP16, convertRowTo<PixelFormat_ARGB4444>,
     fetchSmallFormat<std::uint16_t, PixelFormat_ARGB4444>, storePacked<std::uint16_t, PixelFormat_ARGB4444, true>,
     storePacked<std::uint16_t, PixelFormat_ARGB4444, true>},
    // 8 ARGB4444 premultiplied
    {true, true, PixelLayout::BPP16, convertRowTo<PixelFormat_ARGB4444_Premultiplied>,
     fetchSmallFormat<std::uint16_t, PixelFormat_ARGB4444_Premultiplied>,
     storePacked<std::uint16_t, PixelFormat_ARGB4444_Premultiplied, false>,
     storePacked<std::uint16_t, PixelFormat_ARGB4444_Premultiplied, false>},
    // 9 RGB332
    {false, false, PixelLayout::BPP8, convertRowTo<PixelFormat_RGB332>,
     fetchSmallFormat<std::uint8_t, PixelFormat_RGB332>, storePacked<std::uint8_t, PixelFormat_RGB332, true>,
     storePacked<std::uint8_t, PixelFormat_RGB332, false>},
    none, // 10 RLE ARGB32
    none, // 11 RLE ARGB32 premultiplied
    none, // 12 RLE RGB32
    none, // 13 RLE RGB888
};

const PixelLayout *pixelLayoutFor(PixelFormat format)
{
    // The range test must come first, as it guards the table access behind it.
    if (format >= 14 || pixelLayouts[format].fetchRow == nullptr)
        return nullptr;
    // Points into the constant table, so the result stays valid and is not to be freed.
    return &pixelLayouts[format];
}

} // namespace Oru::Private::Graphics
