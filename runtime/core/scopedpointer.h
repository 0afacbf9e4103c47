// A one-word owning pointer whose release policy is a class with a static
// `cleanup(T *)`; it never frees memory by itself.
#pragma once

namespace Oru::Private {

template <typename T, typename Cleanup>
class ScopedPointer
{
public:
    ScopedPointer() = default;
    ScopedPointer(const ScopedPointer &) = delete;
    ScopedPointer &operator=(const ScopedPointer &) = delete;
    ~ScopedPointer() { clean(); }

    T *get() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }
    T *operator->() const { return m_pointer; }

    // Hands the held object to the cleanup policy when p differs from it.
    void reset(T *p = nullptr)
    {
        if (p == m_pointer)
            return;
        T *old = m_pointer;
        m_pointer = p;
        if (old)
            Cleanup::cleanup(old);
    }

    void clean() { reset(nullptr); }

    // Gives up ownership without cleanup.
    T *take()
    {
        T *p = m_pointer;
        m_pointer = nullptr;
        return p;
    }

private:
    T *m_pointer = nullptr;
};

} // namespace Oru::Private
