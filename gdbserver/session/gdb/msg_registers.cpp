// Register packets: g and G (r0-r15, xPSR), p and P (one register by the
// target description's number), with the first PC write after a download.
#include "gdbserver/session/gdb/gdb_error_texts.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <cstring>

namespace {

// Both handlers first try the saved context of a selected RTOS task and otherwise go to the core
// through chipSupp. Core writes are preceded by a read, so that unchanged registers are left
// alone. Replies are built with MsgFormatMsgPart but not sent from here, and an error is recorded
// while the handler returns true. A P packet for the PC can also complete a download through the
// load state, which happens before the ordinary register access.
constexpr const char *NOT_PRESENT = "Et:99: Register not present in this MCU's architectural configuration.\n";
constexpr const char *THREAD_DIED = "Nf: registers requested after thread died";
constexpr unsigned NO_NUMBER = 0xFFFFFFFFu;
constexpr unsigned PC = 15, XPSR = 16;
constexpr unsigned GDB_CYCLES = 24, GDB_XPSR = 25;
constexpr unsigned FIRST_FP = 50, LAST_DOUBLE = 81, REGISTER_LIMIT = 88;
constexpr int MEMORY_MAPPED = 5;
constexpr uint32_t DWT_CYCCNT = 0xE0001004;
// G: r0-r15, then 96 bytes of floating-point registers and their status, then xPSR.
constexpr unsigned G_XPSR_OFFSET = 164;

// Where a target-description register lives: its group, first number and size.
struct RegisterPlace {
    // In group 0 first is a register number; in the MEMORY_MAPPED group it is an address.
    int group = 0;
    unsigned first = 0;
    unsigned bytes = 4;
};

// Returns false, with *place untouched, for a number outside the range or a floating-point
// register on a chip without an FPU. Number 25 becomes register 16 of group 0, numbers 50 to 81
// take 8 bytes, and 82 to 87 take 4.
bool placeOf(unsigned number, bool fpu, RegisterPlace *place)
{
    if (number == NO_NUMBER || number >= REGISTER_LIMIT || (number >= FIRST_FP && !fpu))
        return false;
    if (number == GDB_CYCLES) {
        *place = {MEMORY_MAPPED, DWT_CYCCNT, 4};
    } else if (number == GDB_XPSR) {
        *place = {0, XPSR, 4};
    } else {
        *place = {0, number, number >= FIRST_FP && number <= LAST_DOUBLE ? 8u : 4u};
    }
    return true;
}

uint32_t littleEndianWord(const char *bytes)
{
    uint32_t v = 0;
    // memcpy allows the bytes to sit at any alignment in the packet. The result is the register's
    // value on a little-endian host.
    std::memcpy(&v, bytes, 4);
    return v;
}

} // namespace

bool Gdb_sp_rem::MsgCoreRegs_gG(char letter, unsigned, uint64_t, unsigned count, void *data)
{
    // The zeros matter for 'g': they are what GDB receives when the core is not read.
    uint32_t values[XPSR + 1] = {};
    if (letter == 'g') {
        // A selected RTOS task other than the running one answers from its saved frame.
        if (threadRegistersRead(values))
            return MsgFormatMsgPart(CP_HEXBYTES, PC * 4 + 4, reinterpret_cast<const char *>(values));
        if (execution.targetKilled)
            return MsgFormatMsgPart(CP_ERROR, 0, THREAD_DIED), true;
        // A running core whose registers mean nothing yet is not read, and the answer is 64 zero
        // bytes, not an error.
        if (registersMeaningful() || chipSupp->isHalted()) {
            if (const char *text = chipSupp->readRegisters(0, 0, XPSR, values))
                return MsgFormatMsgPart(CP_ERROR, 0, text), true;
        }
        logAt(logging.commands, "Lg: Note PC=0x%08X\n", values[PC]);
        // xPSR is read along with the others but left out: PC * 4 + 4 is 64 bytes, r0 to r15.
        return MsgFormatMsgPart(CP_HEXBYTES, PC * 4 + 4, reinterpret_cast<const char *>(values));
    }
    const char *bytes = static_cast<const char *>(data);
    uint32_t tcb = 0;
    // A task's frame is written in one go with all 17 values, so the packet must reach the end of
    // xPSR at 164 + 4 = 168 bytes. Shorter ones go to the core.
    if (bytes && count >= G_XPSR_OFFSET + 4 && threadSelectedForRegisters(&tcb)) {
        std::memcpy(values, bytes, (PC + 1) * 4);
        std::memcpy(&values[XPSR], bytes + G_XPSR_OFFSET, 4);
        if (rtosInUse()->GetRegisterContext(tcb, 1, 0, XPSR, values) == nullptr)
            return MsgFormatMsgPart(CP_OK, 0, nullptr);
    }
    if (const char *text = chipSupp->readRegisters(0, 0, XPSR, values))
        return MsgFormatMsgPart(CP_ERROR, 0, text), true;
    // Only what GDB sent is written, and of that only what changed.
    const unsigned sent = count / 4 < PC + 1 ? count / 4 : PC + 1;
    for (unsigned i = 0; i < sent; ++i) {
        const uint32_t v = littleEndianWord(bytes + i * 4);
        if (v == values[i])
            continue;
        // A failure ends the loop at once, with the lower registers already written.
        if (const char *text = chipSupp->writeRegisters(0, i, i, &v))
            return MsgFormatMsgPart(CP_ERROR, 0, text), true;
    }
    if (count >= G_XPSR_OFFSET + 4) {
        const uint32_t v = littleEndianWord(bytes + G_XPSR_OFFSET);
        if (v != values[XPSR]) {
            if (const char *text = chipSupp->writeRegisters(0, XPSR, XPSR, &v))
                return MsgFormatMsgPart(CP_ERROR, 0, text), true;
        }
    }
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

bool Gdb_sp_rem::MsgReg_pP(char letter, unsigned addr, uint64_t, unsigned count, void *data)
{
    RegisterPlace place;
    if (!placeOf(addr, chipSupp->fpuPresent(), &place))
        return MsgFormatMsgPart(CP_ERROR, 0, NOT_PRESENT), true;
    uint32_t next[2] = {};
    if (letter == 'P') {
        // Too little data is refused before the load state or a register is touched; surplus bytes
        // are ignored.
        if (!data || count < place.bytes)
            return MsgFormatMsgPart(CP_ERROR, 0, gdb_errors::LENGTH_MISMATCH), true;
        std::memcpy(next, data, place.bytes);
    }

    if (letter == 'P' && place.group == 0 && place.first == PC && load.firstPcWrite) {
        // Cleared before the work starts, so a later PC write takes the ordinary path even if
        // starting the image fails.
        load.firstPcWrite = false;
        // 0xFFFFFFFF stands for no address written through X. Any other value turns kind 0 into
        // kind 2.
        if (load.kind == 0 && load.xLowestWritten != 0xFFFFFFFFu) {
            load.kind = 2;
            load.lowestWritten = load.xLowestWritten;
        }
        if (load.kind == 2) {
            // The PC GDB sets after loading through X is the image's entry.
            load.entryPoint = next[0];
            // On success control runs on, and the PC itself is still written by the code below.
            if (const char *text = chipSupp->startLoadedImage(false, true, load.lowestWritten))
                return MsgFormatMsgPart(CP_ERROR, 0, text), true;
        } else if (load.kind == 1) {
            // In all three cases the PC is left as it is and GDB hears OK. Bit 0 is masked for the
            // comparison because it can mark Thumb code: 0x08000101 matches an entry point of
            // 0x08000100.
            if (next[0] == 0)
                logAt(logging.parse, "Nt: Suppressing invalid setting of PC to 0 after load\n");
            else if ((next[0] & ~1u) == load.entryPoint)
                logAt(logging.parse, "Nt: Suppressing redundant PC (%X) setting after load\n", next[0]);
            else
                logAt(logging.parse, "Wt: GDB trying to set entry point of 0x%04X, but correct entry is 0x%04X\n",
                      next[0], load.entryPoint);
            return MsgFormatMsgPart(CP_OK, 0, nullptr);
        }
    }

    // A task's saved frame holds r0-r15 and xPSR; other registers are the core's.
    if (place.group == 0 && place.first <= XPSR) {
        // The result alone cannot tell whether the task took the request, so answered reports that
        // separately. If it stays false, the core is used.
        bool answered = false;
        const bool threadResult = threadRegisterAccess(letter, place.first, data, count, &answered);
        if (answered)
            return threadResult;
    }

    uint32_t current[2] = {};
    const unsigned last = place.group == 0 ? place.first + place.bytes / 4 - 1 : place.first;
    if (const char *text = chipSupp->readRegisters(place.group, place.first, last, current))
        return MsgFormatMsgPart(CP_ERROR, 0, text), true;
    if (letter == 'p')
        return MsgFormatMsgPart(CP_HEXBYTES, place.bytes, reinterpret_cast<const char *>(current));
    // In attach mode a changed value is not written either, yet the answer is OK.
    if (std::memcmp(current, next, place.bytes) == 0 || chipSupp->attachMode())
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    if (const char *text = chipSupp->writeRegisters(place.group, place.first, last, next))
        return MsgFormatMsgPart(CP_ERROR, 0, text), true;
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}
