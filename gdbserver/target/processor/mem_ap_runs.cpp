// Runs of bytes, halfwords and words: unaligned heads and tails by
// read-modify-write of their word, whole words in repeat transfers that never
// cross the TAR auto-increment boundary; verification; the banked mailbox.
#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/processor/mem_ap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr const char *kNoMemAp = "Em(02). No MEM-AP is selected by core index.";
constexpr const char *kMisaligned = "Em(08). Invalidly aligned address or size for read/write.";
constexpr const char *kNoMemory = "Em(09). Unable to allocate memory for read.";
constexpr const char *kVerifyMismatch = "Em(13). Verify error: did not match expected.";

// The run code divides by the size and takes addresses modulo it, so callers run this test before
// any such arithmetic. A size of 0 stops here rather than at a division by zero.
bool valid_size(unsigned char size)
{
    return size == 1 || size == 2 || size == 4;
}

MEM_AP_ACC_SZ size_code(unsigned char size)
{
    return DpAp_types::ConvertByteCntToAccSz(size);
}

} // namespace

// Leaves the CSW at word size with no address increment, so a later access does not inherit the
// run's narrow or stepping setting. It returns null or the error text of that register write.
const char *Mem_ap::end_csw()
{
    return MSetCtrlRegister(kIncOff, kAccSzWord);
}

const char *Mem_ap::MemReadN(unsigned address, unsigned short count, unsigned char size, unsigned char *data, bool)
{
    return rw_n(false, address, count, size, data, true);
}

const char *Mem_ap::MemWriteN(unsigned address, unsigned short count, unsigned char size, unsigned char *data, bool,
                              bool increment)
{
    return rw_n(true, address, count, size, data, increment);
}

const char *Mem_ap::rw_n(bool write, unsigned address, unsigned count, unsigned char size, unsigned char *data,
                         bool increment)
{
    // Order matters inside the condition: the size test short-circuits, so a size of 0 never
    // reaches the modulo.
    if (!valid_size(size) || address % size != 0)
        return kMisaligned;
    if (!mem_ap_selected)
        return kNoMemAp;
    // Singles or an earlier run may still be pending on the same TAR and CSW. They are finished
    // first, and if one fails its text is returned before this run touches anything.
    if (transaction_type != kTransNone)
        if (const char *text = VerifyTransactionType(kTransNone))
            return text;
    const unsigned bytes = size * count;
    // An empty run succeeds even with a null data pointer, because this test stands ahead of the
    // null check.
    if (bytes == 0)
        return nullptr;
    if (!data)
        return kMisaligned;
    // The word-only path is not given the item size: narrow items at the edges are merged into
    // words read from the target.
    return access_mode == 2 ? rw_word_only(write, address, bytes, data, increment)
                            : rw_general(write, address, bytes, size, data, increment);
}

// The word at `address` (aligned) read as 4/size items; a read copies
// `length` bytes from `offset` out, a write merges them in and writes the
// items back.
const char *Mem_ap::rmw_word(bool write, unsigned address, unsigned offset, unsigned length, unsigned char size,
                             unsigned char *data)
{
    // Example: a write of 2 bytes to 0x1002 arrives as address 0x1000, offset 2, length 2. Bytes 0
    // and 1 go back with the values just read, so target code changing them between the read and
    // the write would lose its update.
    unsigned char word[4] = {};
    const unsigned short items = static_cast<unsigned short>(4 / size);
    // Word-only access goes through the single-word queue. The read starts at once because its
    // value is needed for the merge; the write is only queued, so MemCompleteReadWrite1 must
    // follow to send it and report its errors.
    if (access_mode == 2) {
        unsigned value = 0;
        if (const char *text = MemRead1Word(address, &value, true, nullptr))
            return text;
        std::memcpy(word, &value, 4);
        if (!write) {
            std::memcpy(data, word + offset, length);
            return nullptr;
        }
        std::memcpy(word + offset, data, length);
        std::memcpy(&value, word, 4);
        if (const char *text = MemWrite1Word(address, value))
            return text;
        return MemCompleteReadWrite1(nullptr);
    }
    // This calls back into rw_general, which in turn calls rmw_word for heads and tails. The
    // recursion stops after one level because the address is aligned and the length is exactly 4,
    // leaving neither head nor tail.
    if (const char *text = rw_general(false, address, 4, size, word, true))
        return text;
    if (!write) {
        std::memcpy(data, word + offset, length);
        return nullptr;
    }
    std::memcpy(word + offset, data, length);
    (void)items;
    return rw_general(true, address, 4, size, word, true);
}

const char *Mem_ap::rw_word_only(bool write, unsigned address, unsigned bytes, unsigned char *data, bool increment)
{
    unsigned done = 0;
    if (address & 3) {
        // The run may end inside its first word. For 2 bytes at 0x1001 the word has 3 bytes left,
        // but min gives a lead of 2 and nothing remains for the steps below.
        const unsigned lead = std::min(4 - (address & 3), bytes);
        if (const char *text = rmw_word(write, address & ~3u, address & 3, lead, 1, data))
            return MemDPAddrError(text, address);
        address += lead;
        done = lead;
    }
    const unsigned boundary = static_cast<unsigned>(increment_boundary);
    // Reads always step. A write without increment sends its whole words to one fixed address,
    // while the source data still advances.
    const bool step = !write || increment;
    // Set after the head, since merging the head may itself write the CSW. Once is enough for the
    // loop, which only moves TAR.
    if (bytes - done >= 4) {
        if (const char *text = MSetCtrlRegister(step ? kIncSingle : kIncOff, kAccSzWord))
            return MemDPAddrError(text, address);
    }
    while (bytes - done >= 4) {
        unsigned n = std::min((bytes - done) / 4, kWordOnlyRun);
        // Keeps the chunk within one auto-increment block. With a boundary of 1024 and address
        // 0x3F8, 8 bytes remain, so n is 2 and the next pass writes TAR again at 0x400.
        if (step)
            n = std::min(n, (boundary - address % boundary) / 4);
        if (const char *text = MWriteAddr(address))
            return MemDPAddrError(text, address);
        const char *text;
        if (write) {
            // The caller's bytes need not be aligned for unsigned access, so words pass through
            // run_words_. On a read they are copied out only after success: a failed chunk leaves
            // its part of data untouched, though earlier chunks are already filled in.
            std::memcpy(run_words_.get(), data + done, n * 4);
            text = interface->EmuWriteMultipleAPData(static_cast<int>(n), run_words_.get());
        } else {
            text = interface->EmuReadMultipleAPData(static_cast<int>(n), run_words_.get(), 0);
            if (!text)
                std::memcpy(data + done, run_words_.get(), n * 4);
        }
        if (text)
            return MemDPAddrError(text, address);
        if (step)
            address += n * 4;
        done += n * 4;
    }
    if (done < bytes) {
        if (const char *text = rmw_word(write, address, 0, bytes - done, 1, data + done))
            return MemDPAddrError(text, address);
    }
    if (write)
        if (const char *text = end_csw())
            return MemDPAddrError(text, address);
    return nullptr;
}

const char *Mem_ap::rw_general(bool write, unsigned address, unsigned bytes, unsigned char size, unsigned char *data,
                               bool increment)
{
    unsigned done = 0;
    if (address & 3) {
        const unsigned lead = std::min(4 - (address & 3), bytes);
        // The text is returned as it is, because a failed transfer inside the nested rw_general
        // has already been through MemDPAddrError.
        if (const char *text = rmw_word(write, address & ~3u, address & 3, lead, size, data))
            return text;
        address += lead;
        done = lead;
    }
    // The whole words between head and tail. For 11 bytes at 0x1002 the head takes 2, the middle
    // is 9 rounded down to 8, and the tail is 1.
    const unsigned middle = (bytes - done) & ~3u;
    if (middle) {
        // Narrow items travel either packed, several to a data word, or one per transfer on their
        // own byte lane. Word items need neither treatment.
        const bool packed = size != 4 && interface->packed_transfers;
        const bool lanes = size != 4 && !packed;
        // Packed transfers always increment; single items advance by their size.
        const bool step = packed || !write || increment;
        // Memory bytes covered by one transfer. A middle of 8 bytes in halfwords takes 2 transfers
        // when packed and 4 when each item goes alone.
        const unsigned advance = lanes ? size : 4;
        const MEM_AP_INC inc = packed ? kIncPacked : step ? kIncSingle : kIncOff;
        const unsigned boundary = static_cast<unsigned>(increment_boundary);
        unsigned transfers = middle / advance;
        unsigned offset = done;
        while (transfers > 0) {
            unsigned n = std::min(transfers, kGeneralRun);
            // The chunk stops at the auto-increment boundary. The lower limit of 1 keeps the loop
            // moving should the division give 0.
            if (step)
                n = std::min(n, std::max(1u, (boundary - address % boundary) / advance));
            const char *text = MSetCtrlRegister(inc, size_code(size));
            if (!text)
                text = MWriteAddr(address);
            unsigned *words = run_words_.get();
            if (!text && write) {
                if (lanes) {
                    for (unsigned i = 0; i < n; ++i) {
                        // The low two address bits choose the lane: byte 0xAB for 0x1002 is
                        // shifted left by 16 and sent as 0x00AB0000.
                        const unsigned lane = ((address + i * size) & 3) * 8;
                        unsigned item = 0;
                        std::memcpy(&item, data + offset + i * size, size);
                        words[i] = item << lane;
                    }
                } else {
                    std::memcpy(words, data + offset, n * 4);
                }
                text = interface->EmuWriteMultipleAPData(static_cast<int>(n), words);
            } else if (!text) {
                text = interface->EmuReadMultipleAPData(static_cast<int>(n), words, 0);
                if (!text) {
                    if (lanes) {
                        for (unsigned i = 0; i < n; ++i) {
                            // The reverse of the write: the item is shifted down to bit 0, and
                            // copying only size bytes drops whatever the other lanes held.
                            const unsigned item = words[i] >> (((address + i * size) & 3) * 8);
                            std::memcpy(data + offset + i * size, &item, size);
                        }
                    } else {
                        std::memcpy(data + offset, words, n * 4);
                    }
                }
            }
            if (text)
                return MemDPAddrError(text, address);
            if (step)
                address += n * advance;
            offset += n * advance;
            transfers -= n;
        }
        done += middle;
    }
    if (done < bytes)
        if (const char *text = rmw_word(write, address, 0, bytes - done, size, data + done))
            return text;
    // Failing to restore the CSW fails the whole run, even though its data has been transferred.
    return end_csw();
}

const char *Mem_ap::MemVerifyN(unsigned address, unsigned short count, unsigned char size, unsigned char *expected,
                               bool)
{
    // Checked here as well as in MemReadN because the size determines the buffer length. The
    // expected pointer is not checked and must cover count * size bytes.
    if (!valid_size(size))
        return kMisaligned;
    const unsigned bytes = unsigned{count} * size;
    std::unique_ptr<unsigned char[]> actual(new (std::nothrow) unsigned char[bytes ? bytes : 1]);
    if (!actual)
        return kNoMemory;
    // The callback is set aside so that nothing during the read can call it. It is put back before
    // the read's result is examined, so both exits leave it in place.
    const NotifyCallback callback = notify_callback;
    notify_callback = nullptr;
    const char *text = MemReadN(address, count, size, actual.get());
    notify_callback = callback;
    if (text)
        return text;
    for (unsigned i = 0; i < count; ++i) {
        if (std::memcmp(actual.get() + i * size, expected + i * size, size) == 0)
            continue;
        // A caller without a callback learns of the mismatch from the text.
        if (!notify_callback)
            return kVerifyMismatch;
        // Only the first differing item is reported, by its own address: item 3 of a halfword run
        // at 0x2000 gives 0x2006. The function then returns null, so a caller with a callback
        // learns of the mismatch from the callback alone.
        notify_callback(notify_context, kNcbVerifyMismatch, address + i * size, actual.get() + i * size, size);
        break;
    }
    return nullptr;
}

const char *Mem_ap::MemBankedRead(unsigned address, unsigned short count, unsigned *sent, unsigned *received, bool now)
{
    if (!mem_ap_selected)
        return kNoMemAp;
    const char *text = MSetCtrlRegister(kIncOff, kAccSzWord);
    if (!text)
        text = MWriteAddr(address);
    // The bank is switched last, since CSW and TAR belong to bank 0 and the data registers used
    // below to bank 1.
    if (!text)
        text = MSelectBank(1);
    for (unsigned i = 0; !text && i < count; ++i) {
        text = interface->EmuWriteDPorAP(kPortAp, kApBd1, sent[i], 0);
        // Only the final read may start the queue. Without now, the received words are not ready
        // on return and the array must stay alive until a later start.
        const bool last = i + 1 == count;
        if (!text)
            text = interface->EmuReadDPorAP(kPortAp, kApBd2, &received[i], nullptr, last && now, 0);
    }
    return text;
}

const char *Mem_ap::MemBankedWrite(unsigned address, unsigned short count, unsigned *first, unsigned *second, bool send)
{
    if (!mem_ap_selected)
        return kNoMemAp;
    const char *text = MSetCtrlRegister(kIncOff, kAccSzWord);
    if (!text)
        text = MWriteAddr(address);
    if (!text)
        text = MSelectBank(1);
    for (unsigned i = 0; !text && i < count; ++i) {
        // Within each pair the BD2 word goes out before the BD1 word, so a target that reacts to
        // the BD1 word finds its partner already written.
        text = interface->EmuWriteDPorAP(kPortAp, kApBd2, second[i], 0);
        if (!text)
            text = interface->EmuWriteDPorAP(kPortAp, kApBd1, first[i], 0);
    }
    if (!text && send)
        text = interface->EmuSendNow(true);
    return text;
}

// Turns a failed transfer into a fault text. TAR is preferred to the passed address, which may be
// just the start of a chunk. The original text is printed only when TAR cannot be read, and
// otherwise gives way to the one from MemBFaultErr.
const char *Mem_ap::MemDPAddrError(const char *text, unsigned address)
{
    // A banked access may have left bank 1 selected, and TAR is not visible there.
    unsigned tar = 0;
    (void)MSelectBank(0);
    const char *tar_text = MReadAddr(&tar);
    if (!tar_text)
        return MemBFaultErr(tar);
    WrapperFprintf(stderr, "Nc: After error %s -\nNc: Failed to read address register in DAP - %s\n", text, tar_text);
    return MemDPFaultErr(address);
}
