// Handlers that reach the target through the processor seam: registers,
// memory, stop status, the feature list and the target description.
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <cstring>
#include <vector>

namespace {

// The M-profile core registers GDB is told about, in 'g' order: r0-r12, sp,
// lr, pc, then xpsr.
constexpr unsigned kCoreRegisters = 17;

// GDB numbers registers in the order listed here, so this order must match the 'g' reply and the
// numbers in 'p' and 'P': pc is 15 and xpsr is 16. A register added here needs kCoreRegisters
// raised as well.
constexpr const char *kTargetXml = "<?xml version=\"1.0\"?>\n"
                                   "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
                                   "<target version=\"1.0\">\n"
                                   "  <architecture>arm</architecture>\n"
                                   "  <feature name=\"org.gnu.gdb.arm.m-profile\">\n"
                                   "    <reg name=\"r0\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r1\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r2\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r3\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r4\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r5\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r6\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r7\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r8\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r9\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r10\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r11\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"r12\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
                                   "    <reg name=\"lr\" bitsize=\"32\"/>\n"
                                   "    <reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>\n"
                                   "    <reg name=\"xpsr\" bitsize=\"32\"/>\n"
                                   "  </feature>\n"
                                   "</target>\n";

} // namespace

// 'g' reads from the selected task's saved frame if there is one, else from the core. 'G' writes
// to a saved frame only; without a selected task it is answered as not served.
bool Gdb_sp_rem::MsgCoreRegs_gG(char letter, unsigned, uint64_t, unsigned count, void *data)
{
    if (!chipSupp)
        return MsgNotServed();
    if (letter == 'G') {
        // A selected RTOS task keeps its registers in its saved frame:
        // r0-r15 first, xPSR after the floating-point block.
        constexpr unsigned XPSR_OFFSET = 164;
        uint32_t tcb = 0;
        // At least 168 bytes are needed, as xPSR fills bytes 164 to 167. The length is tested
        // first, so a short packet never reaches the copies below.
        if (data && count >= XPSR_OFFSET + 4 && threadSelectedForRegisters(&tcb)) {
            uint32_t values[kCoreRegisters] = {};
            // Bytes 0 to 63 become values 0 to 15 and bytes 164 to 167 become value 16; the
            // floating-point bytes between them are not stored.
            std::memcpy(values, data, 16 * 4);
            std::memcpy(&values[16], static_cast<const char *>(data) + XPSR_OFFSET, 4);
            if (rtosInUse()->GetRegisterContext(tcb, 1, 0, 16, values) == nullptr)
                return MsgFormatMsgPart(CP_OK, 0, nullptr);
        }
        return MsgNotServed();
    }
    // A selected RTOS task answers from its saved frame, as many registers
    // as the core's reply holds: GDB takes the first reply's length as fixed.
    if (uint32_t thread[kCoreRegisters] = {}; threadRegistersRead(thread))
        return MsgFormatMsgPart(CP_HEXBYTES, sizeof thread, reinterpret_cast<const char *>(thread));
    // 17 registers of 4 bytes make 68 bytes, or 136 hex digits, sent in the order they lie in
    // memory.
    uint32_t values[kCoreRegisters] = {};
    if (const char *text = chipSupp->readCoreRegisters(0, kCoreRegisters, values))
        return MsgFormatMsgPart(CP_ERROR, 0, text), false;
    return MsgFormatMsgPart(CP_HEXBYTES, sizeof values, reinterpret_cast<const char *>(values));
}

// Access to a single register. A selected task's frame gets the first chance, and the core is used
// only if that did not answer.
bool Gdb_sp_rem::MsgReg_pP(char letter, unsigned addr, uint64_t value, unsigned count, void *data)
{
    if (!chipSupp || addr >= kCoreRegisters)
        return MsgFormatMsgPart(CP_ERROR, 0, "Et:99: register not available"), false;
    // Kept apart from the result, since a thread access can fail and still have answered; going on
    // to the core would then add a second reply.
    bool answered = false;
    const bool threadResult = threadRegisterAccess(letter, addr, data, count, &answered);
    if (answered)
        return threadResult;
    if (letter == 'p') {
        uint32_t v = 0;
        if (const char *text = chipSupp->readCoreRegisters(addr, 1, &v))
            return MsgFormatMsgPart(CP_ERROR, 0, text), false;
        return MsgFormatMsgPart(CP_HEXBYTES, 4, reinterpret_cast<const char *>(&v));
    }
    uint32_t v = 0;
    (void)value;
    // The new value comes from the decoded data bytes, not from the numeric argument. Four bytes
    // are required and anything after them is ignored.
    if (!data || count < 4)
        return MsgFormatMsgPart(CP_ERROR, 0, "Et:99: register value too short"), false;
    std::memcpy(&v, data, 4);
    if (const char *text = chipSupp->writeCoreRegister(addr, v))
        return MsgFormatMsgPart(CP_ERROR, 0, text), false;
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

bool Gdb_sp_rem::MsgMem_mM(char letter, unsigned addr, uint64_t value, unsigned count, void *data)
{
    // Tested before chipSupp, because a redirected transfer does not need the target.
    if (fileioPending && gdbFileio)
        return MsgFileioRedirect(letter, addr, value, count, data);
    if (!chipSupp)
        return MsgNotServed();
    const unsigned length = static_cast<unsigned>(value);
    if (letter == 'm') {
        // Each byte takes two hex digits in the reply, so half the buffer size is the most that
        // can be asked for.
        if (length > MAX_GDB_RBUFF / 2)
            return MsgFormatMsgPart(CP_ERROR, 0, "Et:97: read too long"), false;
        // At least one byte is allocated, so data() points to real storage even for a read of
        // length 0.
        std::vector<unsigned char> bytes(length ? length : 1);
        // Whole aligned words go as words; anything else byte by byte.
        const bool words = (addr % 4 == 0) && (length % 4 == 0);
        // Eight bytes at 0x20000004 are read as 2 words; eight bytes at 0x20000002 are read as 8
        // single bytes.
        const char *text = chipSupp->readMemory(addr, words ? length / 4 : length, words ? 4 : 1, bytes.data());
        if (text)
            return MsgFormatMsgPart(CP_ERROR, 0, text), false;
        return MsgFormatMsgPart(CP_HEXBYTES, length, reinterpret_cast<const char *>(bytes.data()));
    }
    // Checked before the write, since writeMemory is told the length from the packet and would
    // otherwise read past the decoded data.
    if (!data || count != length)
        return MsgFormatMsgPart(CP_ERROR, 0, "Et:97: length and data differ"), false;
    const bool words = (addr % 4 == 0) && (length % 4 == 0);
    if (const char *text = chipSupp->writeMemory(addr, words ? length / 4 : length, words ? 4 : 1, data))
        return MsgFormatMsgPart(CP_ERROR, 0, text), false;
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

bool Gdb_sp_rem::MsgExec_(char, unsigned, uint64_t, unsigned, void *)
{
    if (!chipSupp)
        return MsgNotServed();
    // 05 is SIGTRAP in GDB's remote protocol. The + 1 drops the first character of the StopSignal
    // text before it joins the reply.
    return MsgFormatMsgPart(CP_TEXT, 0, StopSignal('S', "05") + 1);
}

bool Gdb_sp_rem::MsgSupported_q(char, unsigned, uint64_t, unsigned, void *)
{
    // The longest text is 79 characters with an eight-digit PacketSize; check this size again when
    // a feature is added.
    char text[96];
    // The memory map (and with it flash downloads) once flash can be written.
    std::snprintf(text, sizeof text, "PacketSize=%X;qXfer:features:read+;vContSupported+%s", MAX_GDB_RBUFF,
                  flashTarget != nullptr ? ";qXfer:memory-map:read+" : "");
    return MsgFormatMsgPart(CP_TEXT, 0, text);
}

// Sends the slice of the XML at offset addr, value bytes long. If the text had 1000 bytes, a read
// of 600 at 0 would answer 'm', and one of 600 at 400 would answer 'l' as the last piece.
bool Gdb_sp_rem::MsgTarget_q(char, unsigned addr, uint64_t value, unsigned, void *)
{
    const unsigned size = static_cast<unsigned>(std::strlen(kTargetXml));
    const unsigned offset = addr;
    // Also catches a packet without an offset, as addr then holds the parser's default of
    // 0xFFFFFFFF.
    if (offset >= size)
        return MsgFormatMsgPart(CP_TEXT, 0, "l");
    unsigned length = static_cast<unsigned>(value);
    const bool last = offset + length >= size;
    if (last)
        length = size - offset;
    return MsgFormatMsgPart(CP_TEXT, 0, last ? "l" : "m") && MsgFormatMsgPart(CP_BINARY, length, kTargetXml + offset);
}

bool Gdb_sp_rem::MsgKillConn_k(char letter, unsigned, uint64_t, unsigned, void *)
{
    // Detach and kill end the session; the close-down leaves the core as chosen.
    targetKilled = true;
    // GDB waits for no answer to a kill, so no text is added; the other letters get OK.
    if (letter == 'k')
        return true;
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}
