// The asynchronous transaction engine for chip plug-ins: runs of reads,
// write-combining buffers (optionally under pushed verify) and delayed-verify
// word writes through the banked registers. Results come back through the
// AP-data callback; an interface that delivers none makes the engine end with
// a text instead of waiting.
#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/processor/mem_ap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Counts one more resend of a transfer (and all resends); true while it may be sent again.
template <typename Count>
bool retry_again(Count &count, unsigned &total)
{
    // The total includes this resend even when the answer is no. With a limit of 32, the first 31
    // calls for one item return true and the 32nd returns false.
    ++total;
    return ++count < Mem_ap::kRetryLimit;
}

constexpr const char *kMisaligned = "Em(08). Invalidly aligned address or size for read/write.";
constexpr const char *kInProgress = "Em(03). Transaction in progress - must finish.";
constexpr const char *kWaitForever = "Em(11). Cannot complete transaction, even after slowing speed.";
constexpr const char *kVerifyMismatch = "Em(13). Verify error: did not match expected.";
constexpr const char *kOverrunUnknown = "Em(14). Address overrun: unknown cause.";
constexpr const char *kOverrun = "Em(06). Overrun memory transaction buffer.";
// The interface delivered no status for what was sent.
constexpr const char *kNoDelivery = "Ee(42). Not Supported";
constexpr unsigned char kStickyWaitBit = 0x01, kStickyCompBit = 0x04, kStickyWire = 0x80;
constexpr unsigned char kStickyProtocolError = 0x88;
constexpr std::uint8_t RD_COMPLETE = 0x40; // the run was reported

bool is_engine(int type)
{
    return type >= kTransWbuff;
}

} // namespace

void Mem_ap::notify(MNCB_TYPE code, unsigned address, unsigned char *data, unsigned size)
{
    if (notify_callback)
        notify_callback(notify_context, code, address, data, size);
}

// Copies the text, because the fault texts sit in buffers that the next fault overwrites. A later
// message replaces an earlier one, and recorded_message_ pointing at the copy is how MemCompleteN
// sees that the engine failed.
void Mem_ap::record_message(const char *text)
{
    if (!text)
        return;
    std::snprintf(engine_text_, sizeof engine_text_, "%s", text);
    recorded_message_ = engine_text_;
}

// Opens a transaction. Buffers, slots and read records left from the last one are emptied here, so
// it may run only while no transaction is open; its callers test for kTransNone first.
void Mem_ap::ClearWBuff(TRANS_TYPE type)
{
    transaction_type = type;
    interface->EmuRegisterAPDataCB(this, MemApdCB);
    for (unsigned i = 0; i < kWbuffCount; ++i) {
        WRITE_BUFF &b = wbuffs_[i];
        b.state = 0;
        b.retry = 0;
        b.base = b.start = b.fill = 0;
        b.size = 4;
    }
    for (unsigned i = 0; i < kSlotCount; ++i) {
        VerifySlot &s = slots_[i];
        s.busy = s.filled = false;
        s.retry = 0;
        s.words = 0;
        s.read_count = 0;
    }
    for (unsigned i = 0; i < read_count_; ++i)
        delete[] reads_[i].owned;
    read_count_ = 0;
}

// An empty buffer is tied to a 4 KB page: 0x20000FF0 gives base 0x20000000 with start and fill at
// 0xFF0. The result is how many bytes still fit. Copying them and moving fill is left to the
// caller, which must do it at once, since fill 0 means empty.
unsigned Mem_ap::AddToWbuff(unsigned address, unsigned bytes, unsigned char size, WRITE_BUFF &buffer)
{
    if (buffer.fill == 0) {
        buffer.base = address & ~0xFFFu;
        buffer.start = buffer.fill = address & 0xFFF;
        buffer.size = size;
    }
    return std::min(bytes, kWbuffData - buffer.fill);
}

// A buffer is free with state and fill both 0, waits to be sent or resent with state 0 and fill
// above start, and is in flight with a non-zero state.
bool Mem_ap::a_wbuff_free() const
{
    for (unsigned i = 0; i < kWbuffCount; ++i)
        if (wbuffs_[i].state == 0 && wbuffs_[i].fill == 0)
            return true;
    return false;
}

bool Mem_ap::a_slot_free() const
{
    for (unsigned i = 0; i < kSlotCount; ++i)
        if (!slots_[i].busy && !slots_[i].filled)
            return true;
    return false;
}

// Starts the queue and collects results until `freed` holds; when one send
// and collect free nothing, the interface delivers no results: a text.
const char *Mem_ap::collect_until(bool (Mem_ap::*freed)() const)
{
    for (unsigned pass = 0; pass <= kRetryLimit && !(this->*freed)(); ++pass) {
        if (const char *text = MFlushNTransactions())
            return text;
        if (const char *text = interface->EmuSendNow(true))
            return text;
        if (const char *text = interface->EmuCheckForResults(false))
            return text;
        if ((this->*freed)())
            return nullptr;
        // After WAIT a callback puts its item back in the queue; that justifies another pass,
        // although nothing is free yet.
        bool retrying = false;
        for (unsigned i = 0; i < kWbuffCount; ++i)
            retrying |= wbuffs_[i].state == 0 && wbuffs_[i].fill > wbuffs_[i].start;
        for (unsigned i = 0; i < kSlotCount; ++i)
            retrying |= slots_[i].filled && !slots_[i].busy;
        if (!retrying)
            return kNoDelivery;
    }
    return (this->*freed)() ? nullptr : kNoDelivery;
}

// Prefers a buffer that ends exactly at the address and has the same item size, so consecutive
// writes merge: base 0x20000000 with fill 0x40 takes a write to 0x20000040. Failing that it takes
// an empty buffer, and with none left it sends and waits for one.
const char *Mem_ap::FindWBuff(unsigned address, unsigned char size, WRITE_BUFF **buffer)
{
    for (;;) {
        for (unsigned i = 0; i < kWbuffCount; ++i) {
            WRITE_BUFF &b = wbuffs_[i];
            if (b.state == 0 && b.fill != 0 && b.fill < kWbuffData && b.base + b.fill == address && b.size == size) {
                *buffer = &b;
                return nullptr;
            }
        }
        for (unsigned i = 0; i < kWbuffCount; ++i) {
            if (wbuffs_[i].state == 0 && wbuffs_[i].fill == 0) {
                *buffer = &wbuffs_[i];
                return nullptr;
            }
        }
        if (const char *text = collect_until(&Mem_ap::a_wbuff_free))
            return text;
    }
}

// Collects writes in the buffers; a full one is sent at once, a partly filled one waits for
// MFlushNTransactions or MemCompleteN. The data is copied, so the caller may reuse its memory on
// return, but an error the target reports is returned by MemCompleteN, not here.
const char *Mem_ap::MemWriteBuffered(unsigned address, unsigned count, unsigned char size, const unsigned char *data,
                                     bool verify)
{
    if ((size != 1 && size != 2 && size != 4) || address % size)
        return kMisaligned;
    if (transaction_type == kTransSingle || transaction_type == kTransSingleSent)
        if (const char *text = MemCompleteReadWrite1(nullptr))
            return text;
    const TRANS_TYPE type = verify ? kTransWbuffVerify : kTransWbuff;
    if (transaction_type == kTransNone)
        ClearWBuff(type);
    // Plain and verified writes cannot share a transaction, since send_wbuff takes the verify mode
    // from the transaction type.
    if (transaction_type != type)
        return kInProgress;
    unsigned bytes = count * size;
    while (bytes > 0) {
        WRITE_BUFF *b = nullptr;
        if (const char *text = FindWBuff(address, size, &b))
            return text;
        const unsigned taken = AddToWbuff(address, bytes, size, *b);
        std::memcpy(b->data + b->fill, data, taken);
        b->fill += taken;
        address += taken;
        data += taken;
        bytes -= taken;
        if (b->fill == kWbuffData)
            if (const char *text = send_wbuff(static_cast<unsigned>(b - wbuffs_.get())))
                return text;
    }
    return nullptr;
}

// Puts an item in the byte lanes its address selects, as the DRW register expects: byte 0xAB for
// address 0x20000002 becomes 0x00AB0000.
unsigned Mem_ap::MInsertAccSzToWord(unsigned char size, unsigned address, unsigned data)
{
    const unsigned mask = size == 1 ? 0xFFu : size == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    return (data & mask) << ((address & 3) * 8);
}

const char *Mem_ap::MSetVerifyMask(unsigned char size, unsigned address)
{
    const unsigned lanes = (size == 1 ? 1u : size == 2 ? 3u : 0xFu) << (address & 3);
    return interface->EmuSetClrVerify(true, static_cast<unsigned char>(lanes & 0xF), true);
}

// Sends items one at a time, for the ends that do not fill a word and for small verified items.
// Under verify the compare mask is renewed before each item, because the byte lanes move with the
// address: a halfword at offset 2 needs 0xC.
const char *Mem_ap::MHandleRagged(unsigned char size, unsigned address, const unsigned char *data, unsigned count)
{
    const bool verify = transaction_type == kTransWbuffVerify;
    const char *text = verify ? interface->EmuSetClrVerify(false, 15, true) : nullptr;
    if (!text)
        text = MSetCtrlRegister(kIncSingle, DpAp_types::ConvertByteCntToAccSz(size));
    if (!text)
        text = MWriteAddr(address);
    for (unsigned i = 0; !text && i < count; ++i) {
        unsigned item = 0;
        std::memcpy(&item, data + i * size, size);
        if (verify)
            text = MSetVerifyMask(size, address + i * size);
        if (!text)
            text = interface->EmuWriteDPorAP(kPortAp, kApDrw, MInsertAccSzToWord(size, address + i * size, item), 0);
    }
    if (verify)
        (void)interface->EmuSetClrVerify(false, 15, true);
    return text;
}

// Splits one buffer into transfers the port can take: packed words with single items at the
// unaligned ends, plain words, or single small items. A status request closes them, and its answer
// reaches apd_wbuff, which frees the buffer or puts it back.
const char *Mem_ap::send_wbuff(unsigned index)
{
    WRITE_BUFF &b = wbuffs_[index];
    const bool verify = transaction_type == kTransWbuffVerify;
    unsigned address = b.base + b.start;
    const unsigned char *data = b.data + b.start;
    unsigned bytes = b.fill - b.start;
    const unsigned char size = b.size;
    const unsigned boundary = static_cast<unsigned>(increment_boundary);
    const char *text = nullptr;
    MEM_AP_INC used = kIncSingle;
    if (size < 4 && bytes > 16 && interface->packed_transfers) {
        used = kIncPacked;
        // Bytes up to the next word boundary. Forty single bytes from 0x20000003 give a head of 1,
        // nine packed words and a tail of 3.
        const unsigned head = (4 - (address & 3)) & 3;
        if (head)
            text = MHandleRagged(size, address, data, head / size);
        address += head;
        data += head;
        bytes -= head;
    }
    const unsigned tail = used == kIncPacked ? bytes & 3 : 0;
    bytes -= tail;
    // Whole words (or packed items) in runs that stay inside the increment
    // boundary: TAR wraps there, so one long run would write the wrong place.
    if (!text && (size == 4 || used == kIncPacked)) {
        while (!text && bytes > 0) {
            // With a boundary of 1024, 64 bytes from 0x200003F0 go as 4 words up to 0x20000400 and
            // then 12 words with a new TAR.
            const unsigned n = std::min(bytes / 4, (boundary - address % boundary) / 4);
            // CSW and TAR are written before pushed verify turns AP writes into compares.
            if (verify)
                text = interface->EmuSetClrVerify(false, 15, true);
            if (!text)
                text = MSetCtrlRegister(used, DpAp_types::ConvertByteCntToAccSz(size));
            if (!text)
                text = MWriteAddr(address);
            if (!text && verify)
                text = interface->EmuSetClrVerify(true, 0xF, true);
            if (!text) {
                // The length n is limited by the boundary and the buffer's content but not by
                // kGeneralRun, so run_words_ has to hold the smaller of those two.
                std::memcpy(run_words_.get(), data, n * 4);
                text = interface->EmuWriteMultipleAPData(static_cast<int>(n), run_words_.get());
            }
            address += n * 4;
            data += n * 4;
            bytes -= n * 4;
        }
    } else if (!text) {
        const unsigned items = bytes / size;
        if (verify) {
            text = MHandleRagged(size, address, data, items);
        } else {
            unsigned done = 0;
            while (!text && done < items) {
                unsigned n = std::min(items - done, kGeneralRun);
                n = std::min(n, std::max(1u, (boundary - address % boundary) / size));
                text = MSetCtrlRegister(kIncSingle, DpAp_types::ConvertByteCntToAccSz(size));
                if (!text)
                    text = MWriteAddr(address);
                for (unsigned i = 0; !text && i < n; ++i) {
                    unsigned item = 0;
                    std::memcpy(&item, data + (done + i) * size, size);
                    run_words_[i] = MInsertAccSzToWord(size, address + i * size, item);
                }
                if (!text)
                    text = interface->EmuWriteMultipleAPData(static_cast<int>(n), run_words_.get());
                address += n * size;
                done += n;
            }
        }
        address = b.base + b.fill;
    }
    if (!text && tail)
        text = MHandleRagged(size, address, data, tail / size);
    // A non-zero state marks the buffer as in flight, and MFlushNTransactions skips it from then
    // on. If the status request fails, state goes back to 0 and the data stays queued.
    b.state = used;
    // The callback recovers the index with tag & 3, so there can be no more than four buffers.
    if (!text)
        text = interface->EmuGetClearStickyAPData(index | WR_CONTEXT, verify);
    if (text)
        b.state = 0;
    return text;
}

// Appends one record. When the table is full nothing is changed, and MemReadRuns then drops the
// records it had added for the same call.
const char *Mem_ap::MStoreBuff(unsigned address, unsigned bytes, unsigned char size, std::uint8_t flags,
                               unsigned char *destination)
{
    if (read_count_ >= kReadRecords)
        return kOverrun;
    ReadRecord &r = reads_[read_count_++];
    r = ReadRecord{};
    r.address = address;
    r.bytes = bytes;
    r.size = size;
    r.flags = flags;
    r.destination = destination;
    return nullptr;
}

// Cuts the request into records that neither cross the increment boundary nor exceed the port's
// transfer limit, then sends them at once. The data arrives later through apd_run, so the
// destination must stay valid until the run is reported.
const char *Mem_ap::MemReadRuns(unsigned address, unsigned count, unsigned char size, unsigned char *destination)
{
    if ((size != 1 && size != 2 && size != 4) || address % size)
        return kMisaligned;
    if (transaction_type == kTransSingle || transaction_type == kTransSingleSent)
        if (const char *text = MemCompleteReadWrite1(nullptr))
            return text;
    if (transaction_type == kTransNone)
        ClearWBuff(kTransReads);
    if (transaction_type != kTransReads)
        return kInProgress;
    // Packed transfers deliver whole words, so both start and length must be multiples of 4: six
    // bytes from an aligned address go as single items.
    const bool packed = size < 4 && interface->packed_transfers && !(address & 3) && !((count * size) & 3);
    const unsigned boundary = static_cast<unsigned>(increment_boundary);
    unsigned bytes = count * size;
    const unsigned first = read_count_;
    while (bytes > 0) {
        // With a boundary of 1024, reading 1024 bytes from 0x20000300 gives 256 bytes and then 768
        // from 0x20000400, unless the port's limit cuts them further.
        const unsigned n = std::min({bytes, boundary - address % boundary, GetMaxAPTransx(selected_ap)});
        const std::uint8_t flags = static_cast<std::uint8_t>((packed ? RD_PACKED : 0) | (n < bytes ? RD_NOTLAST : 0));
        if (const char *text = MStoreBuff(address, n, size, flags, destination)) {
            read_count_ = first;
            return text;
        }
        address += n;
        destination += n;
        bytes -= n;
    }
    return send_reads();
}

// Issues the records not yet sent, including those apd_run has put back after WAIT. Records of one
// run share a tag, and the sequence number moves on after the last one. A resent run therefore
// gets a fresh tag, and data still arriving for the old one no longer matches.
const char *Mem_ap::send_reads()
{
    for (unsigned i = 0; i < read_count_; ++i) {
        ReadRecord &r = reads_[i];
        if (r.flags & (RD_ISSUED | RD_DONE | RD_COMPLETE))
            continue;
        const bool packed = r.flags & RD_PACKED;
        const char *text = MSetCtrlRegister(packed ? kIncPacked : kIncSingle,
                                            DpAp_types::ConvertByteCntToAccSz(r.size));
        if (!text)
            text = MWriteAddr(r.address);
        r.flags |= RD_ISSUED;
        r.tag = read_sequence_;
        if (!text)
            text = interface->EmuReadMultipleAPData(static_cast<int>(r.bytes / (packed ? 4 : r.size)), nullptr, r.tag);
        if (!text && !(r.flags & RD_NOTLAST)) {
            text = interface->EmuGetClearStickyAPData(read_sequence_, false);
            ++read_sequence_;
        }
        if (text) {
            r.flags &= static_cast<std::uint8_t>(~RD_ISSUED);
            return text;
        }
    }
    return nullptr;
}

// Queues the words of one slot through the banked data registers. These reach the 16-byte block at
// TAR without moving TAR, so the same target registers can be written repeatedly, and apd_slot can
// expect TAR to equal the slot's address at the end.
const char *Mem_ap::send_slot(unsigned index)
{
    VerifySlot &s = slots_[index];
    const unsigned tag = index | WRVER_CONTEXT;
    const char *text = MSetCtrlRegister(kIncSingle, kAccSzWord);
    if (!text)
        text = MWriteAddr(s.address);
    if (!text)
        text = MSelectBank(1);
    const auto reg = [&s](unsigned i) { return static_cast<DPAP_REG>(kApBd0 + (s.registers[i & 3] & 3)); };
    if (!text && interface->wire_type == kWireJtag) {
        text = interface->EmuWriteDPorAP(kPortAp, reg(0), s.first[0], 0);
        if (!text)
            text = interface->EIdleLine(s.idle);
        if (!text)
            text = interface->EmuSetClrVerify(true, s.lanes, true);
        if (!text)
            text = interface->EmuWriteDPorAP(kPortAp, reg(1), s.expected, 0);
        if (!text)
            text = interface->EIdleLine(0);
        if (!text)
            text = interface->EmuSetClrVerify(false, 15, true);
        unsigned char summary = 0;
        if (!text)
            text = interface->EmuGetClearStickyWait(&summary);
    }
    // The register that is compared follows the data registers in the list, so its position comes
    // from the numeric value of the type.
    const unsigned status_index = static_cast<unsigned>(s.type) + 1;
    s.read_count = 0;
    for (unsigned i = 0; !text && i < s.words; ++i) {
        text = interface->EmuWriteDPorAP(kPortAp, reg(0), s.first[i], 0);
        if (!text && s.type >= kWrVerTwo)
            text = interface->EmuWriteDPorAP(kPortAp, reg(1), s.second[i], 0);
        if (!text && s.type == kWrVerThree)
            text = interface->EmuWriteDPorAP(kPortAp, reg(2), s.third[i], 0);
        if (!text)
            text = interface->EIdleLine(s.idle);
        // Under pushed verify the next write compares expected with the status register in the
        // chosen lanes. Verify is switched off again before the next word, whose data must really
        // be written.
        if (!text)
            text = interface->EmuSetClrVerify(true, s.lanes, true);
        if (!text)
            text = interface->EmuWriteDPorAP(kPortAp, reg(status_index), s.expected, 0);
        if (!text)
            text = interface->EIdleLine(0);
        if (!text)
            text = interface->EmuSetClrVerify(false, 15, true);
        if (!text && s.type == kWrVerRead)
            text = interface->EmuReadDPorAP(kPortAp, reg(status_index + 1), &s.read_back[i], nullptr, false, tag);
    }
    if (!text)
        text = MSelectBank(0);
    if (!text)
        text = interface->EmuGetClearStickyAPData(tag, false);
    if (!text) {
        // Set once everything is queued; after a failure the slot stays filled but not busy, which
        // marks it for sending again.
        s.busy = true;
        s.read_count = s.type == kWrVerRead ? s.words : 0;
    }
    return text;
}

// Writes words through up to three target registers and checks a status register after each word.
// The address stays the same for every chunk, since it names a register block and not a range to
// fill. Input arrays are copied, but for kWrVerRead the third array receives the read-back values
// and has to stay valid until the slot is done.
const char *Mem_ap::MemWriteDelayVerifyNWord(unsigned address, unsigned short count, WRVER_TYPE type,
                                             unsigned char *registers, unsigned *first, unsigned *second,
                                             unsigned *third, unsigned char lanes, unsigned expected,
                                             unsigned short idle, bool complete)
{
    if (type > kWrVerThree || (address & 3))
        return kMisaligned;
    if (transaction_type == kTransSingle || transaction_type == kTransSingleSent)
        if (const char *text = MemCompleteReadWrite1(nullptr))
            return text;
    if (interface->EmuAnyToSend())
        if (const char *text = interface->EmuCheckForResults(true))
            return text;
    if (transaction_type == kTransNone)
        ClearWBuff(kTransDelayVerify);
    if (transaction_type != kTransDelayVerify)
        return kInProgress;
    unsigned done = 0;
    while (done < count) {
        if (!a_slot_free())
            if (const char *text = collect_until(&Mem_ap::a_slot_free))
                return text;
        unsigned index = 0;
        while (slots_[index].busy || slots_[index].filled)
            ++index;
        VerifySlot &s = slots_[index];
        const unsigned n = std::min<unsigned>(count - done, kSlotWords);
        s.address = address;
        s.words = static_cast<std::uint16_t>(n);
        s.type = type;
        std::memcpy(s.registers, registers, 4);
        s.expected = expected;
        s.lanes = lanes;
        s.idle = idle;
        s.retry = 0;
        std::memcpy(s.first, first + done, n * 4);
        if (type >= kWrVerTwo)
            std::memcpy(s.second, second + done, n * 4);
        if (type == kWrVerThree)
            std::memcpy(s.third, third + done, n * 4);
        s.destination = type == kWrVerRead && third ? third + done : nullptr;
        s.filled = true;
        done += n;
        if (const char *text = MFlushNTransactions())
            return text;
    }
    if (complete)
        return MemCompleteN(nullptr);
    return interface->EmuSendNow(true);
}

// Sends what is waiting in the open transaction, both new items and those put back after a failed
// try. It stops at the first error and leaves the rest queued.
const char *Mem_ap::MFlushNTransactions()
{
    switch (transaction_type) {
    case kTransWbuff:
    case kTransWbuffVerify:
        for (unsigned i = 0; i < kWbuffCount; ++i)
            if (wbuffs_[i].state == 0 && wbuffs_[i].fill > wbuffs_[i].start)
                if (const char *text = send_wbuff(i))
                    return text;
        return nullptr;
    case kTransReads:
        return send_reads();
    case kTransDelayVerify:
        for (unsigned i = 0; i < kSlotCount; ++i)
            if (slots_[i].filled && !slots_[i].busy)
                if (const char *text = send_slot(i))
                    return text;
        return nullptr;
    default:
        return nullptr;
    }
}

const char *Mem_ap::MCheckNTransactions()
{
    return interface->EmuCheckForResults(false);
}

// Ends the transaction: sends what is left, waits for results and repeats while callbacks put
// items back. Afterwards no transaction is open, whatever the outcome. An error from the interface
// takes precedence over a recorded engine message.
const char *Mem_ap::MemCompleteN(bool *verify_failed)
{
    const char *text = nullptr;
    if (is_engine(transaction_type)) {
        // Resends after WAIT are bounded by the retry counts (32 each).
        for (unsigned pass = 0; pass <= kRetryLimit + 1 && !text; ++pass) {
            text = MFlushNTransactions();
            if (!text)
                text = interface->EmuCheckForResults(true);
            bool resend = false, in_flight = false;
            for (unsigned i = 0; i < kWbuffCount; ++i) {
                resend |= wbuffs_[i].state == 0 && wbuffs_[i].fill > wbuffs_[i].start;
                in_flight |= wbuffs_[i].state != 0;
            }
            for (unsigned i = 0; i < kSlotCount; ++i) {
                resend |= slots_[i].filled && !slots_[i].busy;
                in_flight |= slots_[i].busy;
            }
            for (unsigned i = 0; i < read_count_; ++i) {
                resend |= !(reads_[i].flags & (RD_ISSUED | RD_COMPLETE));
                in_flight |= (reads_[i].flags & RD_ISSUED) && !(reads_[i].flags & RD_COMPLETE);
            }
            if (recorded_message_ || !resend) {
                // Sent, yet no status came back: the interface delivers none.
                if (!text && !recorded_message_ && in_flight)
                    text = kNoDelivery;
                break;
            }
        }
    }
    transaction_type = kTransNone;
    const bool failed = recorded_message_ && (recorded_message_ == engine_text_);
    // Set for mismatches, overruns and bus faults, but not when WAIT persisted. The Em(12) test
    // depends on the wording in bus_fault_text_for.
    if (verify_failed) {
        *verify_failed = failed && (std::strcmp(engine_text_, kVerifyMismatch) == 0 ||
                                    std::strcmp(engine_text_, kOverrunUnknown) == 0 ||
                                    std::strncmp(engine_text_, "Em(12)", 6) == 0);
    }
    if (!text && recorded_message_)
        text = recorded_message_;
    (void)interface->EmuSetClrVerify(false, 15, true);
    current_bank = 0x7F;
    csw_value = 0xFFFFFFFF;
    csw_read_back = false;
    // The returned text may still point into engine_text_, which keeps its content until the next
    // recorded message.
    recorded_message_ = nullptr;
    for (unsigned i = 0; i < read_count_; ++i) {
        delete[] reads_[i].owned;
        reads_[i].owned = nullptr;
    }
    read_count_ = 0;
    return text;
}

void Mem_ap::MemApdCB(Emu_if *emu, int count, unsigned *data, unsigned char sticky, unsigned tag)
{
    if (!emu)
        return;
    if (auto *self = static_cast<Mem_ap *>(emu->EmuGetAPDataCBPriv()))
        self->MemApdProcess(count, data, sticky, tag);
}

// Sorts what the interface delivers: a positive count is read data, otherwise it is the status of
// a closed group, with TAR in data[0].
void Mem_ap::MemApdProcess(int count, unsigned *data, unsigned char sticky, unsigned tag)
{
    // Must be tested first, because a tag of all ones also contains the context bits tested below.
    if (tag == 0xFFFFFFFFu) {
        ++speed_adjustments;
        return;
    }
    if (count > 0) {
        if (tag & WRVER_CONTEXT) {
            VerifySlot &s = slots_[tag & 3];
            for (int i = 0; i < count && s.read_count < kSlotWords; ++i)
                s.read_back[s.read_count++] = data[i];
            return;
        }
        apd_run(tag, count, data, sticky, false);
        return;
    }
    const unsigned tar = data ? data[0] : 0;
    if (tag & WR_CONTEXT) {
        apd_wbuff(tag & 3, sticky, tar);
    } else if (tag & WRVER_CONTEXT) {
        apd_slot(tag & 3, sticky, tar);
    } else {
        apd_run(tag, 0, data, sticky, true);
    }
}

// Decides what becomes of a sent buffer. Notification codes are 16 (verified) or 32 (plain) plus 0
// for done, 1 for a mismatch, 2 for a fault and 3 for giving up: a verify mismatch reports 17, a
// bus fault in a plain write 34. Plain success is not reported.
void Mem_ap::apd_wbuff(unsigned index, unsigned char sticky, unsigned tar)
{
    WRITE_BUFF &b = wbuffs_[index];
    const bool verify = transaction_type == kTransWbuffVerify;
    const int base_code = verify ? 16 : 32;
    const unsigned start = b.base + b.start;
    const auto report = [&](int n, unsigned address) {
        if (n == 0 && !verify)
            return;
        notify(static_cast<MNCB_TYPE>(base_code + n), address, b.data + b.start, b.fill - b.start);
    };
    // Put back without counting a retry; here the pass limits of MemCompleteN and collect_until
    // end the attempts.
    if (sticky & kStickyWire) {
        b.state = 0;
        interface->EmuApdCallFail();
        return;
    }
    if (sticky & kStickyWaitBit) {
        b.state = 0;
        if (retry_again(b.retry, transfer_retries)) {
            ++speed_adjustments;
            return;
        }
        record_message(kWaitForever);
        report(3, start);
    } else if (sticky) {
        // A compare failure lets TAR move past the item; a bus fault leaves TAR
        // on the address that failed.
        if (verify && (sticky & kStickyCompBit)) {
            record_message(kVerifyMismatch);
            // TAR has already moved on by one item: 0x20000014 after a word compare means the
            // mismatch was at 0x20000010.
            report(1, tar - b.size);
        } else {
            record_message(MemBFaultErr(tar));
            report(2, tar);
        }
    } else {
        const unsigned boundary = static_cast<unsigned>(increment_boundary);
        const unsigned end = b.base + b.fill;
        // TAR wraps at the boundary: with 1024, a buffer ending at 0x20000400 leaves 0x20000000.
        // Both that and the plain end are accepted; another value means the run did not end where
        // it should.
        const unsigned expected = (end % boundary == 0) ? end - boundary : end;
        if (tar != expected && tar != end) {
            if (retry_again(b.retry, transfer_retries)) {
                b.state = 0;
                ++speed_adjustments;
                interface->EmuApdCallFail();
                return;
            }
            record_message(kOverrunUnknown);
            report(2, start);
        } else {
            report(0, start);
        }
    }
    // Frees the buffer. This has to come after report, which still hands out its data.
    b = WRITE_BUFF{};
}

// Clears busy first and leaves filled set on the retry paths, so MFlushNTransactions finds the
// slot and sends it again. The other paths report the outcome and free the slot.
void Mem_ap::apd_slot(unsigned index, unsigned char sticky, unsigned tar)
{
    VerifySlot &s = slots_[index];
    s.busy = false;
    if (sticky & (kStickyWaitBit | kStickyWire) || sticky == kStickyProtocolError) {
        if ((sticky & kStickyWire) && retry_again(s.retry, transfer_retries)) {
            interface->EmuApdCallFail();
            return;
        }
        if (!(sticky & kStickyWire) && retry_again(s.retry, transfer_retries)) {
            // WAIT means the target needed longer, so a retry adds 8 to the idle count: a slot
            // that began with 16 goes on with 24, then 32.
            s.idle = static_cast<std::uint16_t>(s.idle + 8);
            ++speed_adjustments;
            return;
        }
        record_message(kWaitForever);
        notify(kNcbSlotIncomplete, s.address, nullptr, 0);
    } else if (sticky || tar != s.address) {
        if (transaction_type == kTransWbuffVerify && (sticky & kStickyCompBit))
            record_message(kVerifyMismatch);
        else
            record_message(MemBFaultErr(tar));
        notify(kNcbSlotFailed, s.address, nullptr, 0);
    } else {
        if (s.destination)
            std::memcpy(s.destination, s.read_back, s.read_count * 4);
        notify(kNcbSlotDone, s.address, reinterpret_cast<unsigned char *>(s.read_back),
               s.type == kWrVerRead ? s.words : 0);
    }
    s.filled = false;
    s.words = 0;
    s.read_count = 0;
}

// Data deliveries come first, one per record, and fill the memory; the status delivery then judges
// the run as a whole and reports it.
void Mem_ap::apd_run(unsigned tag, int count, unsigned *data, unsigned char sticky, bool status)
{
    const std::uint16_t sequence = static_cast<std::uint16_t>(tag);
    if (!status) {
        for (unsigned i = 0; i < read_count_; ++i) {
            ReadRecord &r = reads_[i];
            // Picks the earliest issued record that has no data yet, so deliveries must arrive in
            // the order the records were sent.
            if (r.tag != sequence || !(r.flags & RD_ISSUED) || (r.flags & (RD_DONE | RD_COMPLETE)))
                continue;
            unsigned char *out = r.destination;
            if (!out) {
                r.owned = new (std::nothrow) unsigned char[r.bytes];
                r.flags |= RD_LDATA;
                out = r.owned;
            }
            if (out) {
                // Words and packed items can be copied as they arrive. Single items have to be
                // shifted down from their byte lanes: a halfword at 0x20000002 that arrives as
                // 0xBEEF0000 is stored as 0xBEEF.
                if (r.size == 4 || (r.flags & RD_PACKED)) {
                    std::memcpy(out, data, std::min<unsigned>(r.bytes, static_cast<unsigned>(count) * 4));
                } else {
                    for (unsigned k = 0; k < r.bytes / r.size && k < static_cast<unsigned>(count); ++k) {
                        const unsigned item = data[k] >> (((r.address + k * r.size) & 3) * 8);
                        std::memcpy(out + k * r.size, &item, r.size);
                    }
                }
            }
            r.flags |= RD_DONE;
            return;
        }
        return;
    }
    // The run's records share the sequence tag.
    unsigned first = read_count_, last = 0;
    for (unsigned i = 0; i < read_count_; ++i) {
        if (reads_[i].tag != sequence || !(reads_[i].flags & RD_ISSUED) || (reads_[i].flags & RD_COMPLETE))
            continue;
        // The loops below treat everything from first to last as this run, which holds because
        // MemReadRuns appends a run's records side by side.
        first = std::min(first, i);
        last = i;
    }
    if (first == read_count_)
        return;
    ReadRecord &head = reads_[first];
    const ReadRecord &tail = reads_[last];
    if (sticky & (kStickyWaitBit | kStickyWire)) {
        // Retries are counted on the first record for the run as a whole. Clearing both flags
        // makes send_reads fetch the data again, including records whose data had already arrived.
        if (retry_again(head.retries, transfer_retries)) {
            ++speed_adjustments;
            for (unsigned i = first; i <= last; ++i)
                reads_[i].flags &= static_cast<std::uint8_t>(~(RD_ISSUED | RD_DONE));
            return;
        }
        record_message(kWaitForever);
        notify(kNcbReadsIncomplete, head.address, nullptr, 0);
    } else if (sticky) {
        const unsigned fault = data ? data[0] : head.address; // TAR stays on the failing address
        record_message(MemBFaultErr(fault));
        notify(kNcbReadsFailed, fault, nullptr, 0);
    } else {
        const unsigned boundary = static_cast<unsigned>(increment_boundary);
        const unsigned end = tail.address + tail.bytes;
        // The same wrap rule as in apd_wbuff, applied to the last record, since TAR was set anew
        // for it.
        const unsigned expected = (end % boundary == 0) ? end - boundary : end;
        const unsigned tar = data ? data[0] : 0;
        if (tar != expected && tar != end) {
            record_message(kOverrunUnknown);
            notify(kNcbReadsFailed, head.address, nullptr, 0);
        } else {
            unsigned bytes = 0;
            for (unsigned i = first; i <= last; ++i)
                bytes += reads_[i].bytes;
            notify(kNcbReadsDone, head.address, head.destination ? head.destination : head.owned, bytes);
        }
    }
    for (unsigned i = first; i <= last; ++i) {
        reads_[i].flags |= RD_COMPLETE;
        // A buffer owned by the record ends here, so the notification callback has to copy what it
        // wants to keep.
        delete[] reads_[i].owned;
        reads_[i].owned = nullptr;
    }
}
