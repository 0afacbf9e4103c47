// The inline transforms generated for an item's own `scale` and `rotation`:
// small layers, each adding one property and one step of the transform, that
// sit in the item's transform list like any other element.
#pragma once

#include <cstdint>

#include "runtime/core/changeevent.h"
#include "runtime/platforminterface/numeric.h"
#include "runtime/core/property.h"
#include "runtime/items/item.h"
#include "runtime/items/itembase.h"
#include "runtime/items/transformbase.h"
#include "runtime/platforminterface/log.h"
#include "runtime/platforminterface/transform.h"

namespace Oru::Private::Items {

// An origin-carrying inline transform computed before it was attached.
inline constexpr OruError UnattachedTransformError = 202;

class InlineTransform : public TransformBase
{
public:
    InlineTransform();
    ~InlineTransform() override;

    // The identity with the steps of every layer applied.
    TransformResult computeTransform() const override;
    virtual void updateTransform(PlatformInterface::Transform &t) const;

    DirtyEventStaticDependency<InlineTransform> changedEvent;

protected:
    // Rotation by degrees, left out when it is no rotation in double or float.
    static void rotationStep(PlatformInterface::Transform &t, double degrees);

private:
    void onPropertiesChanged();
};

template <typename B>
class InlineRotation : public B
{
public:
    InlineRotation() { this->changedEvent.registerOn(rotation); }
    ~InlineRotation() override {}

    void updateTransform(PlatformInterface::Transform &t) const override { rotate(t); }
    void rotate(PlatformInterface::Transform &t) const { B::rotationStep(t, rotation.value()); }

    Oru::Property<double> rotation{0.0};
};

template <typename B>
class InlineRotationDefault : public B
{
public:
    InlineRotationDefault() = default;
    ~InlineRotationDefault() override {}

    void updateTransform(PlatformInterface::Transform &t) const override { rotate(t); }
    void rotate(PlatformInterface::Transform &t) const
    {
        if (rotation)
            B::rotationStep(t, rotation->value());
    }

    // No rotation while null.
    Oru::Property<double> *rotation = nullptr;
};

template <typename B>
class InlineScale : public B
{
public:
    InlineScale() { this->changedEvent.registerOn(scale); }
    ~InlineScale() override {}

    void updateTransform(PlatformInterface::Transform &t) const override { scaleThenRotate(t); }
    void scaleThenRotate(PlatformInterface::Transform &t) const
    {
        const double s = scale.value();
        if (!testEqual(s, 1.0))
            t.scale(static_cast<float>(s), static_cast<float>(s));
        B::rotate(t);
    }

    Oru::Property<double> scale{1.0};
};

// The origin (x, y) that value selects in an item of the given size; (0, 0)
// for a value out of range.
void transformOriginPoint(Item::TransformOrigin value, int width, int height, float &x, float &y);

template <typename B>
class InlineTransformOriginBase : public B
{
public:
    InlineTransformOriginBase() = default;
    ~InlineTransformOriginBase() override {}

    virtual Item::TransformOrigin getTransformOrigin() const = 0;

    void updateTransform(PlatformInterface::Transform &t) const override
    {
        ItemBase *owner = this->item();
        if (!owner)
            PlatformInterface::error(230, UnattachedTransformError);
        float ox = 0.f;
        float oy = 0.f;
        transformOriginPoint(getTransformOrigin(), owner->width.value(), owner->height.value(), ox, oy);
        t.translate(-ox, -oy);
        B::scaleThenRotate(t);
        t.translate(ox, oy);
    }
};

template <typename B>
class InlineTransformOriginDefault : public InlineTransformOriginBase<B>
{
public:
    InlineTransformOriginDefault() = default;
    ~InlineTransformOriginDefault() override {}

    Item::TransformOrigin getTransformOrigin() const override
    {
        return transformOrigin ? transformOrigin->value() : Item::Center;
    }

    // The centre while null.
    Oru::Property<Item::TransformOrigin> *transformOrigin = nullptr;
};

// The two classes applications construct.
using InlineScaleRotation = InlineTransformOriginDefault<InlineScale<InlineRotation<InlineTransform>>>;
using InlineScaleRotationPointer = InlineTransformOriginDefault<InlineScale<InlineRotationDefault<InlineTransform>>>;

extern template class InlineRotation<InlineTransform>;
extern template class InlineScale<InlineRotation<InlineTransform>>;
extern template class InlineTransformOriginBase<InlineScale<InlineRotation<InlineTransform>>>;
extern template class InlineTransformOriginDefault<InlineScale<InlineRotation<InlineTransform>>>;
extern template class InlineRotationDefault<InlineTransform>;
extern template class InlineScale<InlineRotationDefault<InlineTransform>>;
extern template class InlineTransformOriginBase<InlineScale<InlineRotationDefault<InlineTransform>>>;
extern template class InlineTransformOriginDefault<InlineScale<InlineRotationDefault<InlineTransform>>>;

} // namespace Oru::Private::Items
