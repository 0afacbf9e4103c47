// Single-word reads and writes: queued together, run with one start, and
// replayed word by word when the target answered WAIT.
#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/probe/client_lib.h"
#include "gdbserver/target/processor/mem_ap.h"

namespace {

constexpr const char *kNoMemAp = "Em(02). No MEM-AP is selected by core index.";
constexpr const char *kInProgress = "Em(03). Transaction in progress - must finish.";
constexpr const char *kOverrun = "Em(06). Overrun memory transaction buffer.";
constexpr const char *kMisaligned = "Em(08). Invalidly aligned address or size for read/write.";
constexpr unsigned char kAckFaultStatus = 5;
constexpr const char *kWaitForever = "Em(11). Cannot complete transaction, even after slowing speed.";

} // namespace

// Finishes whatever is pending, whichever type is passed. The comparisons depend on the enum
// order: none, single, single sent, then the multi-word states.
const char *Mem_ap::VerifyTransactionType(TRANS_TYPE type)
{
    (void)type;
    if (transaction_type == kTransSingle || transaction_type == kTransSingleSent)
        return MemCompleteReadWrite1(nullptr);
    if (transaction_type > kTransSingleSent)
        return MemCompleteN(nullptr);
    return nullptr;
}

// Queues one read and, with now, starts the queue together with singles already waiting in it.
// Without now the destination is filled by a later start, so it must stay valid until
// MemCompleteReadWrite1 has returned.
const char *Mem_ap::MemRead1Word(unsigned address, unsigned *destination, bool now, bool *replayed)
{
    if (!mem_ap_selected)
        return kNoMemAp;
    if (transaction_type > kTransSingleSent)
        if (const char *text = VerifyTransactionType(kTransSingle))
            return text;
    if (address & 3)
        return kMisaligned;
    // Outside an open batch the count is a leftover, since the error path of an immediate read
    // returns without clearing it. It restarts here instead of being taken for a full buffer.
    if (transaction_type != kTransSingle && pending_singles >= kMaxSingleRecords)
        pending_singles = 0;
    if (transaction_type == kTransSingle && pending_singles >= kMaxSingleRecords)
        return kOverrun;

    const char *text = MWriteAddr(address);
    // Only the access size in the low three bits is compared, so an increment mode already in the
    // CSW is left as it is.
    if (!text && (csw_value & 7) != kAccSzWord)
        text = MSetCtrlRegister(kIncOff, kAccSzWord);
    unsigned char ack = Emu_if::ACK_OK;
    if (!text)
        text = interface->EmuReadDPorAP(kPortAp, kApDrw, destination, now ? &ack : nullptr, now, 0);
    // A failure drops the whole batch, including singles queued earlier, so their records can no
    // longer be replayed.
    if (text) {
        transaction_type = kTransNone;
        // The text is compared by pointer, not by content, so this relies on StatusText returning
        // the same string for the same status.
        pending_singles = 0;
        // A FAULT: the target refused the access; TAR says where.
        if (now && (ack == Emu_if::ACK_FAULT || text == Client_lib::StatusText(kAckFaultStatus)))
            return MemDPAddrError(text, address);
        return text;
    }
    if (transaction_type == kTransNone) {
        pending_singles = 0;
        transaction_type = kTransSingle;
    }
    // Recorded even for an immediate read, because MCheckErrors1 below replays from these records
    // if the target answered WAIT.
    SingleRecord &record = singles[pending_singles++];
    record = SingleRecord{};
    record.kind = 0;
    record.address = address;
    record.destination = destination;
    if (!now)
        return nullptr;
    transaction_type = kTransNone;
    if (ack != Emu_if::ACK_OK)
        return MCheckErrors1(replayed);
    pending_singles = 0;
    if (replayed)
        *replayed = false;
    return nullptr;
}

// Only queues the write. It is sent by MemCompleteReadWrite1 or another start, such as an
// immediate MemRead1Word, so null here does not mean the target accepted it. The value is kept in
// the record for a replay.
const char *Mem_ap::MemWrite1Word(unsigned address, unsigned value)
{
    if (!mem_ap_selected)
        return kNoMemAp;
    if (transaction_type > kTransSingleSent)
        if (const char *text = VerifyTransactionType(kTransSingle))
            return text;
    if (address & 3)
        return kMisaligned;
    if (transaction_type == kTransSingle && pending_singles >= kMaxSingleRecords)
        return kOverrun;

    const char *text = MWriteAddr(address);
    if (!text && (csw_value & 7) != kAccSzWord)
        text = MSetCtrlRegister(kIncOff, kAccSzWord);
    if (!text)
        text = interface->EmuWriteDPorAP(kPortAp, kApDrw, value, 0);
    if (text) {
        transaction_type = kTransNone;
        pending_singles = 0;
        return text;
    }
    if (transaction_type == kTransNone) {
        pending_singles = 0;
        transaction_type = kTransSingle;
    }
    SingleRecord &record = singles[pending_singles++];
    record = SingleRecord{};
    record.kind = 1;
    record.address = address;
    record.value = value;
    return nullptr;
}

const char *Mem_ap::MemCompleteReadWrite1(bool *replayed)
{
    if (!mem_ap_selected)
        return kNoMemAp;
    if (transaction_type == kTransNone)
        return nullptr;
    if (transaction_type > kTransSingleSent)
        return kInProgress;
    const char *text = nullptr;
    if (transaction_type == kTransSingle) {
        // Another start has already emptied the queue, so only the bookkeeping is reset.
        if (!interface->EmuAnyToSend()) {
            transaction_type = kTransNone;
            pending_singles = 0;
            return nullptr;
        }
        bool any_read = false;
        // One read in the batch is enough to require waiting for results; a batch of writes alone
        // just needs sending.
        for (unsigned i = 0; i < pending_singles; ++i)
            any_read |= singles[i].kind == 0;
        text = any_read ? interface->EmuCheckForResults(true) : interface->EmuSendNow(true);
    }
    transaction_type = kTransNone;
    // The records must survive until MCheckErrors1 has run, as it replays them and takes the fault
    // address from them. The count is therefore cleared afterwards.
    if (text) {
        // The transfer's own text says what failed when the sticky flags are
        // already clear (a faulted read clears them on its way back).
        const char *replay = MCheckErrors1(replayed);
        pending_singles = 0;
        return replay ? replay : text;
    }
    pending_singles = 0;
    return nullptr;
}

// Decides from the sticky flags whether the batch succeeded, faulted or met WAIT. Only WAIT is
// retried; a fault is reported at once.
const char *Mem_ap::MCheckErrors1(bool *replayed)
{
    unsigned char summary = 0;
    if (const char *text = interface->EmuGetClearStickyWait(&summary))
        return text;
    // The fault is reported with the address of the last record, which need not be the access that
    // failed. With no records it is 0.
    const auto last_address = [this] { return pending_singles ? singles[pending_singles - 1].address : 0u; };
    if (!(summary & 0x0F)) {
        if (replayed)
            *replayed = false;
        return nullptr;
    }
    if (replayed)
        *replayed = true;
    // A fault is a fault whether or not the caller watches for replays.
    if (!(summary & kStickyWait))
        return MemBFaultErr(last_address());
    if (pending_singles >= kMaxSingleRecords)
        return kOverrun;
    // Each pass repeats the batch from its first record in the original order, including accesses
    // that may have completed before the WAIT. A register with side effects on access can
    // therefore be hit more than once.
    for (unsigned pass = 0; pass < kReplayPasses; ++pass) {
        ++speed_adjustments;
        if (const char *text = MWriteCtrl(kAccSzWord))
            return text;
        for (unsigned i = 0; i < pending_singles; ++i) {
            const SingleRecord &record = singles[i];
            const bool last = i + 1 == pending_singles;
            if (const char *text = MWriteAddr(record.address))
                return text;
            unsigned char ack = Emu_if::ACK_OK;
            const char *text = nullptr;
            if (record.kind == 1) {
                text = interface->EmuWriteDPorAP(kPortAp, kApDrw, record.value, 0);
                unsigned scratch = 0;
                // A write takes no start flag and returns no acknowledgement here. When it ends
                // the batch, a read of DRW is added to start the queue, and its value is
                // discarded.
                if (!text && last)
                    text = interface->EmuReadDPorAP(kPortAp, kApDrw, &scratch, &ack, true, 0);
            } else {
                text = interface->EmuReadDPorAP(kPortAp, kApDrw, record.destination, last ? &ack : nullptr, last, 0);
            }
            (void)text; // the sticky flags below say how the pass went
        }
        // Fetched anew after each pass, so the decision below concerns this pass only.
        if (const char *text = interface->EmuGetClearStickyWait(&summary))
            return text;
        if (!(summary & 0x0F)) {
            if (replayed)
                *replayed = false;
            return nullptr;
        }
        // A failure without WAIT is a real fault, and further passes would not help.
        if (!(summary & kStickyWait))
            return MemBFaultErr(last_address());
    }
    // Reached when every allowed pass still ended in WAIT.
    return kWaitForever;
}
