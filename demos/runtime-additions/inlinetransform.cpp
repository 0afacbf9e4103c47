/*
 * Builds the transform for an item's own scale and rotation out of stacked template layers.
 * computeTransform hands an identity to the virtual updateTransform, and the outermost layer's
 * override applies its step and calls the layers below. A change in a registered property runs
 * onPropertiesChanged, which updates the owning item. The instantiations at the end provide the
 * code that the header declares extern.
 */
#include "demos/runtime-additions/inlinetransform.h"

namespace Oru::Private::Items {

using PlatformInterface::Transform;

InlineTransform::InlineTransform()
{
    // In no list and with no successor until appended.
    next.setWord(0);
    changedEvent.setHandler<&InlineTransform::changedEvent, &InlineTransform::onPropertiesChanged>();
}

InlineTransform::~InlineTransform() = default;

TransformResult InlineTransform::computeTransform() const
{
    Transform t;
    updateTransform(t);
    return TransformResult::planar(t);
}

// The innermost layer adds no step, so a bare InlineTransform stays the identity.
void InlineTransform::updateTransform(Transform &) const {}

void InlineTransform::rotationStep(Transform &t, double degrees)
{
    if (testEqual(degrees, 0.0))
        return;
    const float f = static_cast<float>(degrees);
    // Narrowing can lose a tiny angle: 1e-50 becomes 0 as a float, so the test is repeated.
    if (testEqual(f, 0.0f))
        return;
    t.rotate(f);
}

void InlineTransform::onPropertiesChanged()
{
    // Without an owner there is nothing to repaint; the new value is read when the transform is
    // next computed.
    if (ItemBase *owner = item())
        owner->update();
}

void transformOriginPoint(Item::TransformOrigin value, int width, int height, float &x, float &y)
{
    // Converted before halving, so that a width of 5 has its centre at 2.5 and not at 2.
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    switch (value) {
    case Item::TopLeft:
        x = 0.f, y = 0.f;
        return;
    case Item::Top:
        x = w / 2.f, y = 0.f;
        return;
    case Item::TopRight:
        x = w, y = 0.f;
        return;
    case Item::Left:
        x = 0.f, y = h / 2.f;
        return;
    case Item::Center:
        x = w / 2.f, y = h / 2.f;
        return;
    case Item::Right:
        x = w, y = h / 2.f;
        return;
    case Item::BottomLeft:
        x = 0.f, y = h;
        return;
    case Item::Bottom:
        x = w / 2.f, y = h;
        return;
    case Item::BottomRight:
        x = w, y = h;
        return;
    }
    x = 0.f, y = 0.f;
}

template class InlineRotation<InlineTransform>;
template class InlineScale<InlineRotation<InlineTransform>>;
template class InlineTransformOriginBase<InlineScale<InlineRotation<InlineTransform>>>;
template class InlineTransformOriginDefault<InlineScale<InlineRotation<InlineTransform>>>;
template class InlineRotationDefault<InlineTransform>;
template class InlineScale<InlineRotationDefault<InlineTransform>>;
template class InlineTransformOriginBase<InlineScale<InlineRotationDefault<InlineTransform>>>;
template class InlineTransformOriginDefault<InlineScale<InlineRotationDefault<InlineTransform>>>;

} // namespace Oru::Private::Items
