// Short runs of words as queued DRW transfers: the run's CSW, TAR and data
// go out with one start in one packet, where a repeat request would cost a
// second exchange with the probe. For a few words, such as a mailbox.
#include "armdebug/debug_registers.h"
#include "gdbserver/target/processor/mem_ap.h"

namespace {

constexpr const char *kNoMemAp = "Em(02). No MEM-AP is selected by core index.";
constexpr const char *kMisaligned = "Em(08). Invalidly aligned address or size for read/write.";
constexpr unsigned kAbortClearAll = armdebug::Abort::kClearErrors;

} // namespace

bool Mem_ap::MemShortRunFits(unsigned address, unsigned count) const
{
    if (count == 0 || count > kShortRunWords || (address & 3) != 0)
        return false;
    // Inside one auto-increment block, as every run.
    const unsigned boundary = static_cast<unsigned>(increment_boundary);
    return boundary == 0 || (address % boundary) + count * 4 <= boundary;
}

// The run's transfers queued; a read's last one starts the queue when `now`.
const char *Mem_ap::queue_short_run(bool write, unsigned address, unsigned count, unsigned *words, bool now)
{
    if (!mem_ap_selected)
        return kNoMemAp;
    if (!words || !MemShortRunFits(address, count))
        return kMisaligned;
    if (transaction_type != kTransNone)
        if (const char *text = VerifyTransactionType(kTransNone))
            return text;
    // TAR shares the SELECT of CSW: a batch runs without other sessions' transfers between.
    const char *text = MSetCtrlRegister(kIncSingle, kAccSzWord);
    if (!text)
        text = interface->EmuWriteDPorAP(kPortAp, kApTar, address, 0);
    for (unsigned i = 0; !text && i < count; ++i) {
        if (write) {
            text = interface->EmuWriteDPorAP(kPortAp, kApDrw, words[i], 0);
        } else {
            const bool start = now && i + 1 == count;
            unsigned char ack = Emu_if::ACK_OK;
            text = interface->EmuReadDPorAP(kPortAp, kApDrw, &words[i], start ? &ack : nullptr, start, 0);
        }
    }
    if (!text && write && now)
        text = interface->EmuSendNow(true);
    if (text)
        return MemDPAddrError(text, address);
    // Queued: it goes out with the next start, as after every run.
    return end_csw();
}

const char *Mem_ap::MemShortRun(bool write, unsigned address, unsigned count, unsigned *words)
{
    return queue_short_run(write, address, count, words, true);
}

const char *Mem_ap::MemQueueShortRead(unsigned address, unsigned count, unsigned *words)
{
    return queue_short_run(false, address, count, words, false);
}

const char *Mem_ap::MemCompleteShortReads(unsigned address)
{
    if (!mem_ap_selected)
        return kNoMemAp;
    if (!interface->EmuAnyToSend())
        return nullptr;
    const char *text = interface->EmuCheckForResults(true);
    if (text == nullptr)
        return nullptr;
    // The start leaves the sticky flags as the failure set them: cleared
    // through ABORT, TAR can say where the target refused.
    (void)interface->EmuWriteDPorAP(kPortDp, kDpIdAbort, kAbortClearAll, 0);
    return MemDPAddrError(text, address);
}
