// Oru::Timer: a timer for hand-written back-end code that calls a callable
// object after each interval, held in place without allocation.
#pragma once

#include <cstdint>
#include <new>

#include "runtime/core/rawtimer.h"

namespace Oru {

class Timer : public Private::RawTimer
{
public:
    Timer();
    ~Timer() override;

    // Replaces the callable; the old one is destroyed first.
    template <typename F>
    void onTimeout(const F &f)
    {
        static_assert(sizeof(F) <= sizeof(m_storage), "a timer holds a callable of at most three words");
        static_assert(alignof(F) <= alignof(void *), "a timer's callable storage is word aligned");
        static constexpr Operations operations{&caller<F>, &dtor<F>};
        destroyCallable();
        new (static_cast<void *>(m_storage)) F(f);
        m_operations = &operations;
    }

    // An armed timer keeps its deadline; the next start uses the new interval.
    void setInterval(int ms) { m_interval = ms; }
    int interval() const { return m_interval; }
    // Arms the timer from now (again, when already armed).
    void start();
    void stop();
    // The engine's call once the deadline passed: the callable, then, when it
    // neither stopped nor restarted a repeating timer, the next period.
    void trigger() override;

    std::uint8_t repeat = 1;

private:
    struct Operations {
        void (*call)(void **storage);
        void (*destroy)(void **storage);
    };

    template <typename F>
    static void caller(void **storage)
    {
        (*std::launder(reinterpret_cast<F *>(storage)))();
    }
    template <typename F>
    static void dtor(void **storage)
    {
        std::launder(reinterpret_cast<F *>(storage))->~F();
    }

    void destroyCallable();

    std::int32_t m_interval = 0;
    void *m_storage[3];
    const Operations *m_operations = nullptr;
};

} // namespace Oru
