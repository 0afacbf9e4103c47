/*
 * Checks that an object keeps its type and its parent in one pointer-sized word, and that the
 * parent can be recovered as its full owner type even where the object part is not at the owner's
 * start. It also checks that a singleton is one shared instance per type.
 */
#include "runtime/core/builtinmath.h"
#include "runtime/core/object.h"
#include "runtime/core/singleton.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

struct Owner {
    virtual ~Owner() = default;
    int tag = 5;
};

// The object part sits after the owner's vtable pointer, as in timers and animations.
struct Holder : Owner, Oru::Object {
    Holder() : Oru::Object(Oru::Object::PlainObject) {}
};

struct Animation : Owner, Oru::Object {
    Animation() : Oru::Object(Oru::Object::AnimationObject) {}
};

TEST(ObjectTest, ParentWordKeepsTheTypeBits)
{
    Holder parent;
    Animation child;
    EXPECT_EQ(child.type(), Oru::Object::AnimationObject);
    // Without a parent the result must be null, not a null pointer shifted by the offset of the
    // object part.
    EXPECT_EQ(Oru::Object::getParentHelper<Holder>(&child), nullptr);
    child.setParentObject(&parent);
    EXPECT_EQ(child.type(), Oru::Object::AnimationObject);
    Holder *found = Oru::Object::getParentHelper<Holder>(&child);
    EXPECT_EQ(found, &parent);
    // Reading the tag shows that the pointer was moved back to the start of the owner, since the
    // tag lies outside the object part.
    EXPECT_EQ(found->tag, 5);
    EXPECT_EQ(sizeof(Oru::Object), sizeof(void *));
}

// An owner that is not an Object itself but holds one after its vtable pointer.
struct ItemLike {
    virtual ~ItemLike() = default;
    Oru::Object objectPart{Oru::Object::PlainObject};
    int tag = 9;
};

TEST(ObjectTest, ParentThatIsNotAnObject)
{
    ItemLike item;
    // Finding the owner relies on this distance, so the test stops here if the layout differs.
    ASSERT_EQ(reinterpret_cast<char *>(&item.objectPart) - reinterpret_cast<char *>(&item),
              static_cast<std::ptrdiff_t>(sizeof(void *)));
    Animation child;
    child.setParentObject(&item.objectPart);
    EXPECT_EQ(Oru::Object::getParentHelper<ItemLike>(&child), &item);
}

struct Counter {
    int value = 0;
};

TEST(SingletonTest, OneInstancePerType)
{
    // The value lasts as long as the process, and the next call has to see it.
    Oru::Singleton<Counter>::instance().value = 4;
    EXPECT_EQ(Oru::Singleton<Counter>::instance().value, 4);
    EXPECT_EQ(&Oru::Singleton<Counter>::instance(), &Oru::Singleton<Counter>::instance());
}

TEST(SingletonTest, MathHoldsPi)
{
    auto &math = Oru::Singleton<Oru::Private::Builtins::Math>::instance();
    EXPECT_EQ(math.PI.value(), 3.141592653589793);
    EXPECT_EQ(math.type(), Oru::Object::PlainObject);
}

} // namespace
