/*
 * Defines sleep and timed-wait functions under their C library names, so that calls in the process
 * reach these versions first. Each one adds to a shared counter if counting is armed, then passes
 * its arguments on to the real function, so the sleep still happens. A test calls arm(), runs the
 * code in question and reads the total from disarm().
 */
#include "tests/standins/rtos/no_sleep_probe.h"

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<bool> armed{false};
std::atomic<long> calls{0};

void count()
{
    if (armed.load())
        ++calls;
}

// RTLD_NEXT starts the search after the object holding this code. A plain lookup could find the
// wrapper itself and recurse forever.
template <typename Fn>
Fn next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace NoSleepProbe {

void arm()
{
    // Cleared before arming, so that no call counted after arming is lost.
    calls = 0;
    armed = true;
}

long disarm()
{
    armed = false;
    return calls.load();
}

} // namespace NoSleepProbe

extern "C" {

int nanosleep(const struct timespec *request, struct timespec *remaining)
{
    count();
    // Looked up once, on the first call.
    static auto real = next<int (*)(const timespec *, timespec *)>("nanosleep");
    return real(request, remaining);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec *request, struct timespec *remaining)
{
    count();
    static auto real = next<int (*)(clockid_t, int, const timespec *, timespec *)>("clock_nanosleep");
    return real(clock, flags, request, remaining);
}

int usleep(useconds_t us)
{
    count();
    static auto real = next<int (*)(useconds_t)>("usleep");
    return real(us);
}

int pthread_cond_timedwait(pthread_cond_t *cond, pthread_mutex_t *mutex, const struct timespec *until)
{
    count();
    static auto real = next<int (*)(pthread_cond_t *, pthread_mutex_t *, const timespec *)>("pthread_cond_timedwait");
    return real(cond, mutex, until);
}

int pthread_cond_clockwait(pthread_cond_t *cond, pthread_mutex_t *mutex, clockid_t clock, const struct timespec *until)
{
    count();
    static auto real = next<int (*)(pthread_cond_t *, pthread_mutex_t *, clockid_t, const timespec *)>(
        "pthread_cond_clockwait");
    return real(cond, mutex, clock, until);
}

} // extern "C"
