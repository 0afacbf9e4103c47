/*
 * Keeps a linked list of polls ordered by period and runs it in two passes, so that requests
 * queued by several polls share one memory completion. Each record's pending flag, refreshed in
 * the first pass, decides whether its completion step runs in the second. The period only sets the
 * order; a call to Poll visits the list whatever the periods are.
 */
#include "gdbserver/target/processor/mem_work_monitor.h"

#include "gdbserver/target/processor/mem_ap.h"

#include <new>

MemWorkMonitor::~MemWorkMonitor()
{
    while (polls_) {
        PollRecord *next = polls_->next;
        delete polls_;
        polls_ = next;
    }
}

const char *MemWorkMonitor::RegisterPoll(const char *name, int period, Step queue, Step complete, void *context)
{
    auto *record = new (std::nothrow) PollRecord;
    if (!record)
        return "Ee(03). Not enough memory for operation.";
    // Only the pointer is kept, so the name must outlive the record.
    record->name = name;
    record->period = period;
    record->queue = queue;
    record->complete = complete;
    record->context = context;
    PollRecord **link = &polls_;
    while (*link && (*link)->period < period)
        link = &(*link)->next;
    record->next = *link;
    *link = record;
    return nullptr;
}

const char *MemWorkMonitor::Poll(Mem_ap *mem, bool *handled)
{
    bool any = false;
    for (PollRecord *p = polls_; p; p = p->next) {
        p->pending = false;
        if (!p->queue)
            continue;
        // An error leaves before the shared completion and without writing handled.
        if (const char *text = p->queue(mem, p->context, &p->pending))
            return text;
        any |= p->pending;
    }
    if (any)
        if (const char *text = mem->MemCompleteReadWrite1(nullptr))
            return text;
    bool done = false;
    for (PollRecord *p = polls_; p && !done; p = p->next) {
        if (!p->pending || !p->complete)
            continue;
        if (const char *text = p->complete(mem, p->context, &done))
            return text;
    }
    if (handled)
        *handled = done;
    return nullptr;
}
