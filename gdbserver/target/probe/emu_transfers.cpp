// DP and AP register transfers of the probe interface: reads and writes are
// queued in the probe server and started together; results come back in
// queue order into one result buffer and are copied to their destinations.
// Long runs of the MEM-AP data register go as repeat requests under the
// server lock.
#include "armdebug/debug_registers.h"
#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/probe/emu_if_quiver.h"

#include <cstring>

namespace {

// Queues register reads and writes, starts them on demand and hands results back by position:
// record i in pending_reads_ belongs to word i of result_buffer_. EmuSendNow starts the queue and
// holds the results, while EmuCheckForResults starts whatever is left and copies everything to the
// destinations. pending_read_count, held_count_, results_held_ and queued_bytes_ describe this
// shared state and must change together. Repeat transfers flush the queue first and then bypass
// it. After a WAIT, FAULT or wire error the sticky flags must be cleared before further transfers
// can succeed.
constexpr const char *kNotConnected = "Ee(02). Not connected to emulator.";
constexpr const char *kNoInputCallback = "Ee(09). No registered input callback.";
constexpr const char *kBadAckFromStatus = "Ee(07). Bad ACK returned from status - wire error.";
constexpr const char *kNotSupported = "Ee(42). Not Supported";
// Hexadecimal, so 66 in decimal, unlike the two decimal codes below. It does not collide with 65.
constexpr unsigned char kMissingEntry = 0x42;
constexpr unsigned char kWireError = 4, kAckFault = 5, kAckWait = 7;
constexpr unsigned char kInvalidBufferSize = 65, kInvalidTransfer = 71;
// STICKYORUN, STICKYCMP, STICKYERR, WDATAERR.
constexpr unsigned kStickyBits = armdebug::CtrlStat::kStickyErrorsAndWData;
constexpr unsigned kStickyErr = armdebug::CtrlStat::kStickyErr;
constexpr unsigned kAbortClearAll = armdebug::Abort::kClearErrors;

// A library without the entry point answers "not supported".
template <typename Fn, typename... Args>
unsigned char call(Fn fn, Args... args)
{
    // The null test sits in one place here, so the callers can pass the library's function pointer
    // straight from the table.
    return fn ? fn(args...) : kMissingEntry;
}

bool is_ack_status(unsigned char status)
{
    // These are the statuses after which clearing the sticky flags makes sense; others, such as
    // not supported, are passed on untouched.
    return status == kWireError || status == kAckFault || status == kAckWait;
}

const char *port_name(unsigned char request)
{
    // In a request byte bit 0 selects the AP, bit 1 a read, and the remaining bits are the
    // register address: 0x0F is an AP read at 0xC, 0x0D an AP write at 0xC.
    return request & 1 ? "AP" : "DP";
}
const char *direction_name(unsigned char request)
{
    return request & 2 ? "rd" : "wr";
}

} // namespace

unsigned char Emu_if_quiver::clear_errors(unsigned *before, unsigned *after)
{
    trace("Nc: emu ClearErrors %d\n", core_handle_);
    // Yields the flags as found and as left. Callers preset both words to zero, so an absent entry
    // point reads as no flags set.
    return call(gdbstub::client_lib().qvrclient_ClearErrors, core_handle_, before, after);
}

// After a WAIT, FAULT or wire error: clear the sticky flags (once more if the
// clear itself met a wire error). STICKYERR found means the target faulted.
unsigned char Emu_if_quiver::settle_ack_status(unsigned char status)
{
    unsigned before = 0, after = 0;
    unsigned char clear = clear_errors(&before, &after);
    // One repeat only, and only for a wire error. The second call overwrites both words, so the
    // test below sees the flags found by the last clear.
    if (clear == kWireError)
        clear = clear_errors(&before, &after);
    // A clear that fails replaces the original status in the answer.
    if (clear != 0)
        return clear;
    // A successful clear does not turn the transfer into a success. With STICKYERR found the
    // answer is 4; otherwise a WAIT status of 7 stays 7.
    return (before & kStickyErr) ? kWireError : status;
}

// What a failed start leaves queued in the server (the entries behind the
// failed packet) was queued for reads and writes this interface has given
// up: it is cancelled, so that none of it runs at the next start or fills
// the next reads.
unsigned char Emu_if_quiver::start_transfers(unsigned *results, unsigned reads, unsigned *executed)
{
    trace("Nc: emu StartTransfers %d %d\n", core_handle_, reads);
    // The library reports through executed how many reads ran, which can be fewer than asked.
    // Callers preset it to zero, so a start that never happened counts as no results.
    const unsigned char status = call(gdbstub::client_lib().qvrclient_StartTransfers, core_handle_, results, reads,
                                      executed);
    if (status != 0) {
        trace("Nc: emu CancelTransfers %d\n", core_handle_);
        (void)call(gdbstub::client_lib().qvrclient_CancelTransfers, core_handle_);
    }
    return status;
}

const char *Emu_if_quiver::EmuReadDPorAP(DP_AP port, DPAP_REG reg, unsigned *destination, unsigned char *ack, bool now,
                                         unsigned tag)
{
    // The record array holds kPendingReadCount reads between two starts: one
    // more is refused before anything is written or queued.
    if (pending_read_count >= kPendingReadCount)
        return Client_lib::StatusText(kInvalidBufferSize);
    // The slot is filled in but does not count until pending_read_count is raised below, so
    // leaving early here adds no record.
    Pending_read &record = pending_reads_[pending_read_count];
    record = Pending_read{};
    record.tag = tag;
    if (connection_state != kStateConnectedReset)
        return kNotConnected;

    const unsigned char request = RequestByte(port, reg, true);
    // Set before anything runs: for a queued read it says only that nothing has failed so far.
    if (ack)
        *ack = ACK_OK;
    trace("Nc: emu QueueRead %d %s%X:%s\n", core_handle_, port_name(request), request & ~3u, direction_name(request));
    const char *text = nullptr;
    unsigned char status = call(gdbstub::client_lib().qvrclient_QueueReadDPAP, core_handle_, request);
    queued_bytes_ += 4;
    if (status != 0) {
        text = Client_lib::StatusText(status);
    } else {
        record.length = 4;
        record.is_ap = port == kPortAp ? 1 : 0;
        record.ack = ack;
        // Only the pointer is stored. Without now, the destination must stay valid until
        // EmuCheckForResults copies the value into it.
        record.destination = destination;
        record.tag = tag;
        // Raised only after the server accepted the read, which keeps the record index equal to
        // the position of its result.
        ++pending_read_count;

        unsigned server_reads = 0;
        trace("Nc: emu GetNumReads %d\n", core_handle_);
        status = call(gdbstub::client_lib().qvrclient_GetNumReads, core_handle_, &server_reads);
        // Results held from an earlier start are no longer counted by the server.
        const unsigned queued_here = pending_read_count - (results_held_ ? held_count_ : 0);
        if (status != 0) {
            text = Client_lib::StatusText(status);
        } else if (queued_here > server_reads) {
            WrapperFprintf(stderr, "Nc: invalid server read transfer - expect: %d, actual: %d\n", queued_here,
                           server_reads);
            text = Client_lib::StatusText(kInvalidTransfer);
        } else if (now) {
            // Runs the whole queue, so earlier queued reads and writes are carried out and
            // delivered along with this one.
            text = EmuCheckForResults(true);
        }
    }
    // Any failure ends with the flags cleared, so that later transfers are not blocked by it. The
    // text of the first failure is still returned, and ack turns to FAULT if sticky bits were
    // found.
    if (text) {
        unsigned before = 0, after = 0;
        unsigned char clear = clear_errors(&before, &after);
        if (clear != 0)
            clear = clear_errors(&before, &after);
        if (clear != 0)
            WrapperFprintf(stderr, "Nc: request to clear DAP error failed - status %d\n", clear);
        if ((before & kStickyBits) && ack)
            *ack = ACK_FAULT;
    }
    return text;
}

const char *Emu_if_quiver::EmuWriteDPorAP(DP_AP port, DPAP_REG reg, unsigned value, unsigned)
{
    if (connection_state != kStateConnectedReset)
        return kNotConnected;
    // A write to the abort register is not queued. It becomes a ClearErrors request at once, ahead
    // of anything still waiting in the queue; the value passed in plays no part and the result is
    // not reported.
    if (port == kPortDp && reg == kDpIdAbort) {
        unsigned before = 0, after = 0;
        (void)clear_errors(&before, &after);
        return nullptr;
    }
    const unsigned char request = RequestByte(port, reg, false);
    trace("Nc: emu QueueWrite %d %s%X:%s 0x%X\n", core_handle_, port_name(request), request & ~3u,
          direction_name(request), value);
    const unsigned char status = call(gdbstub::client_lib().qvrclient_QueueWriteDPAP, core_handle_, request, value);
    // Writes leave no pending record, so this count is the only thing that lets EmuAnyToSend see
    // them.
    queued_bytes_ += 4;
    return Client_lib::StatusText(status);
}

bool Emu_if_quiver::EmuAnyToSend()
{
    return queued_bytes_ > 0 || pending_read_count > 0;
}

const char *Emu_if_quiver::EmuCheckForResults(bool copy)
{
    if (connection_state != kStateConnectedReset)
        return kNotConnected;
    const char *text = nullptr;
    unsigned server_reads = 0;
    // Held results fill the front of the buffer and new ones go behind them. With 3 held and 2
    // read now, the new words land at 3 and 4 and done becomes 5.
    const unsigned held = results_held_ ? held_count_ : 0;
    unsigned done = held;
    trace("Nc: emu GetNumReads %ld\n", static_cast<long>(core_handle_));
    unsigned char status = call(gdbstub::client_lib().qvrclient_GetNumReads, core_handle_, &server_reads);
    if (status != 0) {
        text = Client_lib::StatusText(status);
    } else if (server_reads > 0) {
        if (held + server_reads > kResultWords) {
            // More results than the buffer holds: nothing is started.
            text = Client_lib::StatusText(kInvalidBufferSize);
        } else {
            unsigned executed = 0;
            status = start_transfers(result_buffer_.get() + held, server_reads, &executed);
            queued_bytes_ = 0;
            done = held + executed;
            if (status != 0)
                text = Client_lib::StatusText(status);
        }
    }
    // The held state ends here even when copy is false, in which case the results are discarded.
    results_held_ = false;
    held_count_ = 0;
    if (copy) {
        // Both limits matter: after a failure at the third of five reads, done is 2, so two
        // destinations are filled and the other three keep their old content. A record without
        // destination still uses up its position.
        for (unsigned i = 0; i < done && i < pending_read_count; ++i) {
            const Pending_read &record = pending_reads_[i];
            if (record.destination && record.length)
                std::memcpy(record.destination, &result_buffer_[i], record.length);
        }
    }
    // The queue ran: reads that did not execute have no result to wait for.
    pending_read_count = 0;
    reads_delivered = 0;
    return text;
}

const char *Emu_if_quiver::EmuSendNow(bool clear_on_fault)
{
    // With nothing queued and no results held the server is not contacted and the answer is
    // success.
    const bool pending = EmuAnyToSend();
    if (connection_state != kStateConnectedReset)
        return kNotConnected;
    unsigned char status = 0;
    if (pending) {
        unsigned server_reads = 0;
        trace("Nc: emu GetNumReads %d\n", core_handle_);
        status = call(gdbstub::client_lib().qvrclient_GetNumReads, core_handle_, &server_reads);
        if (status != 0)
            return Client_lib::StatusText(status);
        const unsigned held = results_held_ ? held_count_ : 0;
        // The subtraction cannot wrap: held_count_ is set equal to pending_read_count when results
        // are held, and later reads only add to the latter.
        if (pending_read_count - held > server_reads)
            return Client_lib::StatusText(kInvalidTransfer);
        if (held + server_reads > kResultWords)
            return Client_lib::StatusText(kInvalidBufferSize);
        unsigned executed = 0;
        status = start_transfers(result_buffer_.get() + held, server_reads, &executed);
        queued_bytes_ = 0;
        // Records of reads that did not run are dropped by lowering the count to the results
        // present; the next read takes the slot behind them.
        if (held + executed > 0) {
            // Results wait in the buffer until EmuCheckForResults delivers them.
            pending_read_count = held + executed;
            held_count_ = held + executed;
            results_held_ = true;
        } else {
            pending_read_count = 0;
        }
    }
    // Without clear_on_fault the sticky flags stay set and the plain status is returned, leaving
    // the clearing to the caller.
    if (is_ack_status(status) && clear_on_fault)
        status = settle_ack_status(status);
    return Client_lib::StatusText(status);
}

const char *Emu_if_quiver::EReadWriteDPWait(WorR direction, DPAP_REG reg, unsigned char *ack, unsigned *value, bool dp)
{
    if (ack)
        *ack = ACK_OK;
    const DP_AP port = dp ? kPortDp : kPortAp;
    const char *text = nullptr;
    // A read is queued and run in one call, while a write is queued and then needs an explicit
    // EmuSendNow. Both also run whatever was queued before. A write with a null value sends 0.
    if (direction == kDoRead) {
        text = EmuReadDPorAP(port, reg, value, ack, true, 0);
    } else if (direction == kDoWrite) {
        text = EmuWriteDPorAP(port, reg, value ? *value : 0, 0);
        if (!text)
            text = EmuSendNow(true);
    }
    if (!text && (!ack || *ack == ACK_OK))
        return nullptr;
    // From here the outcome is that of the clearing: null is returned once it succeeds, and ack
    // tells whether sticky bits are still set afterwards.
    unsigned before = 0, after = 0;
    unsigned char status = clear_errors(&before, &after);
    if (status != 0)
        status = clear_errors(&before, &after);
    if (status != 0)
        return Client_lib::StatusText(status);
    if (connection_state == kStateInError)
        connection_state = kStateConnectedReset;
    if (ack)
        *ack = (after & kStickyBits) ? ACK_FAULT : ACK_OK;
    return nullptr;
}

const char *Emu_if_quiver::repeat_transfer(bool read, int count, unsigned *values)
{
    if (connection_state != kStateConnectedReset)
        return kNotConnected;
    // This interface delivers no tagged AP data: a read needs its destination.
    if (read && !values)
        return kNotSupported;
    // Nothing to transfer is a success, and it is decided before the lock is taken. It also makes
    // the later cast to unsigned valid.
    if (count <= 0)
        return nullptr;
    trace("Nc: emu LockServer %d\n", core_handle_);
    (void)call(gdbstub::client_lib().qvrclient_LockServer, core_handle_);
    // Everything queued has to run before the repeat request, which does not go through the queue
    // and would otherwise overtake it. Results stay held for EmuCheckForResults. If this fails the
    // repeat is skipped, but the lock is still released below.
    const char *text = EmuSendNow(true);
    if (!text) {
        unsigned char status;
        if (read) {
            trace("Nc: emu RepeatRead %d %d %s%X:%s\n", core_handle_, count, "AP", 0xC, "rd");
            // The words go straight into the caller's array, which must hold count entries;
            // result_buffer_ and its kResultWords limit are not involved.
            status = call(gdbstub::client_lib().qvrclient_RepeatReadDPAP, core_handle_, static_cast<unsigned>(count),
                          static_cast<unsigned char>(0x0F), values);
        } else {
            trace("Nc: emu RepeatWrite %d %d %s%X:%s\n", core_handle_, count, "AP", 0xC, "wr");
            status = call(gdbstub::client_lib().qvrclient_RepeatWriteDPAP, core_handle_, static_cast<unsigned>(count),
                          static_cast<unsigned char>(0x0D), static_cast<const unsigned *>(values));
        }
        if (is_ack_status(status))
            status = settle_ack_status(status);
        text = Client_lib::StatusText(status);
    }
    trace("Nc: emu UnlockServer %d\n", core_handle_);
    (void)call(gdbstub::client_lib().qvrclient_UnlockServer, core_handle_);
    return text;
}

const char *Emu_if_quiver::EmuWriteMultipleAPData(int count, unsigned *values)
{
    return repeat_transfer(false, count, values);
}

const char *Emu_if_quiver::EmuReadMultipleAPData(int count, unsigned *values, unsigned)
{
    // The tag parameter is unused because the data goes to the caller's array directly.
    return repeat_transfer(true, count, values);
}

const char *Emu_if_quiver::EmuGetClearStickyWait(unsigned char *summary)
{
    if (connection_state != kStateConnectedReset)
        return kNotConnected;
    unsigned before = 0, after = 0;
    trace("Nc: emu ClearErrors %ld\n", static_cast<long>(core_handle_));
    // On an early return the caller's summary is left untouched.
    unsigned char status = call(gdbstub::client_lib().qvrclient_ClearErrors, core_handle_, &before, &after);
    if (status == kWireError) {
        trace("Nc: emu ClearErrors %ld\n", static_cast<long>(core_handle_));
        status = call(gdbstub::client_lib().qvrclient_ClearErrors, core_handle_, &before, &after);
    }
    if (status != 0)
        return Client_lib::StatusText(status);
    const char *text = nullptr;
    // The summary describes what is still set if the clear did not help, and otherwise, through
    // the second computation, what has just been cleared.
    sticky_summary = EComputeSticky(after, 0);
    if (after & kStickyBits) {
        text = kBadAckFromStatus;
    } else {
        // Bit 0 of the earlier value is the overrun detection enable, remembered as it was before
        // the clear.
        overrun_detection_ = (before & 1) != 0;
        sticky_summary = EComputeSticky(before, 0);
    }
    if (summary)
        *summary = sticky_summary;
    return text;
}

const char *Emu_if_quiver::EmuGetClearStickyAPData(unsigned tag, bool stop_verify)
{
    if (connection_state != kStateConnectedReset)
        return kNotConnected;
    if (!ap_data_callback)
        return kNoInputCallback;
    // Queued without destination and not started, so its value arrives only with a later start.
    if (const char *text = EmuReadDPorAP(kPortDp, kDpCtrlStat, nullptr, nullptr, false, 0))
        return text;
    // The read was queued with tag 0; the last record, which is that read, now gets the caller's
    // tag.
    pending_reads_[pending_read_count ? pending_read_count - 1 : 0].tag = tag;
    if (const char *text = EmuWriteDPorAP(kPortDp, kDpIdAbort, kAbortClearAll, 0))
        return text;
    // Queues a control write without a transfer mode. The lane mask of 15 has no effect while the
    // first argument is false.
    if (stop_verify)
        (void)EmuSetClrVerify(false, 15, true);
    return EmuReadDPorAP(kPortAp, kApTar, nullptr, nullptr, false, tag);
}

const char *Emu_if_quiver::EmuSetClrVerify(bool on, unsigned char mask_lanes, bool verify)
{
    // This base value alone returns the DP to normal transfers. Switching on with mask 15 and
    // verify adds 0xF00 and 4, so 0xF04 in all. On a minimal DP a request to switch on ends up as
    // the same write as switching off.
    unsigned value = DP_CTRL_REQIN;
    // TRNMODE pushed verify (1) or pushed compare (2); DPs with bit 16 in
    // their ID (minimal DPs) have no transfer modes.
    if (on && !(dp_identification & DPID_MIN_MASK))
        value |= unsigned{mask_lanes} << 8 | (verify ? 4u : 8u);
    // The write is only queued and takes effect with the next start.
    return EmuWriteDPorAP(kPortDp, kDpCtrlStat, value, 0);
}
