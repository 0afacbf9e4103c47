/*
 * Folds a list of transform elements into one 2D transform whose type tag matches its values.
 * transform() starts at its own element, follows the next links and multiplies the results in list
 * order. The product stays 2D until an element yields a 4 x 4 matrix, and is 4 x 4 from there on.
 * At the end it is reduced to 2D and its tag is worked out again from the numbers. The last link
 * holds the owning item instead of an element, so walks must test the end flag before they follow
 * a pointer.
 */
#include "runtime/items/transformbase.h"

#include "runtime/platforminterface/numeric.h"

namespace Oru::Private::Items {

using PlatformInterface::Transform;

namespace {

// Expects m12 and m21 to be zero already and does not look at them. A translation does not affect
// the scale tags: m11 = m22 = 2 with m31 = 5 is UniformScale.
Transform::Type scaleType(const Transform &t)
{
    if (fuzzyCompare(t.m11(), 1.f) && fuzzyCompare(t.m22(), 1.f))
        return fuzzyIsNull(t.m31()) && fuzzyIsNull(t.m32()) ? Transform::Identity : Transform::Translate;
    return fuzzyCompare(t.m11(), t.m22()) ? Transform::UniformScale : Transform::Scale;
}

Transform::Type affineType(const Transform &t)
{
    if (fuzzyIsNull(t.m12()) && fuzzyIsNull(t.m21()))
        return scaleType(t);
    // This is the dot product of the two matrix rows, zero while they stay perpendicular. A 30
    // degree turn has rows (0.87, 0.5) and (-0.5, 0.87), giving 0, and its equal diagonal then
    // makes it Rotate.
    if (!fuzzyIsNull(t.m21() * t.m11() + t.m12() * t.m22()))
        return Transform::Shear;
    return fuzzyCompare(t.m11(), t.m22()) ? Transform::Rotate : Transform::ScaleRotate;
}

Transform withType(const Transform &t, Transform::Type type)
{
    return Transform(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33(), type);
}

} // namespace

TransformResult TransformResult::planar(const Transform &t)
{
    TransformResult r;
    r.transform = t;
    return r;
}

// Only matrix is filled here, and planar() fills only transform, so readers must check kind first.
TransformResult TransformResult::spatial(const Matrix4x4 &m)
{
    TransformResult r;
    r.kind = Spatial;
    r.matrix = m;
    return r;
}

TransformBase::~TransformBase() = default;

const TransformBase *TransformBase::tail() const
{
    const TransformBase *element = this;
    // The flag test comes first because a flagged word may carry an item address, which must not
    // be followed as an element.
    while (!element->next.testFlag(LastElement) && element->next.pointer())
        element = element->next.pointer();
    return element;
}

TransformBase *TransformBase::tail()
{
    return const_cast<TransformBase *>(static_cast<const TransformBase *>(this)->tail());
}

ItemBase *TransformBase::item() const
{
    const TransformBase *last = tail();
    if (!last->next.testFlag(LastElement))
        return nullptr;
    // Masking the flag bits off leaves the item's address, or null for a fresh element whose word
    // holds only the end flag.
    return reinterpret_cast<ItemBase *>(last->next.word() & ~FlagPointer<TransformBase>::FlagMask);
}

// The third row and column of the 2D matrix move to the fourth, so m31 lands in m[3][0].
// reduceTo2D() picks the same cells, so embedding and reducing again loses no value.
Matrix4x4 embedIn4x4(const Transform &t)
{
    return Matrix4x4{{{t.m11(), t.m12(), 0.f, t.m13()},
                      {t.m21(), t.m22(), 0.f, t.m23()},
                      {0.f, 0.f, 1.f, 0.f},
                      {t.m31(), t.m32(), 0.f, t.m33()}}};
}

Transform reduceTo2D(const Matrix4x4 &m)
{
    const auto &a = m.m;
    return Transform(a[0][0], a[0][1], a[0][3], a[1][0], a[1][1], a[1][3], a[3][0], a[3][1], a[3][3],
                     Transform::Project);
}

// The incoming tag limits which cells are examined: a Scale tag means m12 and m21 are taken as
// zero, while Project has everything checked. A tag that is too narrow for the values is therefore
// not corrected.
Transform::Type classifyTransform(const Transform &t)
{
    switch (t.type()) {
    case Transform::Identity:
        return Transform::Identity;
    case Transform::Translate:
        return fuzzyIsNull(t.m31()) && fuzzyIsNull(t.m32()) ? Transform::Identity : Transform::Translate;
    case Transform::Project:
        if (fuzzyIsNull(t.m13()) && fuzzyIsNull(t.m23()) && fuzzyCompare(t.m33(), 1.f))
            return affineType(t);
        return Transform::Project;
    case Transform::Rotate:
    case Transform::ScaleRotate:
    case Transform::Shear:
        return affineType(t);
    case Transform::UniformScale:
    case Transform::Scale:
        return scaleType(t);
    }
    return t.type();
}

Transform TransformBase::transform() const
{
    TransformResult acc = computeTransform();
    for (const TransformBase *element = nextElement(); element; element = element->nextElement()) {
        const TransformResult r = element->computeTransform();
        if (acc.kind == TransformResult::Planar && r.kind == TransformResult::Planar) {
            acc.transform = acc.transform * r.transform;
            continue;
        }
        // Happens at most once per fold: the 2D product so far is embedded and later planar
        // elements are embedded one by one.
        if (acc.kind == TransformResult::Planar) {
            acc.matrix = embedIn4x4(acc.transform);
            acc.kind = TransformResult::Spatial;
        }
        acc.matrix *= r.kind == TransformResult::Spatial ? r.matrix : embedIn4x4(r.transform);
    }
    // Depth is dropped only after the last product, since elements can act on each other's z. Two
    // 45 degree turns about the x axis give m22 = 0, but reducing each one first would give 0.5.
    const Transform folded = acc.kind == TransformResult::Spatial ? reduceTo2D(acc.matrix) : acc.transform;
    return withType(folded, classifyTransform(folded));
}

} // namespace Oru::Private::Items
