// Base of the runtime's non-item objects: one word holding the parent's
// object part with the object's type in the two low bits.
#pragma once

#include <cstdint>
#include <type_traits>

namespace Oru {

class Object
{
public:
    enum Type : std::uintptr_t {
        PlainObject = 0,
        AnimationObject = 2,
    };

    explicit Object(Type type) : m_parentWord(type) {}

    Type type() const { return static_cast<Type>(m_parentWord & kTypeMask); }
    Object *parentObject() const { return reinterpret_cast<Object *>(m_parentWord & ~kTypeMask); }
    // Keeps the type bits; the parent must be at least 4-byte aligned.
    void setParentObject(Object *parent)
    {
        m_parentWord = reinterpret_cast<std::uintptr_t>(parent) | (m_parentWord & kTypeMask);
    }

    // The parent as the object that holds its object part, or null. A parent
    // class that is not an Object keeps its object part right after its
    // vtable pointer.
    template <typename T>
    static T *getParentHelper(const Object *object)
    {
        Object *parent = object->parentObject();
        if (!parent)
            return nullptr;
        if constexpr (std::is_base_of_v<Object, T>)
            return static_cast<T *>(parent);
        else
            return reinterpret_cast<T *>(reinterpret_cast<char *>(parent) - sizeof(void *));
    }

private:
    static constexpr std::uintptr_t kTypeMask = 3;
    std::uintptr_t m_parentWord;
};

} // namespace Oru
