// Small scopes with generated-style bindings shared by the property tests.
#pragma once

#include "runtime/core/binding.h"
#include "runtime/core/dependency.h"
#include "runtime/core/property.h"

namespace PropertyTest {

using Oru::Property;
using namespace Oru::Private;

// Free links currently in the pool.
inline int poolSize()
{
    int count = 0;
    for (DynDependencyNode *n = pool; n; n = n->nextDynamic.get())
        ++count;
    return count;
}

// Links in a property's dependents list (a static link counts as one).
inline int dependentCount(PropertyBase &property)
{
    int count = 0;
    for (DependencyBase *l = property.firstDependency()->pointer(); l;
         l = l->isStaticLink() ? nullptr : l->next.pointer())
        ++count;
    return count;
}

// c = a + b, with two static slots.
struct SumScope;
struct SumFunctor {
    int operator()(SumScope *scope) const;
};

struct SumScope {
    int evaluations = 0;
    Property<int> a{1};
    Property<int> b{2};
    Property<int> c;
    Binding<SumFunctor, 2> cBinding{&handleInternalCallWithScopeObject<int, SumScope, &SumScope::cBinding>};

    SumScope() { c.setBindingImpl(&cBinding); }
};

inline int SumFunctor::operator()(SumScope *scope) const
{
    ++scope->evaluations;
    return scope->a.value() + scope->b.value();
}

// total = the sum of the first `reads` inputs; N static slots.
template <int N>
struct ListScope;

template <int N>
struct ListFunctor {
    int operator()(ListScope<N> *scope) const;
};

template <int N>
struct ListScope {
    static constexpr int InputCount = 8;
    int reads = InputCount;
    Property<int> inputs[InputCount];
    Property<int> total;
    Binding<ListFunctor<N>, N> totalBinding{
        &handleInternalCallWithScopeObject<int, ListScope, &ListScope::totalBinding>};

    ListScope()
    {
        for (int i = 0; i < InputCount; ++i)
            inputs[i].setValue(i + 1);
        total.setBindingImpl(&totalBinding);
    }
};

template <int N>
int ListFunctor<N>::operator()(ListScope<N> *scope) const
{
    int sum = 0;
    for (int i = 0; i < scope->reads; ++i)
        sum += scope->inputs[i].value();
    return sum;
}

// out = *source, for a source that may live in another scope or die first.
struct IndirectScope;
struct ReadSource {
    int operator()(IndirectScope *scope) const;
};
struct IndirectScope {
    Property<int> *source = nullptr;
    Property<int> out;
    Binding<ReadSource, 1> outBinding{
        &handleInternalCallWithScopeObject<int, IndirectScope, &IndirectScope::outBinding>};
    IndirectScope() { out.setBindingImpl(&outBinding); }
};
inline int ReadSource::operator()(IndirectScope *scope) const
{
    return scope->source ? scope->source->value() : 0;
}

} // namespace PropertyTest
