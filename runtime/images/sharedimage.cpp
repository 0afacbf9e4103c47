/*
 * Keeps an image reference as one tagged word and counts references to images built at run time.
 * With ImageDataTag set, the word points to an ImageData whose 16-bit count ref() and deref()
 * change; other words carry no count. ImageData packs its propertySet the same way: the low bits
 * hold PixelsComplete and SetIsArray beside a pointer to one property or to an array of them. The
 * final deref() frees that array, runs the clean-up and then frees the ImageData.
 */
#include "runtime/images/sharedimage.h"

#include <cstring>

#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/orumalloc.h"

namespace Oru {

SharedImage::SharedImage(const SharedImage &other) : m_word(other.m_word)
{
    ref();
}

SharedImage &SharedImage::operator=(const SharedImage &other)
{
    // The new image is counted before the old one is let go, since dropping the old reference may
    // free it. Equal words need no count change, which also covers self-assignment.
    if (other.m_word != m_word) {
        other.ref();
        deref();
        m_word = other.m_word;
    }
    return *this;
}

void SharedImage::ref() const
{
    Private::ImageData *data = imageData();
    if (!data)
        return;
    // A wrapped count would free the image while references remain.
    if (data->references == 0xFFFF)
        PlatformInterface::error(317, 83, data->references);
    ++data->references;
}

void SharedImage::deref()
{
    Private::ImageData *data = imageData();
    // Cleared before the count is touched, so this handle is already null while the clean-up runs,
    // and a second deref() finds no image.
    m_word = 0;
    if (!data)
        return;
    if (data->references == 0)
        PlatformInterface::error(316, 83);
    if (--data->references != 0)
        return;
    data->clearProperties();
    if (data->cleanUp)
        data->cleanUp(data->rawMemory);
    data->cleanUp = nullptr;
    oru_free(data);
}

const Private::RasterBuffer *SharedImage::rasterBuffer() const
{
    if (Private::ImageData *data = imageData())
        return &data->buffer;
    if (m_word & HandleTag)
        return nullptr;
    return reinterpret_cast<const Private::RasterBuffer *>(m_word);
}

} // namespace Oru

namespace Oru::Private {

namespace {

ImageData::PropertyArray *propertyArray(std::uintptr_t set)
{
    return reinterpret_cast<ImageData::PropertyArray *>(set & ~std::uintptr_t(3));
}

void *allocateOrDie(std::size_t bytes)
{
    void *block = oru_malloc(bytes);
    if (!block)
        PlatformInterface::error(748, 80, static_cast<std::int32_t>(bytes));
    return block;
}

} // namespace

void ImageData::addProperty(PropertyBase *property)
{
    const std::uintptr_t complete = propertySet & PixelsComplete;
    const std::uintptr_t set = propertySet & ~std::uintptr_t(3);
    if (set == 0) {
        propertySet = reinterpret_cast<std::uintptr_t>(property) | complete;
        return;
    }
    PropertyArray *array;
    // A second property turns the single pointer into an array of four slots with the old pointer
    // first. Adding B to a set holding A leaves A and B, with two slots free.
    if (!(propertySet & SetIsArray)) {
        array = static_cast<PropertyArray *>(allocateOrDie(sizeof(PropertyArray)));
        auto **items = static_cast<PropertyBase **>(allocateOrDie(4 * sizeof(PropertyBase *)));
        items[0] = reinterpret_cast<PropertyBase *>(set);
        *array = {items, items + 1, items + 4};
        propertySet = reinterpret_cast<std::uintptr_t>(array) | SetIsArray | complete;
    } else {
        array = propertyArray(propertySet);
    }
    // When four entries are full the array moves to eight slots, then sixteen. The entries are
    // copied before their old block is freed, and the PropertyArray record stays where it is, so
    // propertySet needs no update.
    if (array->end == array->capacity) {
        const std::size_t count = std::size_t(array->end - array->begin);
        auto **items = static_cast<PropertyBase **>(allocateOrDie(2 * count * sizeof(PropertyBase *)));
        std::memcpy(items, array->begin, count * sizeof(PropertyBase *));
        oru_free(array->begin);
        *array = {items, items + count, items + 2 * count};
    }
    *array->end++ = property;
}

void ImageData::removeProperty(PropertyBase *property)
{
    if (!(propertySet & SetIsArray)) {
        if ((propertySet & ~std::uintptr_t(3)) == reinterpret_cast<std::uintptr_t>(property))
            propertySet &= PixelsComplete;
        return;
    }
    PropertyArray *array = propertyArray(propertySet);
    // The last entry fills the gap, so removing B from A, B, C, D leaves A, D, C. The set stays an
    // array even when it becomes empty, and a property that isn't found is ignored.
    for (PropertyBase **p = array->begin; p != array->end; ++p) {
        if (*p == property) {
            *p = *--array->end;
            return;
        }
    }
}

unsigned ImageData::propertyCount() const
{
    if (propertySet & SetIsArray) {
        const PropertyArray *array = propertyArray(propertySet);
        return unsigned(array->end - array->begin);
    }
    return (propertySet & ~std::uintptr_t(3)) ? 1 : 0;
}

// The index must be below propertyCount(); it isn't checked here.
PropertyBase *ImageData::propertyAt(unsigned index) const
{
    if (propertySet & SetIsArray)
        return propertyArray(propertySet)->begin[index];
    return reinterpret_cast<PropertyBase *>(propertySet & ~std::uintptr_t(3));
}

void ImageData::clearProperties()
{
    if (propertySet & SetIsArray) {
        PropertyArray *array = propertyArray(propertySet);
        oru_free(array->begin);
        oru_free(array);
    }
    propertySet &= PixelsComplete;
}

SharedImage ImagePrivate::fromRasterBuffer(const RasterBuffer *buffer)
{
    return fromWord(reinterpret_cast<std::uintptr_t>(buffer));
}

SharedImage ImagePrivate::adoptImageData(ImageData *data)
{
    SharedImage image;
    image.m_word = reinterpret_cast<std::uintptr_t>(data) | SharedImage::ImageDataTag;
    return image;
}

SharedImage ImagePrivate::fromWord(std::uintptr_t word)
{
    SharedImage image;
    image.m_word = word;
    image.ref();
    return image;
}

const RasterBuffer *ImagePrivate::readyRasterBuffer(const SharedImage &image)
{
    if (ImageData *data = image.imageData())
        return data->pixelsComplete() ? &data->buffer : nullptr;
    return image.rasterBuffer();
}

} // namespace Oru::Private
