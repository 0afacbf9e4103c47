// The dirty-marking walk over long chains of bindings: it must not grow the
// stack with the chain (the board's task stacks are a few kilobytes), must
// reach every dependent, and must leave no cursor behind.
#include <pthread.h>

#include <memory>

#include <gtest/gtest.h>

#include "runtime/core/changeevent.h"
#include "tests/runtime/core/propertytestsupport.h"

using namespace PropertyTest;

namespace {

// value = previous + 1.
struct ChainLink;
struct ReadPrevious {
    int operator()(ChainLink *link) const;
};
struct ChainLink {
    Property<int> *previous = nullptr;
    Property<int> value;
    Binding<ReadPrevious, 1> binding{&handleInternalCallWithScopeObject<int, ChainLink, &ChainLink::binding>};
};
int ReadPrevious::operator()(ChainLink *link) const
{
    return link->previous->value() + 1;
}

struct Counter {
    int runs = 0;
};
struct CountRun {
    void operator()(Counter *counter) const { ++counter->runs; }
};

// root -> links[0] -> ... -> links[n - 1], plus one more dependent of root
// beside the chain.
struct Chain {
    explicit Chain(int n) : length(n), links(new ChainLink[static_cast<std::size_t>(n)])
    {
        side.previous = &root;
        side.value.setBindingImpl(&side.binding);
        for (int i = 0; i < n; ++i) {
            links[i].previous = i == 0 ? &root : &links[i - 1].value;
            links[i].value.setBindingImpl(&links[i].binding);
        }
    }

    // Evaluated from the root outwards, so no evaluation nests in another.
    void evaluateInOrder()
    {
        side.value.value();
        for (int i = 0; i < length; ++i)
            links[i].value.value();
    }

    Property<int> &last() { return links[length - 1].value; }

    int length;
    Property<int> root{0};
    ChainLink side;
    std::unique_ptr<ChainLink[]> links;
};

// Runs root.setValue(value) on a thread whose stack holds a few hundred
// frames at most.
void setOnSmallStack(Property<int> &root, int value)
{
    struct Job {
        Property<int> *root;
        int value;
    } job{&root, value};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    auto run = [](void *argument) -> void * {
        auto *j = static_cast<Job *>(argument);
        j->root->setValue(j->value);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

} // namespace

TEST(DirtyWalk, ReachesTheEndOfADeepChainOnASmallStack)
{
    constexpr int Length = 20000;
    Chain chain(Length);
    chain.evaluateInOrder();
    EXPECT_EQ(chain.last().value(), Length);
    Counter lastChanged;
    Counter sideChanged;
    DirtyEvent<CountRun, 1> lastEvent(&lastChanged, &chain.last());
    DirtyEvent<CountRun, 1> sideEvent(&sideChanged, &chain.side.value);

    setOnSmallStack(chain.root, 7);

    EXPECT_TRUE(chain.last().isDirty());
    EXPECT_TRUE(chain.links[Length / 2].value.isDirty());
    EXPECT_TRUE(chain.side.value.isDirty());
    EXPECT_TRUE(lastEvent.isQueued());
    EXPECT_TRUE(sideEvent.isQueued());
    ChangeEventBase::emitChangeEvents();
    EXPECT_EQ(lastChanged.runs, 1);
    EXPECT_EQ(sideChanged.runs, 1);
    chain.evaluateInOrder();
    EXPECT_EQ(chain.last().value(), 7 + Length);
    EXPECT_EQ(chain.side.value.value(), 8);
}

TEST(DirtyWalk, GivesBackEveryLevelAndLeavesNoCursorInTheLists)
{
    // Deep enough to need levels beyond the walk's own.
    for (int length : {1, 8, 9, 40}) {
        SCOPED_TRACE(length);
        Chain chain(length);
        chain.evaluateInOrder();
        chain.root.setValue(1); // the first walk may refill the pool
        chain.evaluateInOrder();
        const int freeLinks = poolSize();

        chain.root.setValue(2);

        EXPECT_EQ(poolSize(), freeLinks);
        EXPECT_EQ(dependentCount(chain.root), 2);
        for (int i = 0; i + 1 < length; ++i)
            EXPECT_EQ(dependentCount(chain.links[i].value), 1) << i;
        chain.evaluateInOrder();
        EXPECT_EQ(chain.last().value(), 2 + length);
    }
}
