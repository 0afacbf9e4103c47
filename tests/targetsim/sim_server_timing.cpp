// The server's timing mode: cores run by the modelled clock, answers leave
// when the link model says.
#include "tests/targetsim/sim_server.h"

#include <algorithm>

namespace TargetSim {

namespace {
// The core runs in steps of this many modelled microseconds, so that a flash
// command it starts stalls it from the next step on.
constexpr uint64_t kStepMicros = 10;
// A core left running with nobody talking catches up at most this much at
// once, and no catch-up takes more wall time than kLongestCatchUpWall: the
// host's answer time-outs are wall time. Where the simulator cannot keep up,
// the core skips the rest (it runs slower than modelled, never the link).
constexpr uint64_t kLongestCatchUpMicros = 5'000;
constexpr auto kLongestCatchUpWall = std::chrono::milliseconds(50);
// How often running cores catch up while the link is quiet.
constexpr int64_t kRunningCoreWakeMicros = 1000;

bool coreRuns(Target &target)
{
    SystemControl &scs = target.scs();
    return !scs.halted() && !scs.lockedUp() && !scs.stalled() && target.resetPin();
}
} // namespace

void SimServer::catchUp(SimDevice &device, uint64_t until)
{
    if (until <= device.coreTime) {
        device.now = until;
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    Target &target = *device.target;
    device.coreTime = std::max(device.coreTime, until - std::min(until, kLongestCatchUpMicros));
    while (device.coreTime < until) {
        if (!coreRuns(target)) {
            device.coreTime = until;
            break;
        }
        const uint64_t busy = target.flash().busyUntil();
        if (busy > device.coreTime) { // the core stalls on the flash until it is done
            device.coreTime = std::min(busy, until);
            continue;
        }
        const uint64_t step = std::min(until - device.coreTime, kStepMicros);
        device.now = device.coreTime;
        target.run(step * kInstructionsPerMicro);
        device.coreTime += step;
        if (std::chrono::steady_clock::now() - started > kLongestCatchUpWall)
            device.coreTime = until;
    }
    device.now = until;
    // Running the core took wall time the modelled core does not spend.
    clock_.freeze(std::chrono::steady_clock::now() - started);
}

void SimServer::catchUpRunningCores()
{
    for (auto &device : devices_)
        if (device->link && coreRuns(*device->target))
            catchUp(*device, clock_.now());
}

void SimServer::sendDueAnswers()
{
    const uint64_t now = clock_.now();
    for (auto &[fd, c] : connections_) {
        while (!c.due.empty() && c.due.front().first <= now) {
            send(fd, Protocol::PacketReply, c.due.front().second);
            c.due.pop_front();
        }
    }
}

int64_t SimServer::pollWaitMicros(int timeoutMs) const
{
    int64_t wait = static_cast<int64_t>(std::max(timeoutMs, 0)) * 1000;
    if (!timing_)
        return wait;
    const uint64_t now = clock_.now();
    for (const auto &[fd, c] : connections_)
        if (!c.due.empty())
            wait = std::min(wait, static_cast<int64_t>(c.due.front().first > now ? c.due.front().first - now : 0));
    for (const auto &device : devices_)
        if (device->link && coreRuns(*device->target))
            wait = std::min(wait, kRunningCoreWakeMicros);
    return wait;
}

} // namespace TargetSim
