// Sequential and group animations on virtual time: children run one after
// the other in declaration order, loop from the first, stop with the
// sequence, and share a property the group is declared on.
#include "demos/runtime-additions/sequentialanimation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/propertyanimation.h"
#include "tests/runtime/additions/additionstestsupport.h"
#include "tests/runtime/core/enginetestsupport.h"

namespace {

using namespace EngineTest;
using Oru::Property;
using Oru::Private::Animation;
using Oru::Private::ExtraStorage_animationExtraProperties;
using Oru::Private::NumberAnimation;
using Oru::Private::SequentialAnimation;
using Oru::Private::Items::appendChild;

// The log without the frame pipeline's repaints.
std::vector<std::string> events()
{
    std::vector<std::string> list;
    for (const std::string &step : steps()) {
        if (step != "repaint")
            list.push_back(step);
    }
    return list;
}

std::string now()
{
    return std::to_string(TestPlatform::instance().currentTimestamp());
}

// A number animation that logs its starts and stops with the time.
struct Child : NumberAnimation<int> {
    explicit Child(const char *childName) : name(childName) {}
    void doStart() override
    {
        steps().push_back(name + " start " + now());
        NumberAnimation<int>::doStart();
    }
    void doStop(StopReason reason) override
    {
        steps().push_back(name + " stop " + std::to_string(reason) + " " + now());
        NumberAnimation<int>::doStop(reason);
    }
    std::string name;
};

struct Sequence : SequentialAnimation {
    void doStop(StopReason reason) override
    {
        steps().push_back("sequence stop " + std::to_string(reason));
        SequentialAnimation::doStop(reason);
    }
};

class SequentialAnimationTest : public EngineFixture
{
protected:
    // Generated order: the group's values, then per child appendChild and
    // the child's values.
    void build(int loops)
    {
        extra.loops.setValue(loops);
        Child *all[] = {&a, &b, &c};
        Property<int> *targets[] = {&xa, &xb, &xc};
        for (int i = 0; i < 3; ++i) {
            appendChild(&sequence, all[i]);
            all[i]->duration.setValue(5000);
            all[i]->from.setValue(0);
            all[i]->to.setValue(100);
            all[i]->setProperty(targets[i]);
        }
    }

    Property<int> xa{-1}, xb{-1}, xc{-1};
    Sequence sequence;
    ExtraStorage_animationExtraProperties<SequentialAnimation> extra{&sequence};
    Child a{"a"}, b{"b"}, c{"c"};
};

TEST_F(SequentialAnimationTest, ChildrenRunInDeclarationOrderAndLoopFromTheFirst)
{
    EXPECT_EQ(sequence.extraProperties(), &extra);
    EXPECT_FALSE(sequence.extra.testFlag(Animation::OwnsExtraProperties));
    build(2);
    EXPECT_EQ(a.parentObject(), static_cast<Oru::Object *>(&sequence));
    EXPECT_EQ(a.type(), Oru::Object::AnimationObject);
    updateAt(0);
    sequence.start();
    updateAt(2500);
    EXPECT_EQ(xa.value(), 50);
    EXPECT_EQ(xb.value(), -1);
    for (std::uint64_t t = 5000; t <= 30000; t += 2500)
        updateAt(t);
    EXPECT_EQ(events(),
              (std::vector<std::string>{"a start 0", "a stop 1 5000", "b start 5000", "b stop 1 10000", "c start 10000",
                                        "c stop 1 15000", "a start 15000", "a stop 1 20000", "b start 20000",
                                        "b stop 1 25000", "c start 25000", "c stop 1 30000", "sequence stop 1"}));
    EXPECT_EQ(xc.value(), 100);
    EXPECT_FALSE(sequence.running.value());
    EXPECT_TRUE(app.runningAnimations.isEmpty());
    // Children never entered the application's list.
    EXPECT_EQ(sequence.children.first(), &a);
}

TEST_F(SequentialAnimationTest, AChildsNextRunStartsWithItsOwnOvershoot)
{
    build(2);
    updateAt(0);
    sequence.start();
    // Ticks of 3000 ms: each child ends 1000 ms past its 5000 ms; the next
    // child starts from 0, as it has not run before.
    updateAt(3000);
    updateAt(6000);
    EXPECT_EQ(xa.value(), 100);
    EXPECT_EQ(xb.value(), 0);
    for (std::uint64_t t = 9000; t <= 18000; t += 3000)
        updateAt(t);
    // The second loop: a goes on 1000 ms into its run, and b likewise when
    // the sequence reaches it.
    EXPECT_EQ(xa.value(), 20);
    updateAt(21000);
    updateAt(24000);
    EXPECT_EQ(xb.value(), 20);
}

TEST_F(SequentialAnimationTest, AZeroLengthFirstChildEndsInsideTheStart)
{
    build(1);
    a.duration.setValue(0);
    a.to.setValue(42);
    updateAt(0);
    sequence.start();
    EXPECT_EQ(xa.value(), 42);
    EXPECT_EQ(sequence.current, &b);
    EXPECT_EQ(b.state(), Animation::Running);
    EXPECT_EQ(events(), (std::vector<std::string>{"a start 0", "a stop 2 0", "b start 0"}));
}

TEST_F(SequentialAnimationTest, WithoutChildrenItStopsAtOnce)
{
    updateAt(0);
    sequence.start();
    EXPECT_EQ(events(), (std::vector<std::string>{"sequence stop 2"}));
    EXPECT_EQ(sequence.state(), Animation::Stopped);
    EXPECT_TRUE(app.runningAnimations.isEmpty());
}

TEST_F(SequentialAnimationTest, StoppingPassesTheReasonToTheCurrentChild)
{
    for (Animation::StopReason reason : {Animation::StopRequested, Animation::Interrupted}) {
        SCOPED_TRACE(reason);
        if (!sequence.children.first())
            build(1);
        steps().clear();
        updateAt(0);
        sequence.start();
        updateAt(6000); // b runs
        sequence.stop(reason);
        EXPECT_EQ(sequence.current, nullptr);
        EXPECT_EQ(b.state(), Animation::Stopped);
        const std::string r = std::to_string(reason);
        EXPECT_EQ(events(), (std::vector<std::string>{"a start 0", "a stop 1 6000", "b start 6000",
                                                      "sequence stop " + r, "b stop " + r + " 6000"}));
        steps().clear();
        sequence.start();
        EXPECT_EQ(events(), (std::vector<std::string>{"a start 6000"}));
        sequence.stop(Animation::StopRequested);
    }
}

TEST_F(SequentialAnimationTest, AGroupOnAPropertyHandsItToEveryChild)
{
    Property<int> x{0};
    EXPECT_FALSE(sequence.applyValue(&x, nullptr)); // no children
    Child *all[] = {&a, &b, &c};
    for (Child *child : all) {
        appendChild(&sequence, child);
        child->running.setValue(false); // so that `on` does not start it
    }
    sequence.on(&x);
    for (Child *child : all)
        EXPECT_EQ(child->target, &x);
    EXPECT_FALSE(sequence.matches(&x));
    EXPECT_FALSE(sequence.hasExplicitBoundaries());
    const int v = 9;
    EXPECT_TRUE(sequence.applyValue(&x, &v));
    for (Child *child : all)
        EXPECT_EQ(child->to.value(), 9); // every child, no early exit
}

TEST_F(SequentialAnimationTest, TheChildrenOutliveTheirGroup)
{
    Child d{"d"}, e{"e"};
    {
        SequentialAnimation group;
        appendChild(&group, &d);
        appendChild(&group, &e);
        EXPECT_EQ(group.children.first(), &e); // front insertion until the first start
    }
    EXPECT_FALSE(e.isLinked());
    d.remove();
}

TEST(SequentialAnimationDeathTest, SetPropertyOnAGroupWithoutChildrenIsFatal)
{
    Property<int> x;
    SequentialAnimation sequence;
    EXPECT_DEATH(sequence.setProperty(&x), AdditionsTest::fatalReport(4, 273));
}

} // namespace
