// Periodic memory polls queued together and completed with one transfer.
#pragma once

#include <memory>

class Mem_ap;

class MemWorkMonitor
{
public:
    using Step = const char *(*)(Mem_ap *mem, void *context, bool *flag);

    MemWorkMonitor() = default;
    ~MemWorkMonitor();
    MemWorkMonitor(const MemWorkMonitor &) = delete;
    MemWorkMonitor &operator=(const MemWorkMonitor &) = delete;

    // Inserted before the first poll whose period is greater or equal.
    const char *RegisterPoll(const char *name, int period, Step queue, Step complete, void *context);
    // Queue phase, one completion of the transfers when anything was queued,
    // then the completion steps until one sets `handled`.
    const char *Poll(Mem_ap *mem, bool *handled);

    struct PollRecord {
        PollRecord *next = nullptr;
        const char *name = nullptr;
        int period = 0;
        Step queue = nullptr;
        Step complete = nullptr;
        void *context = nullptr;
        bool pending = false;
    };
    const PollRecord *polls() const { return polls_; }

private:
    PollRecord *polls_ = nullptr;
};
