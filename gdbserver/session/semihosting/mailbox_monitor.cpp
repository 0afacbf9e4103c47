// The mailbox poll: while the target runs, every mailbox stream is read in the
// processor's memory work monitor and a posted request is served in place.
#include "gdbserver/session/semihosting/semihoster.h"
#include "gdbserver/session/semihosting/sh_streams.h"
#include "gdbserver/target/processor/processor.h"

#include <cstdio>

namespace {

constexpr int kMostPerRound = 16;

// The first half of the poll queues the reads of the mailbox streams; mailbox_serve looks at the
// outcome later. A returned text is an error, and null means success. With no streams, *pending
// stays false as nothing was queued.
const char *mailbox_queue(Mem_ap *mem, void *context, bool *pending)
{
    auto *streams = static_cast<SHStreams *>(context);
    *pending = false;
    if (streams->empty())
        return nullptr;
    if (const char *text = streams->QueueMailboxReads(mem))
        return text;
    *pending = true;
    return nullptr;
}

// Writes the result before clearing the request word, so a target waiting for the zero finds its
// result in place. For a mailbox at 0x20000100 the result goes to 0x20000108 and the zero to
// 0x20000100.
const char *answer(Mem_ap *mem, std::uint32_t address, std::uint32_t result)
{
    if (const char *text = mem->MemWrite1Word(address + 8, result))
        return text;
    if (const char *text = mem->MemWrite1Word(address, 0))
        return text;
    return mem->MemCompleteReadWrite1(nullptr);
}

// Serves up to 16 posted requests in one round. The first error ends the round, leaving the
// requests after it unserved.
const char *mailbox_serve(Mem_ap *mem, void *context, bool *handled)
{
    auto *streams = static_cast<SHStreams *>(context);
    Processor_execution *processor = streams->owner;
    SHStreams::Pending requests[kMostPerRound];
    const int count = streams->PendingRequests(requests, kMostPerRound);
    for (int i = 0; i < count; ++i) {
        const SHStreams::Pending &r = requests[i];
        // Looked up again by address for each request, because serving one request can close the
        // stream of another.
        Semihoster *semihoster = streams->Find(r.address);
        if (!semihoster)
            continue; // closed by an earlier request of this round
        (void)semihoster->cache().PreCharge(mem, true);
        char message[256] = {};
        // An operation that leaves the result alone is thus answered with -1.
        std::uint32_t result = 0xFFFFFFFF;
        streams->BeginServing(semihoster);
        const SHOST_ACTION action = semihoster->PSHHandleOp(streams, mem, r.operation, r.parameters, message,
                                                            sizeof message, &result);
        // Serving is ended before the switch, so the error return below cannot leave it open.
        streams->EndServing();
        *handled = true;
        const char *error = nullptr;
        switch (action) {
        case kShContinue:
            error = answer(mem, r.address, result);
            break;
        case kShExit:
            // The processor is halted before the answer is written, and a failed halt leaves the
            // exit unanswered.
            error = processor ? processor->PrcExecutionHalt(nullptr, nullptr, false) : nullptr;
            if (!error && processor) {
                std::snprintf(processor->stop_text, sizeof processor->stop_text, "Application exit");
                processor->stop_code = 8;
            }
            if (!error)
                error = answer(mem, r.address, result);
            break;
        case kShStop:
            // No answer is written here for a stop, unlike in the other cases.
            if (processor) {
                processor->halt_requested = true;
                error = processor->PrcExecutionHalt(nullptr, nullptr, false);
            }
            break;
        default:
            // Other actions, kShError among them, still get an answer, so the target is not left
            // waiting.
            error = answer(mem, r.address, 255);
            break;
        }
        if (error)
            return error;
    }
    return nullptr;
}

} // namespace

bool SHRegisterMailboxMonitor(SHStreams *streams, Processor_execution *processor)
{
    if (!streams || !processor)
        return false;
    // mailbox_serve takes the processor from here, so it is set before the poll is registered.
    streams->owner = processor;
    return processor->work_monitor().RegisterPoll("semihosting mailbox monitor", 5, mailbox_queue, mailbox_serve,
                                                  streams) == nullptr;
}

bool Semihoster::SeamRegisterMailboxMonitor(Processor_execution *processor)
{
    // Kept for interrupted_read, which sets the stop request on this processor.
    processor_ = processor;
    return SHRegisterMailboxMonitor(streams_, processor);
}
