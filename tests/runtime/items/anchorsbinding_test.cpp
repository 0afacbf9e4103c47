/*
 * Puts an AnchorsBinding on a width property and checks who decides the value. While both anchor
 * lines exist, the width is their distance. Explicit values and other bindings given to the
 * property meanwhile are kept inside the anchors binding, and they take over once a line is
 * missing. The tests install the two in either order and switch by writing anchored.
 */
#include "runtime/items/anchorsbinding.h"

#include <gtest/gtest.h>

#include "runtime/core/binding.h"
#include "runtime/core/property.h"

using namespace Oru::Private;
using namespace Oru::Private::Items;
using Oru::Property;

namespace {

// width anchored between two lines while `anchored` holds.
struct Scope;
struct LinesFunctor {
    AnchorLines operator()(Scope *scope) const;
};
struct DoubleFunctor {
    int operator()(Scope *scope) const;
};

// With the initial values the anchors give 70 - 10 = 60 and the inner binding gives 2 * 4 = 8, so
// each result shows which of them was used.
struct Scope {
    Property<bool> anchored{true};
    Property<int> left{10};
    Property<int> right{70};
    Property<int> source{4};
    Property<int> width;
    AnchorsBinding<LinesFunctor> anchors{&AnchorsBinding<LinesFunctor>::callFunction<Scope, &Scope::anchors>};
    Binding<DoubleFunctor, 1> doubled{&handleInternalCallWithScopeObject<int, Scope, &Scope::doubled>};
};

AnchorLines LinesFunctor::operator()(Scope *scope) const
{
    AnchorLines lines;
    lines.first = scope->left.value();
    lines.hasFirst = true;
    lines.second = scope->right.value();
    // Without the second line there is no distance and the anchors let go. All three properties
    // are read on every run, so a change to any of them leads to a new evaluation.
    lines.hasSecond = scope->anchored.value();
    return lines;
}

int DoubleFunctor::operator()(Scope *scope) const
{
    return 2 * scope->source.value();
}

} // namespace

TEST(AnchorsBinding, BothLinesGiveTheDistanceAndFollowTheirChanges)
{
    Scope s;
    s.width.setBindingImpl(&s.anchors);
    EXPECT_EQ(s.width.value(), 60);
    s.right.setValue(100);
    EXPECT_EQ(s.width.value(), 90);
}

// The 5 from before the anchors is remembered, then replaced by 33, while reads go on giving 60.
// The write must not remove the anchors binding, as it would an ordinary one.
TEST(AnchorsBinding, AWriteWhileAnchoredIsKeptForWhenTheAnchorsLetGo)
{
    Scope s;
    s.width.setValue(5);
    s.width.setBindingImpl(&s.anchors);
    EXPECT_TRUE(s.width.wasExplicitlySet()) << "remembered from before the anchors";
    EXPECT_EQ(s.width.value(), 60);
    s.width.setValue(33);
    EXPECT_EQ(s.width.value(), 60);
    EXPECT_EQ(s.width.binding(), &s.anchors);

    s.anchored.setValue(false);
    EXPECT_EQ(s.width.value(), 33);
    s.width.setValue(44);
    EXPECT_EQ(s.width.value(), 44);
}

TEST(AnchorsBinding, AnEarlierBindingDecidesWhileUnanchored)
{
    Scope s;
    s.width.setBindingImpl(&s.doubled);
    s.width.setBindingImpl(&s.anchors);
    // Letting go uncovers the doubled binding, which is still live: raising source to 5 gives 10.
    s.anchored.setValue(false);
    EXPECT_EQ(s.width.value(), 8);
    s.source.setValue(5);
    EXPECT_EQ(s.width.value(), 10);
    EXPECT_TRUE(s.width.wasExplicitlySet()) << "a bound property counts as set";

    s.width.setValue(3);
    EXPECT_EQ(s.width.value(), 3) << "an explicit write drops the inner binding";
    s.source.setValue(6);
    EXPECT_EQ(s.width.value(), 3);
}

TEST(AnchorsBinding, ABindingInstalledLaterBecomesTheInnerOne)
{
    Scope s;
    s.width.setBindingImpl(&s.anchors);
    // Installing a binding over the anchors does not replace them. binding() still returns the
    // anchors, which keep the new one for later.
    s.width.setBindingImpl(&s.doubled);
    EXPECT_EQ(s.width.binding(), &s.anchors);
    EXPECT_EQ(s.width.value(), 60);
    s.anchored.setValue(false);
    EXPECT_EQ(s.width.value(), 8);
}

TEST(AnchorsBinding, UnknownRequestsAreFatal)
{
    Scope s;
    s.width.setBindingImpl(&s.anchors);
    // The value 7 is cast to a request that the binding does not handle; it has to stop the
    // program instead of being ignored.
    EXPECT_DEATH(BindingBase::call(&s.anchors, static_cast<BindingBase::InternalCall>(7), &s.width, nullptr),
                 "Orvia error: Core::124, line: 111, params: 0, 0, 0\\.");
}
