/*
 * Turns a String into an image by its kind: raster buffers and image handles are wrapped directly,
 * numbers and colours give a null image, and other text is resolved as a path. For text, lookUp
 * strips the scheme and leading slashes, then asks either an image provider or the compiled lookup
 * tables. It works on a pointer and a length, so the text needs no terminator.
 */
#include "runtime/images/findimage.h"

#include <cstring>

#include "runtime/core/stringiterator.h"
#include "runtime/images/imagelookup.h"
#include "runtime/images/imageprovider.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"

namespace Oru::Private {

namespace {

constexpr OruError NoSuchProvider = 93;

// Paths of this many bytes or more cannot be compiled-in images.
constexpr unsigned kPathBufferSize = 264;

bool startsWith(const char *text, unsigned length, const char *prefix)
{
    const unsigned n = static_cast<unsigned>(std::strlen(prefix));
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

// Splits at the first slash: "icons/home/a" gives the provider "icons" and the id "home/a".
// Without a slash the id is empty and points at the text's end.
SharedImage fromProvider(const char *text, unsigned length)
{
    const char *slash = static_cast<const char *>(std::memchr(text, '/', length));
    const unsigned nameLength = slash ? unsigned(slash - text) : length;
    const char *id = slash ? slash + 1 : text + length;
    const unsigned idLength = slash ? length - nameLength - 1 : 0;
    ImageProvider *provider = ImageProvider::find(text, nameLength);
    if (!provider)
        PlatformInterface::error(51, NoSuchProvider);
    return provider->requestImage(id, idLength);
}

SharedImage lookUp(const char *text, unsigned length)
{
    if (startsWith(text, length, "oxr:")) {
        text += 4;
        length -= 4;
        if (startsWith(text, length, "///")) {
            text += 3;
            length -= 3;
        } else if (startsWith(text, length, "/")) {
            text += 1;
            length -= 1;
        }
    }
    if (startsWith(text, length, "/")) {
        text += 1;
        length -= 1;
    }
    if (startsWith(text, length, "image://"))
        return fromProvider(text + 8, length - 8);

    const ImageLookupTables *tables = oxrImageLookup;
    if (!tables || !tables->sizes)
        return SharedImage();
    // The cast to 16 bits could make an overlong text match, as 65540 becomes 4, hence the
    // separate length test.
    if (binarySearch(tables->sizes, 0, int(tables->sizeCount) - 1, static_cast<unsigned short>(length)) < 0 ||
        length > 0xFFFF)
        return SharedImage();
    // Reached just when the size table holds this length; other long texts have already given a
    // null image.
    if (length >= kPathBufferSize)
        PlatformInterface::error(198, 126, static_cast<std::int32_t>(length));
    return ImagePrivate::fromRasterBuffer(lookupImagePath(*tables, text, length));
}

unsigned utf8Length(const String &text)
{
    unsigned n = 0;
    for (StringIteratorUtf8 it(text); it.hasNext(); it.next())
        ++n;
    return n;
}

} // namespace

SharedImage findImageForString(const String &text)
{
    switch (text.kind()) {
    case String::ImageSource:
        if (text.lengthField() == 0)
            return SharedImage();
        return ImagePrivate::fromRasterBuffer(static_cast<const RasterBuffer *>(text.rasterBuffer()));
    case String::ImageHandle:
        return ImagePrivate::fromWord(text.imageHandle() | SharedImage::HandleTag);
    case String::Number:
    case String::NamedColor:
    case String::Color:
        return SharedImage();
    default:
        break;
    }

    if (const char *utf8 = text.maybeUtf8())
        return lookUp(utf8, text.lengthField());

    // The bytes are counted first to choose the buffer: 263 fit in local, 264 go to the heap.
    const unsigned length = utf8Length(text);
    char local[kPathBufferSize];
    char *buffer = local;
    if (length >= kPathBufferSize) {
        buffer = static_cast<char *>(oru_malloc(length));
        if (!buffer)
            PlatformInterface::error(154, 125, static_cast<std::int32_t>(length));
    }
    unsigned i = 0;
    for (StringIteratorUtf8 it(text); it.hasNext() && i < length;)
        buffer[i++] = static_cast<char>(it.next());
    // A provider receives an id that points into buffer, so buffer is freed after the lookup.
    SharedImage image = lookUp(buffer, length);
    if (buffer != local)
        oru_free(buffer);
    return image;
}

} // namespace Oru::Private
