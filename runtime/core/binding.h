// Bindings: generated functions that compute a property's value from other
// properties. A binding is driven through one handler taking a request code;
// evaluation records what it reads through an evaluation frame.
#pragma once

#include <cstdint>
#include <type_traits>

#include "runtime/core/dependency.h"
#include "runtime/core/flagpointer.h"
#include "runtime/core/memberoffset.h"

namespace Oru::Private {

class PropertyBase;

class BindingBase
{
public:
    enum InternalCall : std::uint8_t {
        Evaluate = 0,          // data: the property's value storage
        ExplicitWrite = 1,     // data: the new value
        ImplicitWrite = 2,     // data: the new value
        Replaced = 3,          // data: the replacing binding
        DependencyChanged = 4, // data: null
        Installing = 5,        // data: null
        WasExplicitlySet = 6,  // data: a BindingBase* word that receives the binding
    };

    struct CallParameters {
        BindingBase *binding;
        InternalCall request;
        PropertyBase *property;
        void *data;
    };

    using Handler = bool (*)(const CallParameters &);

    // Calls the binding's handler; more than MaxRecursion nested calls are fatal.
    static bool call(BindingBase *binding, InternalCall request, PropertyBase *property, void *data);

    // A binding cycle must be reported before it overflows the GUI task's
    // stack of 128 KB. On the board at -Os one nested level (property read,
    // call, handler, evaluation frame, functor) takes about 200 bytes, up to
    // about 350 for a binding that formats a string: 256 levels take 50 to
    // 90 KB and leave the rest to the frames below the first binding and to
    // the fatal report.
    static constexpr int MaxRecursion = 256;
    static int recursionCounter;

    Handler handler = nullptr;
    // Dependents list of the bound property while this binding is installed.
    FlagPointer<DependencyBase> head;
};

// Static dependency slots of a binding followed by the head of its chain of
// dynamic links.
template <int N>
class DependenciesContainer
{
public:
    static constexpr int SlotCount = N;

    DependenciesContainer() = default;
    DependenciesContainer(const DependenciesContainer &) = delete;
    DependenciesContainer &operator=(const DependenciesContainer &) = delete;
    ~DependenciesContainer()
    {
        dynamicChain.clean();
        for (int i = N - 1; i >= 0; --i)
            slots[i].remove();
    }

    DependencyNode *firstSlot() { return slots; }

    DependencyNode slots[N];
    DynDependencyChain dynamicChain;
};

template <>
class DependenciesContainer<0>
{
public:
    static constexpr int SlotCount = 0;

    DependenciesContainer() = default;
    DependenciesContainer(const DependenciesContainer &) = delete;
    DependenciesContainer &operator=(const DependenciesContainer &) = delete;
    ~DependenciesContainer() { dynamicChain.clean(); }

    DependencyNode *firstSlot() { return nullptr; }

    DynDependencyChain dynamicChain;
};

// The evaluation in progress: whose binding runs and where the next
// dependency it reads is recorded.
struct EvaluationFrame {
    PropertyBase *dependent = nullptr;
    DependencyNode *staticSlots = nullptr;
    int staticCount = 0;
    DynDependencyChain *dynamicHead = nullptr;
    DynDependencyChain *dynamicTail = nullptr;
    int registered = 0;
    std::uint8_t failed = 0;
};

extern EvaluationFrame currentFrame;

// Installs a frame for the life of the scope; on close, unlinks what the
// evaluation did not reuse and restores the enclosing frame.
class EvaluationScope
{
public:
    explicit EvaluationScope(EvaluationFrame frame);
    ~EvaluationScope();
    EvaluationScope(const EvaluationScope &) = delete;
    EvaluationScope &operator=(const EvaluationScope &) = delete;

private:
    EvaluationFrame m_saved;
};

// Requests 1 to 6 for a binding with the given static slots and chain.
bool commonHandleInternalCall_helper(const BindingBase::CallParameters &params, DependencyNode *firstSlot,
                                     int slotCount, DynDependencyChain *dynamicHead);

using FunctorRunner = void (*)(BindingBase *binding, void *output, void *scopeObject);

// Evaluation inside a frame over the container; any other request goes to
// the helper. offset: the binding member's offset in its scope object
// (0: no scope object).
bool commonHandleInternalCallImpl(const BindingBase::CallParameters &params, int offset, DependencyNode *firstSlot,
                                  int slotCount, DynDependencyChain *dynamicHead, FunctorRunner runner);

template <int N>
bool commonHandleInternalCall(const BindingBase::CallParameters &params, int offset,
                              DependenciesContainer<N> *container, FunctorRunner runner)
{
    return commonHandleInternalCallImpl(params, offset, container ? container->firstSlot() : nullptr, N,
                                        container ? &container->dynamicChain : nullptr, runner);
}

// A generated binding: Functor is stateless and computes the value from the
// scope object; N static slots hold the first N dependencies.
template <typename Functor, int N>
class Binding : public BindingBase
{
public:
    using FunctorType = Functor;
    static constexpr int StaticSlotCount = N;

    Binding() = default;
    explicit Binding(Handler h) { handler = h; }

    DependenciesContainer<N> dependencies;
};

template <typename T, typename Scope, typename Functor>
void callFunctionWithScopeObject(BindingBase *, void *output, void *scopeObject)
{
    *static_cast<T *>(output) = Functor()(static_cast<Scope *>(scopeObject));
}

template <typename MemberPointer>
struct MemberPointerTraits;
template <typename Class, typename Member>
struct MemberPointerTraits<Member Class::*> {
    using ClassType = Class;
    using MemberType = Member;
};

// The handler of a generated binding member `Member` computing a T; the
// functor runs on the object that holds the binding, as a Scope.
template <typename T, typename Scope, auto Member>
bool handleInternalCallWithScopeObject(const BindingBase::CallParameters &params)
{
    using BindingType = typename MemberPointerTraits<decltype(Member)>::MemberType;
    auto *binding = static_cast<BindingType *>(params.binding);
    return commonHandleInternalCall<BindingType::StaticSlotCount>(
        params, static_cast<int>(memberOffset(Member)), binding ? &binding->dependencies : nullptr,
        &callFunctionWithScopeObject<T, Scope, typename BindingType::FunctorType>);
}

} // namespace Oru::Private
