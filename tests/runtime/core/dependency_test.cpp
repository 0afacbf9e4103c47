/*
 * Tests how the properties a binding reads are recorded as dependency links, from bare list
 * operations up to nested evaluations. A link comes from the binding's static slots first and then
 * from a shared pool, which is refilled from the heap in blocks. If no link can be had, the
 * binding still yields a value but stays dirty, so a later read tries again. The recursion tests
 * check that a global counter stops deep or cyclic evaluation before the GUI task's stack is used
 * up. Pool and counter are global, so tests compare sizes or put the pool back afterwards.
 */
#include "runtime/core/dependency.h"

#include <pthread.h>

#include <cstddef>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/core/binding.h"
#include "runtime/core/property.h"
#include "tests/runtime/core/propertytestsupport.h"
#include "tests/runtime/support/testheap.h"
#include "tests/runtime/support/testplatform.h"

using namespace PropertyTest;

TEST(DependencyLinks, InsertGoesToTheFrontAndRemoveRelinksNeighbours)
{
    FlagPointer<DependencyBase> head;
    head.setFlag(1); // the owner's flag survives every change
    DependencyNode first;
    DependencyNode second;
    first.insertInto(&head);
    second.insertInto(&head);
    EXPECT_EQ(head.pointer(), &second);
    EXPECT_EQ(second.next.pointer(), &first);
    // prev holds the address of the pointer that leads to this node, be it the head or another
    // node's next. Removal can therefore write through it without treating the front as a special
    // case.
    EXPECT_EQ(first.prev, &second.next);
    EXPECT_EQ(second.prev, &head);

    second.remove();
    EXPECT_EQ(head.pointer(), &first);
    EXPECT_EQ(first.prev, &head);
    EXPECT_FALSE(second.isLinked());
    EXPECT_EQ(head.flags(), 1u);
    first.remove();
    // The pointer part is null again and only the flag is left.
    EXPECT_EQ(head.word(), 1u);
}

TEST(DependencyLinks, StaticLinkStaysLastAndHasNoBackLink)
{
    FlagPointer<DependencyBase> head;
    DependencyBase staticLink;
    // The next word holds a tagged value instead of a successor. Nothing can follow such a link,
    // and inserting it must leave the word alone.
    staticLink.next.setWord(0x1000 | DependencyBase::StaticLink);
    staticLink.insertInto(&head);
    DependencyNode ordinary;
    ordinary.insertInto(&head);
    EXPECT_EQ(head.pointer(), &ordinary);
    EXPECT_EQ(ordinary.next.pointer(), &staticLink);
    EXPECT_EQ(staticLink.next.word(), 0x1000u | DependencyBase::StaticLink);
    // The following link is a plain DependencyBase without prev, so removal must not try to update
    // a back link there.
    ordinary.remove();
    EXPECT_EQ(head.pointer(), &staticLink);
}

TEST(DependencyPool, StaticSlotsFirstThenDynamicLinksReusedInOrder)
{
    ListScope<2> scope;
    // Refilled before measuring, so that a refill during evaluation does not distort the
    // difference.
    refillDependencyPool();
    const int before = poolSize();
    // The eight inputs hold 1 to 8, which add up to 36.
    EXPECT_EQ(scope.total.value(), 36);
    // Two reads used the static slots, six came from the pool.
    EXPECT_EQ(poolSize(), before - 6);
    for (auto &input : scope.inputs)
        EXPECT_EQ(dependentCount(input), 1);

    // The last input falls from 8 to 0, giving 28, and the second evaluation must take no extra
    // links.
    scope.inputs[7].setValue(0);
    EXPECT_EQ(scope.total.value(), 28);
    EXPECT_EQ(poolSize(), before - 6); // the same links, reused
}

TEST(DependencyPool, UnusedLinksGoBackWhenABindingReadsLess)
{
    ListScope<2> scope;
    refillDependencyPool();
    const int before = poolSize();
    EXPECT_EQ(scope.total.value(), 36);

    scope.reads = 1;
    // The first input is still read, so this write causes the evaluation that sees the smaller
    // number of reads.
    scope.inputs[0].setValue(10);
    EXPECT_EQ(scope.total.value(), 10);
    // One read fits in the static slots, so all six pool links come back.
    EXPECT_EQ(poolSize(), before);
    EXPECT_EQ(dependentCount(scope.inputs[0]), 1);
    for (int i = 1; i < ListScope<2>::InputCount; ++i)
        EXPECT_EQ(dependentCount(scope.inputs[i]), 0) << i;
    // An input no longer read does not dirty the binding.
    scope.inputs[5].setValue(100);
    EXPECT_FALSE(scope.total.isDirty());
}

TEST(DependencyPool, DestroyedBindingReturnsItsChain)
{
    refillDependencyPool();
    const int before = poolSize();
    {
        ListScope<0> scope;
        EXPECT_EQ(scope.total.value(), 36);
        // Without static slots, each of the eight reads takes a pool link.
        EXPECT_EQ(poolSize(), before - 8);
    }
    EXPECT_EQ(poolSize(), before);
}

TEST(DependencyPool, RefillTakesOneBlockForThirtyTwoLinks)
{
    // The existing links are set aside so that the refill starts from nothing and poolSize()
    // counts just the new block.
    DynDependencyNode *saved = pool;
    pool = nullptr;
    const long blocks = Oru::Testing::liveHeapBlocks();
    ASSERT_TRUE(refillDependencyPool());
    EXPECT_EQ(Oru::Testing::liveHeapBlocks(), blocks + 1);
    EXPECT_EQ(poolSize(), DependencyPoolRefillCount);
    // Links never go back to the heap: keep the block in the pool.
    DynDependencyNode *last = pool;
    while (last->nextDynamic.get())
        last = last->nextDynamic.get();
    // Hangs the earlier links behind the new ones; from here on both belong to the pool again.
    last->nextDynamic.reset(saved);
}

namespace {

// Exhausts the pool and makes the heap refuse, restoring both afterwards.
class ExhaustedPool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests compare the whole console text, so earlier output has to go.
        Oru::Testing::TestPlatform::instance().clearConsole();
        m_saved = pool;
        pool = nullptr;
        // Both conditions are needed: an empty pool would be refilled from a working heap, and a
        // failing heap does not matter while links remain.
        Oru::Testing::setHeapFailing(true);
    }
    void TearDown() override
    {
        Oru::Testing::setHeapFailing(false);
        while (pool) {
            DynDependencyNode *n = pool;
            // take() detaches the rest of the chain before reset() gives n its new successor, so
            // neither chain is lost while links move over one by one.
            pool = n->nextDynamic.take();
            n->nextDynamic.reset(m_saved);
            m_saved = n;
        }
        pool = m_saved;
    }
    // Ends the shortage in the middle of a test. m_saved must be cleared because the fixture calls
    // TearDown again: with it still pointing at the pool's first link, that link would become its
    // own successor.
    void restore()
    {
        TearDown();
        m_saved = nullptr;
    }

private:
    DynDependencyNode *m_saved = nullptr;
};

// outer = inner + 1, where inner reads three inputs with one static slot.
struct NestedScope;
struct InnerSum {
    int operator()(NestedScope *scope) const;
};
struct OuterSum {
    int operator()(NestedScope *scope) const;
};
struct NestedScope {
    Property<int> inputs[3];
    Property<int> inner;
    Property<int> outer;
    Binding<InnerSum, 1> innerBinding{&handleInternalCallWithScopeObject<int, NestedScope, &NestedScope::innerBinding>};
    // With no static slot, even the single read of inner needs a pool link.
    Binding<OuterSum, 0> outerBinding{&handleInternalCallWithScopeObject<int, NestedScope, &NestedScope::outerBinding>};
    NestedScope()
    {
        // Inputs of 1, 2 and 3 make inner 6 and outer 7.
        for (int i = 0; i < 3; ++i)
            inputs[i].setValue(i + 1);
        inner.setBindingImpl(&innerBinding);
        outer.setBindingImpl(&outerBinding);
    }
};
int InnerSum::operator()(NestedScope *scope) const
{
    return scope->inputs[0].value() + scope->inputs[1].value() + scope->inputs[2].value();
}
int OuterSum::operator()(NestedScope *scope) const
{
    return scope->inner.value() + 1;
}

} // namespace

TEST_F(ExhaustedPool, EvaluationFailsLogsAndStaysDirtyUntilLinksAreAvailable)
{
    ListScope<1> scope;
    // The first read fits the static slot; the second needs a pool link and fails. The sum is
    // still 1 + 2 = 3.
    scope.reads = 2;
    EXPECT_EQ(scope.total.value(), 3); // the value is computed, its dependencies are not
    EXPECT_TRUE(scope.total.isDirty());
    EXPECT_EQ(Oru::Testing::TestPlatform::instance().console(),
              "Error: Allocation failure while registering property dependency. Application might misbehave.\n");

    restore();
    EXPECT_EQ(scope.total.value(), 3);
    EXPECT_FALSE(scope.total.isDirty());
    // This is the input whose link could not be registered before, so a dirty total proves that
    // the repeated evaluation linked it.
    scope.inputs[1].setValue(10);
    EXPECT_TRUE(scope.total.isDirty());
}

TEST_F(ExhaustedPool, FailureSpreadsToEveryEnclosingEvaluation)
{
    NestedScope scope;
    EXPECT_EQ(scope.outer.value(), 7);
    EXPECT_TRUE(scope.inner.isDirty());
    EXPECT_TRUE(scope.outer.isDirty());
    // The failed evaluation must not leave a partial chain of pool links on outer.
    EXPECT_FALSE(scope.outerBinding.dependencies.dynamicChain);

    restore();
    EXPECT_EQ(scope.outer.value(), 7);
    EXPECT_FALSE(scope.outer.isDirty());
    // The change passes through two bindings: 1 + 2 + 30 = 33 for inner, 34 for outer.
    scope.inputs[2].setValue(30);
    EXPECT_TRUE(scope.outer.isDirty());
    EXPECT_EQ(scope.outer.value(), 34);
}

namespace {

// level = side + below; side is a bound constant read first, so each level
// performs one complete nested call before going deeper.
struct Level;
struct SideValue {
    int operator()(Level *) const { return 1; }
};
struct LevelSum {
    int operator()(Level *level) const;
};
struct Level {
    // Null marks the bottom level, whose value is just its side, 1.
    Level *below = nullptr;
    Property<int> side;
    Property<int> value;
    Binding<SideValue, 0> sideBinding{&handleInternalCallWithScopeObject<int, Level, &Level::sideBinding>};
    Binding<LevelSum, 2> valueBinding{&handleInternalCallWithScopeObject<int, Level, &Level::valueBinding>};
    Level()
    {
        side.setBindingImpl(&sideBinding);
        value.setBindingImpl(&valueBinding);
    }
};
int LevelSum::operator()(Level *level) const
{
    const int side = level->side.value();
    return side + (level->below ? level->below->value.value() : 0);
}

// Each level adds 1, so the result equals levels. It must be at least 1, because back() needs an
// element. Only the top is read, and that one read descends through the whole chain.
int evaluateChain(int levels)
{
    std::vector<std::unique_ptr<Level>> chain;
    for (int i = 0; i < levels; ++i) {
        chain.push_back(std::make_unique<Level>());
        if (i > 0)
            chain[i]->below = chain[i - 1].get();
    }
    return chain.back()->value.value();
}

// The board's GUI task has 0x8000 words of stack, where one level of the
// chain below takes about 200 bytes. The sanitizer build's levels take about
// 900 bytes: its thread gets the same room counted in levels.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t StackScale = 5;
#else
constexpr std::size_t StackScale = 1;
#endif
// A word is 4 bytes here: 0x8000 * 4 = 131072 bytes, or 655360 with the sanitizer's scale.
constexpr std::size_t GuiTaskStackBytes = 0x8000 * 4 * StackScale;

// Runs f to its end on a thread with the GUI task's stack.
template <typename F>
void onGuiTaskStack(F f)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, GuiTaskStackBytes), 0);
    pthread_t thread;
    // Captures nothing, so it converts to the plain function pointer that pthread_create expects;
    // f travels as the argument.
    auto run = [](void *argument) -> void * {
        (*static_cast<F *>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &f), 0);
    // f is a local passed by address, so the thread has to finish before this function returns.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
}

// Starts at -1, a value no real depth has, so a probe that never ran cannot pass.
int depthSeenAfterInnerCall = -1;
struct DepthProbe;
struct RecordDepth {
    int operator()(DepthProbe *probe) const;
};
struct DepthProbe {
    Level level;
    Property<int> probe;
    Binding<RecordDepth, 0> probeBinding{
        &handleInternalCallWithScopeObject<int, DepthProbe, &DepthProbe::probeBinding>};
    DepthProbe() { probe.setBindingImpl(&probeBinding); }
};
int RecordDepth::operator()(DepthProbe *probe) const
{
    // Read for its effect on the counter: the nested call raises it and must lower it again,
    // leaving 1 for the probe's own evaluation.
    probe->level.side.value();
    depthSeenAfterInnerCall = BindingBase::recursionCounter;
    return 0;
}

} // namespace

TEST(BindingRecursion, ANestedCallRestoresTheCounterOfItsCaller)
{
    DepthProbe probe;
    probe.probe.value();
    EXPECT_EQ(depthSeenAfterInnerCall, 1);
    EXPECT_EQ(BindingBase::recursionCounter, 0);
}

TEST(BindingRecursion, TheDeepestAllowedNestingFitsTheGuiTaskStack)
{
    // MaxRecursion - 1 levels plus the side read at the bottom.
    int sum = 0;
    onGuiTaskStack([&] { sum = evaluateChain(BindingBase::MaxRecursion - 1); });
    EXPECT_EQ(sum, BindingBase::MaxRecursion - 1);
    EXPECT_EQ(BindingBase::recursionCounter, 0);
}

TEST(BindingRecursionDeathTest, OneCallDeeperIsFatal)
{
    // MaxRecursion levels use up the allowance by themselves, so the side read at the bottom is
    // the call too many.
    EXPECT_DEATH(onGuiTaskStack([] { evaluateChain(BindingBase::MaxRecursion); }),
                 "Orvia error: Core::27, line: 340, params: 0, 0, 0\\.");
}

TEST(BindingRecursionDeathTest, ABindingCycleIsReportedBeforeTheGuiTaskStackRunsOut)
{
    EXPECT_DEATH(onGuiTaskStack([] {
                     Level a;
                     Level b;
                     // a and b read each other, so the descent has no bottom. Matching the message
                     // shows that the counter ended it, since a stack overflow would die without
                     // that text.
                     a.below = &b;
                     b.below = &a;
                     a.value.value();
                 }),
                 "Orvia error: Core::27, line: 340");
}

TEST(BindingHandlerDeathTest, RequestsAbove6AreFatal)
{
    SumScope s;
    // 7 is the first request number past the accepted range.
    EXPECT_DEATH(BindingBase::call(&s.cBinding, static_cast<BindingBase::InternalCall>(7), &s.c, nullptr),
                 "Orvia error: Core::124, line: 146, params: 0, 0, 0\\.");
}
