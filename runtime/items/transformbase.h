// An item's list of transform elements (rotations, scales, origins) and the
// fold of the whole list into one 2D transform with a trustworthy type tag.
#pragma once

#include <cstdint>

#include "runtime/core/flagpointer.h"
#include "runtime/platforminterface/genericmatrix.h"
#include "runtime/platforminterface/transform.h"

namespace Oru::Private::Items {

class ItemBase;

using Matrix4x4 = PlatformInterface::GenericMatrix<4, 4, float>;

// What one element contributes: a 2D transform, or a 4 x 4 matrix for an
// element that rotates out of the plane.
struct TransformResult {
    enum Kind : std::uint32_t {
        Planar = 0,
        Spatial = 1,
    };

    static TransformResult planar(const PlatformInterface::Transform &t);
    static TransformResult spatial(const Matrix4x4 &m);

    Kind kind = Planar;
    PlatformInterface::Transform transform;
    Matrix4x4 matrix{};
};

class TransformBase
{
public:
    // Bit of the next word: this element ends the list.
    static constexpr unsigned LastElement = 2;

    TransformBase() { next.setFlag(LastElement); }
    TransformBase(const TransformBase &) = delete;
    TransformBase &operator=(const TransformBase &) = delete;
    virtual ~TransformBase();
    virtual TransformResult computeTransform() const = 0;

    // Bit of the next word kept for its owner: every list operation keeps
    // it, none reads it.
    static constexpr unsigned KeptFlag = 1;

    // The element whose next word ends the chain that starts here (the last
    // element, or one that has no successor).
    TransformBase *tail();
    const TransformBase *tail() const;
    // The item owning the list this element is in; null while unattached.
    ItemBase *item() const;

    // Null when this element is the last of its list.
    TransformBase *nextElement() const
    {
        if (next.testFlag(LastElement) || next.word() < 4)
            return nullptr;
        return next.pointer();
    }
    void setNextElement(TransformBase *element)
    {
        next.setWord(0);
        if (element)
            next.setPointer(element);
        else
            next.setFlag(LastElement);
    }

    // The list from this element on, folded in list order.
    PlatformInterface::Transform transform() const;

    FlagPointer<TransformBase> next;
};

// The 2D embedding of a transform as a 4 x 4 matrix (z passes through).
Matrix4x4 embedIn4x4(const PlatformInterface::Transform &t);
// Drops the z row and column; the result is tagged as a projection.
PlatformInterface::Transform reduceTo2D(const Matrix4x4 &m);
// The type tag the matrix values support, starting from the given tag.
PlatformInterface::Transform::Type classifyTransform(const PlatformInterface::Transform &t);

} // namespace Oru::Private::Items
