// Inline transforms and the item's transform list: where points of an item
// land, how lists are linked, and who gets repainted.
#include "demos/runtime-additions/inlinetransform.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/items/image.h"
#include "runtime/items/transformproperty.h"
#include "tests/runtime/additions/additionstestsupport.h"
#include "tests/runtime/items/itemtestsupport.h"

namespace {

using namespace ItemTest;
using Oru::Property;
using Oru::PlatformInterface::Transform;

// A list element that contributes nothing; only its links matter.
class Link : public TransformBase
{
public:
    TransformResult computeTransform() const override { return TransformResult::planar(Transform()); }
};

// Builds a link word as the list stores it: an address with flags in its low bits. This works
// because the objects' alignment leaves those bits zero.
std::uintptr_t word(const void *p, std::uintptr_t flags)
{
    return reinterpret_cast<std::uintptr_t>(p) | flags;
}

class InlineTransformTest : public ItemFixture
{
protected:
    // The element attached to a w x h item.
    void attach(int w, int h)
    {
        item.width.setValue(w);
        item.height.setValue(h);
        list.append(&element);
    }
    // Goes through transform() rather than computeTransform(), so it maps with a plain matrix and
    // not with the tagged result.
    PointF map(PointF p) const { return element.transform().map(p); }

    // The order matters: the list takes the item's address, and members are destroyed in reverse,
    // so the element goes before the list and the item last.
    Item item;
    TransformProperty list{&item};
    InlineScaleRotation element;
};

TEST_F(InlineTransformTest, ScaleAndRotationTurnAboutTheOrigin)
{
    struct Case {
        const char *name;
        int w, h;
        double scale, rotation;
        PointF in, out;
    };
    // Two rows worked out. Scaling by 2 about (50, 50) sends (0, 0) to 50 - 2 * 50 = -50 on both
    // axes. For the quarter turn the centre is (50, 20), so (0, 0) is (-50, -20) from it. Turned,
    // that is (20, -50), which lands at (70, -30). The odd width has its centre at 50.5, and an
    // integer half of 50 would give 100 instead of 101.
    const Case cases[] = {
        {"scale keeps the centre", 100, 100, 2.0, 0.0, {50, 50}, {50, 50}},
        {"scale moves a corner out", 100, 100, 2.0, 0.0, {0, 0}, {-50, -50}},
        {"quarter turn about the centre", 100, 40, 1.0, 90.0, {0, 0}, {70, -30}},
        {"odd width keeps its half", 101, 40, 1.0, 180.0, {0, 0}, {101, 40}},
        {"scale then turn", 100, 100, 2.0, 90.0, {100, 50}, {50, 150}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new item, list and element for each row, so no scale, rotation or link carries over
        // from the row before.
        Item owner;
        TransformProperty ownerList{&owner};
        InlineScaleRotation t;
        owner.width.setValue(c.w);
        owner.height.setValue(c.h);
        t.scale.setValue(c.scale);
        t.rotation.setValue(c.rotation);
        ownerList.append(&t);
        const PointF p = t.transform().map(c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-4);
        EXPECT_NEAR(p.y, c.out.y, 1e-4);
    }
}

TEST_F(InlineTransformTest, OriginValuesSelectTheirPointAndOutOfRangeIsTheTopLeft)
{
    attach(100, 40);
    element.rotation.setValue(180.0);
    Property<Item::TransformOrigin> origin{Item::Center};
    // A half turn maps (0, 0) to twice the origin.
    const PointF expected[] = {{0, 0},    {100, 0}, {200, 0},  {0, 40},  {100, 40},
                               {200, 40}, {0, 80},  {100, 80}, {200, 80}};
    // Taken while transformOrigin is still null, to be compared with an explicit Center in the
    // loop.
    const PointF centre = map(PointF(0, 0));
    element.transformOrigin = &origin;
    // Nine values name a point, row by row from the top left. For 100 x 40, value 5 is (100, 20)
    // and maps (0, 0) to (200, 40). Values 9 to 11 lie past the end and must behave like the top
    // left, where a half turn leaves (0, 0) in place.
    for (int value = 0; value < 12; ++value) {
        SCOPED_TRACE(value);
        origin.setValue(static_cast<Item::TransformOrigin>(value));
        const PointF p = map(PointF(0, 0));
        const PointF want = value < 9 ? expected[value] : PointF(0, 0);
        EXPECT_NEAR(p.x, want.x, 1e-4);
        EXPECT_NEAR(p.y, want.y, 1e-4);
        if (value == Item::Center) {
            EXPECT_EQ(p.x, centre.x); // the null pointer means the centre
            EXPECT_EQ(p.y, centre.y);
        }
    }
}

TEST_F(InlineTransformTest, IdentityStepsLeaveAZeroTranslation)
{
    attach(100, 40);
    const TransformResult r = element.computeTransform();
    EXPECT_EQ(r.kind, TransformResult::Planar);
    // The matrix equals the identity, yet its type remains Translate. Code that tests the type
    // sees a translation by zero here.
    EXPECT_EQ(r.transform.type(), Transform::Translate);
    EXPECT_EQ(r.transform.dx(), 0.f);
    EXPECT_EQ(r.transform.dy(), 0.f);
    EXPECT_EQ(r.transform.m11(), 1.f);
    EXPECT_EQ(r.transform.m12(), 0.f);

    // A rotation that vanishes only in float is left out too.
    element.rotation.setValue(1e-50);
    // 1e-50 is not zero as a double but is below the smallest float, so it becomes 0 when
    // converted. A zero test made on the double would have added a rotation and changed the type.
    EXPECT_EQ(element.computeTransform().transform.type(), Transform::Translate);
}

TEST_F(InlineTransformTest, ThePointerVariantRotatesThroughItsProperty)
{
    Item owner;
    owner.width.setValue(100);
    owner.height.setValue(40);
    TransformProperty ownerList{&owner};
    InlineScaleRotationPointer t;
    ownerList.append(&t);
    // The rotation here is a pointer to a property, not a property of the element, and null is a
    // valid state.
    EXPECT_EQ(t.computeTransform().transform.type(), Transform::Translate); // null: no rotation
    Property<double> angle{90.0};
    t.rotation = &angle;
    // Same size and angle as the quarter turn in the scale and rotation cases, so the same point
    // (70, -30) is expected from both variants.
    const PointF p = t.transform().map(PointF(0, 0));
    EXPECT_NEAR(p.x, 70, 1e-4);
    EXPECT_NEAR(p.y, -30, 1e-4);
}

TEST_F(InlineTransformTest, AppendingAChainToAnEmptyListKeepsItAndMarksItsEnd)
{
    Link a, b;
    // The chain is linked by hand before it is attached: a points to b, and b has no successor,
    // just its flag.
    a.next.setWord(word(&b, TransformBase::KeptFlag));
    b.next.setWord(TransformBase::KeptFlag);
    list.append(&a);
    EXPECT_EQ(list.first, &a);
    EXPECT_EQ(a.next.word(), word(&b, TransformBase::KeptFlag));
    // The chain is followed to its tail, and that tail's link receives the owning item plus
    // LastElement. The flag already in the word survives. item() depends on this end mark: it
    // follows the links from a through b and finds the owner there.
    EXPECT_EQ(b.next.word(), word(&item, TransformBase::LastElement | TransformBase::KeptFlag));
    EXPECT_EQ(a.item(), &item);
    EXPECT_EQ(b.item(), &item);
    EXPECT_EQ(a.tail(), &b);
}

TEST_F(InlineTransformTest, BehindExistingElementsAChainHeadIsLinkedAlone)
{
    Link x, a, b;
    x.next.setWord(TransformBase::KeptFlag);
    list.append(&x);
    a.next.setWord(word(&b, 0));
    b.next.setWord(TransformBase::KeptFlag);
    list.append(&a);
    EXPECT_EQ(list.first, &x);
    EXPECT_EQ(x.next.word(), word(&a, TransformBase::KeptFlag));
    // With an element already in the list, the new head's own link becomes the end mark. That
    // overwrites its pointer to b, so b drops out of the list.
    EXPECT_EQ(a.next.word(), word(&item, TransformBase::LastElement));
    EXPECT_EQ(b.next.word(), std::uintptr_t(TransformBase::KeptFlag)) << "left as it was";
    EXPECT_EQ(x.tail(), &a);
    EXPECT_EQ(a.item(), &item);
    // b was not given an end mark, so following its link reaches no owner and the result is null.
    EXPECT_EQ(b.item(), nullptr);

    // The next element goes behind it, keeping its own flag.
    Link c;
    // The pointer to b is there to be overwritten. Appending replaces the address in c's link but
    // keeps the flag beside it.
    c.next.setWord(word(&b, TransformBase::KeptFlag));
    list.append(&c);
    // a was the tail and held the owner with LastElement. Both are replaced by the address of c,
    // and since a had no KeptFlag the word is the bare address.
    EXPECT_EQ(a.next.word(), word(&c, 0));
    EXPECT_EQ(c.next.word(), word(&item, TransformBase::LastElement | TransformBase::KeptFlag));
    EXPECT_EQ(x.tail(), &c);
}

TEST_F(InlineTransformTest, AChangeRepaintsTheOwnerOnlyOnceAttached)
{
    element.scale.setValue(2.0);
    element.rotation.setValue(30.0);
    settle(); // unattached: nothing to repaint, nothing happens
    EXPECT_EQ(element.item(), nullptr);

    attach(100, 40);
    settle();
    for (int step = 0; step < 2; ++step) {
        // Cleared before each step, because a flag left from attaching or from the step before
        // would let the check pass without a new repaint request.
        item.clearFlag(ItemBase::Dirty | ItemBase::SubtreeDirty);
        if (step == 0)
            element.scale.setValue(3.0);
        else
            element.rotation.setValue(45.0);
        EXPECT_FALSE(item.testFlag(ItemBase::Dirty)); // only when the events are emitted
        settle();
        EXPECT_TRUE(item.testFlag(ItemBase::Dirty)) << step;
    }
}

TEST_F(InlineTransformTest, AnImageDrawsThroughItsList)
{
    Image image;
    // The image's own list must already name the image as owner, since appending writes that owner
    // into the element's end mark.
    EXPECT_EQ(image.transform.owner, &image);
    InlineScaleRotation t;
    image.transform.append(&t);
    EXPECT_EQ(image.transform.first, &t);
    EXPECT_EQ(t.item(), &image);
}

TEST(InlineTransformDeathTest, AnUnattachedOriginTransformIsFatal)
{
    InlineScaleRotation t;
    // The origin is derived from the owner's size, so without an owner there is nothing to compute
    // from. EXPECT_DEATH runs the statement in a child process, so the test program itself
    // survives the fatal report.
    EXPECT_DEATH(t.computeTransform(), AdditionsTest::fatalReport(202, 230));
}

} // namespace
