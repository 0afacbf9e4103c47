// A reference to an image: a compiled raster buffer, a handle without one,
// or a reference-counted image built at run time (ImageData). Properties of
// this type keep each run-time image's list of the properties showing it.
#pragma once

#include <cstdint>

#include "runtime/core/property.h"
#include "runtime/images/texture.h"

namespace Oru::Private {

class ImageData;
class ImagePrivate;

} // namespace Oru::Private

namespace Oru {

class SharedImage
{
public:
    // Tag bits of the word.
    static constexpr std::uintptr_t HandleTag = 1;
    static constexpr std::uintptr_t ImageDataTag = 2;

    SharedImage() = default;
    SharedImage(const SharedImage &other);
    SharedImage &operator=(const SharedImage &other);
    ~SharedImage() { deref(); }

    // Drops this reference (frees a run-time image with its last one) and
    // leaves the handle null.
    void deref();

    // The raster buffer, whether or not its pixels are complete; null for no
    // image and for handles.
    const Private::RasterBuffer *rasterBuffer() const;

    bool isNull() const { return m_word == 0; }
    bool isImageData() const { return (m_word & ImageDataTag) != 0; }
    bool isHandle() const { return (m_word & (HandleTag | ImageDataTag)) == HandleTag; }
    Private::ImageData *imageData() const
    {
        return isImageData() ? reinterpret_cast<Private::ImageData *>(m_word & ~std::uintptr_t(3)) : nullptr;
    }
    std::uintptr_t word() const { return m_word; }

    friend bool operator==(const SharedImage &a, const SharedImage &b) { return a.m_word == b.m_word; }

private:
    friend class Private::ImagePrivate;
    void ref() const;

    std::uintptr_t m_word = 0;
};

} // namespace Oru

namespace Oru::Private {

// A run-time image: its pixels, their clean-up, one raster buffer with one
// texture, the properties that show it and a reference count.
class ImageData
{
public:
    // Bits of the property-set word.
    static constexpr std::uintptr_t PixelsComplete = 1;
    static constexpr std::uintptr_t SetIsArray = 2;

    struct PropertyArray {
        PropertyBase **begin;
        PropertyBase **end;
        PropertyBase **capacity;
    };

    using CleanUp = void (*)(void *rawBlock);

    // Allocated with oru_malloc and released by the last SharedImage.
    std::uintptr_t propertySet;
    void *rawMemory;
    CleanUp cleanUp;
    RasterBuffer buffer;
    Texture texture;
    std::uint16_t references;

    const RasterBuffer *rasterBuffer() const { return &buffer; }
    bool pixelsComplete() const { return (propertySet & PixelsComplete) != 0; }

    void addProperty(PropertyBase *property);
    void removeProperty(PropertyBase *property);
    // The properties showing the image, in no particular order.
    unsigned propertyCount() const;
    PropertyBase *propertyAt(unsigned index) const;
    // Frees the property array, if any.
    void clearProperties();
};

class ImagePrivate
{
public:
    static SharedImage fromRasterBuffer(const RasterBuffer *buffer);
    // Takes over the one reference a freshly built ImageData starts with.
    static SharedImage adoptImageData(ImageData *data);
    static SharedImage fromWord(std::uintptr_t word);
    // The raster buffer, or null while a run-time image is being written.
    static const RasterBuffer *readyRasterBuffer(const SharedImage &image);
};

template <>
struct PropertyTraits<SharedImage> {
    static void valueEquality(const SharedImage &oldValue, const SharedImage &newValue, bool &changed, bool &assign)
    {
        changed = assign = oldValue.word() != newValue.word();
    }
    static void valueWasSetHook(PropertyBase *property, const SharedImage &image)
    {
        if (ImageData *data = image.imageData())
            data->addProperty(property);
    }
    static void valueWasUnsetHook(PropertyBase *property, const SharedImage &image)
    {
        if (ImageData *data = image.imageData())
            data->removeProperty(property);
    }
};

} // namespace Oru::Private

namespace Oru {

// An image property keeps the image's property set current through every
// change of its value, binding evaluation included, so that rewriting the
// image repaints exactly the items that show it.
template <>
class Property<SharedImage> : public Private::PropertyBase
{
    using Traits = Private::PropertyTraits<SharedImage>;

public:
    using ValueType = SharedImage;

    Property() { Traits::valueWasSetHook(this, m_value); }
    explicit Property(const SharedImage &initial) : m_value(initial) { Traits::valueWasSetHook(this, m_value); }
    ~Property() { Traits::valueWasUnsetHook(this, m_value); }

    const SharedImage &value() const
    {
        auto *self = const_cast<Property *>(this);
        if (isDirty()) {
            SharedImage evaluated = m_value;
            self->evaluateIfDirty(&evaluated);
            if (evaluated.word() != m_value.word()) {
                Traits::valueWasUnsetHook(self, m_value);
                self->m_value = evaluated;
                Traits::valueWasSetHook(self, self->m_value);
            }
        }
        self->registerDynDependency();
        return m_value;
    }

    const SharedImage &storedValue() const { return m_value; }

    void setValue(const SharedImage &v)
    {
        if (Private::BindingBase *b = binding()) {
            if (Private::BindingBase::call(b, Private::BindingBase::ExplicitWrite, this, const_cast<SharedImage *>(&v)))
                return;
            removeBindingImpl();
        }
        setDirtyOrExplicitFlag();
        setValueAndBypassBinding(v);
    }

    void setImplicitly(const SharedImage &v)
    {
        if (wasExplicitlySet())
            return;
        if (Private::BindingBase *b = binding()) {
            if (Private::BindingBase::call(b, Private::BindingBase::ImplicitWrite, this, const_cast<SharedImage *>(&v)))
                return;
        }
        setValueAndBypassBinding(v);
    }

    void setValueAndBypassBinding(const SharedImage &v)
    {
        if (binding())
            clearDirtyOrExplicitFlag();
        bool changed = false;
        bool assign = false;
        Traits::valueEquality(m_value, v, changed, assign);
        if (assign) {
            Traits::valueWasUnsetHook(this, m_value);
            m_value = v;
            Traits::valueWasSetHook(this, m_value);
        }
        if (changed)
            markDependencyDirty(wasExplicitlySet());
    }

private:
    SharedImage m_value;
};

} // namespace Oru
