// Thread packets: selecting and testing threads, the thread list, the
// current thread, a thread's extra text and name, and the RTOS seam.
#include "gdbserver/session/gdb/gdb_error_texts.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The 32-bit form of -1, which the remote protocol uses for "all threads".
constexpr uint32_t ALL_THREADS = 0xFFFFFFFFu;
// GDB gets the thread list in pieces of at most this many characters.
constexpr size_t THREAD_LIST_PIECE = 512;
// The whole list is built once per qfThreadInfo into this much room.
constexpr unsigned THREAD_LIST_ROOM = 0x4000;

constexpr const char *UNKNOWN_THREAD = "Et:39: Unknown thread ID selected\n";
constexpr const char *NOT_CURRENT_THREAD = "Et:40: Thread ID is not current\n";
constexpr const char *BAD_QP_LENGTH = "Et:94: Bad packet length in qP packet from GDB.\n";

// Thread ids are 64 bits wide, with the process in the high word and the thread in the low word:
// 0x0000000100000002 is process 1, thread 2.
uint32_t low(uint64_t id)
{
    return static_cast<uint32_t>(id);
}

uint32_t high(uint64_t id)
{
    return static_cast<uint32_t>(id >> 32);
}

// The RTOS objects take id words as signed numbers. The bits stay the same, so 0xFFFFFFFF is
// passed as -1.
int32_t word(uint32_t w)
{
    return static_cast<int32_t>(w);
}

// Each kind accepted here needs a case in threadLists. Without one its scheduler could count as
// live while the thread list sent to GDB stays empty.
bool reportedKind(int kind)
{
    return kind == RTOS_FREERTOS || kind == RTOS_THREADX || kind == RTOS_ZEPHYR || kind == RTOS_KVR;
}

// The lists whose tasks make up the thread list, by RTOS kind.
std::vector<int> threadLists(int kind)
{
    switch (kind) {
    case RTOS_FREERTOS:
        // The order is that of the queries, so list 2 is asked last.
        return {1, 3, 4, 5, 7, 2};
    case RTOS_THREADX:
    case RTOS_KVR:
        return {3};
    case RTOS_ZEPHYR:
        return {2};
    default:
        return {};
    }
}

} // namespace

// Finds the object whose import list has the kind chosen by the symbol lookup. The pointer stays
// owned by rtos.objects, and null means no object matches.
IRTOS *Gdb_sp_rem::rtosInUse() const
{
    for (const auto &object : rtos.objects)
        if (object && object->GetSymbolsImportList() && object->GetSymbolsImportList()->kind == rtos.kind)
            return object.get();
    return nullptr;
}

// The gate for RTOS calls. A true result guarantees that rtosInUse() is not null and that chipSupp
// is set, which is why callers use rtosInUse() without testing it again.
bool Gdb_sp_rem::rtosReported()
{
    // Before the image has been started from its known entry point the RTOS
    // data in memory may be stale or not yet set up: one thread, id 1.
    if (!reportedKind(rtos.kind) || !rtosInUse() || !chipSupp)
        return false;
    return registersMeaningful();
}

// Stricter than rtosReported(): the tasks count only once the scheduler runs. The left side must
// come first because it protects the pointer on the right.
bool Gdb_sp_rem::rtosLive()
{
    return rtosReported() && rtosInUse()->IsSchedulerActive();
}

void Gdb_sp_rem::rtosDropScheduler()
{
    if (rtosReported())
        (void)rtosInUse()->DisableScheduler();
}

// Goes straight to chipSupp and does not pass through GdbPageCache.
const char *Gdb_sp_rem::rtosRead(uint32_t address, unsigned items, unsigned itemSize, void *destination)
{
    if (!chipSupp)
        return gdb_errors::UNKNOWN_TARGET_ERROR;
    return chipSupp->readMemory(address, items, itemSize, destination);
}

const char *Gdb_sp_rem::rtosWrite(uint32_t address, unsigned items, unsigned itemSize, const void *source)
{
    if (!chipSupp)
        return gdb_errors::UNKNOWN_TARGET_ERROR;
    return chipSupp->writeMemory(address, items, itemSize, source);
}

bool Gdb_sp_rem::rtosCoreHalted()
{
    return chipSupp && chipSupp->isHalted();
}

uint32_t Gdb_sp_rem::rtosCpuPart()
{
    return chipSupp ? chipSupp->cpuPartNumber() : 0;
}

// Null comes back both when there is no target and when closing the drivers gives no error.
const char *Gdb_sp_rem::rtosUnloadFlashDrivers()
{
    return chipSupp ? chipSupp->closeAllFlashDrivers() : nullptr;
}

bool Gdb_sp_rem::MsgSetThread_H(char, unsigned, uint64_t value, unsigned count, void *)
{
    // For this packet the count argument carries the operation letter and not a length.
    const char op = static_cast<char>(count);
    // Without a usable RTOS there is one thread, so whatever id was sent is acknowledged and
    // thread 1 is selected.
    if (!rtosReported()) {
        threads.current = 1;
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    }
    // Id 0 leaves the earlier selection in place. A nonzero id is refused for 'c' and stored for
    // other letters. The comma expression sends the error text and then returns false whatever the
    // send returned.
    if (value != 0) {
        if (op == 'c')
            return MsgFormatMsgPart(CP_ERROR, 0, NOT_CURRENT_THREAD), false;
        threads.current = value;
    }
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

bool Gdb_sp_rem::MsgThread_T(char, unsigned, uint64_t value, unsigned, void *)
{
    // With a live scheduler a thread exists when FindTCB gives no error and both the control block
    // and the list number are nonzero.
    if (rtosLive()) {
        uint32_t tcb = 0;
        int list = 0;
        if (rtosInUse()->FindTCB(&tcb, &list, word(high(value)), word(low(value))) == nullptr && tcb != 0 && list != 0)
            return MsgFormatMsgPart(CP_OK, 0, nullptr);
        // Process 1, thread 1 is accepted even if no task has that id. GDB is told of thread 1
        // while the scheduler is not yet live.
        if (high(value) == 1 && low(value) == 1)
            return MsgFormatMsgPart(CP_OK, 0, nullptr);
        return MsgFormatMsgPart(CP_ERROR, 0, UNKNOWN_THREAD), false;
    }
    // Without live tasks each word may be 0, 1 or all ones. Process 1, thread 1 passes, while a
    // thread word of 2 is refused.
    auto plain = [](uint32_t w) { return w == 0 || w == 1 || w == ALL_THREADS; };
    if (plain(high(value)) && plain(low(value)))
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    return MsgFormatMsgPart(CP_ERROR, 0, UNKNOWN_THREAD), false;
}

// Sends the next part of threads.list and moves listSent past it. The list must have been filled
// by an earlier 'f' request, since this method only reads it.
bool Gdb_sp_rem::sendThreadListPiece()
{
    if (threads.listSent >= threads.list.size())
        return MsgFormatMsgPart(CP_TEXT, 0, "l");
    size_t length = threads.list.size() - threads.listSent;
    // The search includes the character just after a full piece, so 512 characters of whole ids
    // can go out uncut. With the last comma at 510, the piece has 510 characters and the next
    // starts at 511.
    if (length > THREAD_LIST_PIECE) {
        // Cut after a whole id: at the last separator inside the piece.
        const size_t comma = threads.list.rfind(',', threads.listSent + THREAD_LIST_PIECE);
        length = comma != std::string::npos && comma > threads.listSent ? comma - threads.listSent : THREAD_LIST_PIECE;
    }
    const std::string piece = "m" + threads.list.substr(threads.listSent, length);
    // After the final piece this lies one past the end of the list, which the >= test at the top
    // takes as finished.
    threads.listSent += length + 1; // the separator after the piece
    return MsgFormatMsgPart(CP_TEXT, 0, piece.c_str());
}

bool Gdb_sp_rem::MsgThreadInfo_fs(char letter, unsigned, uint64_t, unsigned, void *)
{
    if (execution.targetKilled)
        return MsgFormatMsgPart(CP_TEXT, 0, "l");
    // Together the two replies give GDB a list of exactly one thread: "m1" for the first request,
    // "l" for the next.
    if (!rtosLive())
        return MsgFormatMsgPart(CP_TEXT, 0, letter == 'f' ? "m1" : "l");
    // Follow-up requests read the stored text, so the pieces stay consistent with each other even
    // if tasks change meanwhile.
    if (letter != 'f')
        return sendThreadListPiece();
    std::vector<char> text(THREAD_LIST_ROOM, '\0');
    IRTOS *inUse = rtosInUse();
    // Every list gets the same buffer. An error in one of them ends the request before
    // threads.list is replaced.
    for (const int list : threadLists(rtos.kind))
        if (inUse->FindThreadIDs(list, text.data(), THREAD_LIST_ROOM) != nullptr)
            return true; // the empty reply
    threads.list.assign(text.data());
    // A trailing comma would make the last piece end in an empty id.
    if (!threads.list.empty() && threads.list.back() == ',')
        threads.list.pop_back();
    threads.listSent = 0;
    return sendThreadListPiece();
}

bool Gdb_sp_rem::MsgCurrentThread_C(char, unsigned, uint64_t, unsigned, void *)
{
    if (!rtosLive())
        return MsgFormatMsgPart(CP_TEXT, 0, "QC1");
    uint64_t id = 0;
    if (rtosInUse()->FindCurrentThread(nullptr, &id) == nullptr && id != 0) {
        char text[16];
        // Only the thread word is sent, in hex: 0x20001234 becomes "QC20001234". That is ten
        // characters and a NUL, so 16 bytes are enough.
        std::snprintf(text, sizeof text, "QC%X", low(id));
        return MsgFormatMsgPart(CP_TEXT, 0, text);
    }
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

// Tries the RTOS's own description first, then a general state text. If no RTOS is live and the id
// is not thread 1, the text stays empty.
bool Gdb_sp_rem::MsgThreadExtraInfo_E(char, unsigned, uint64_t value, unsigned, void *)
{
    char text[RTOS_TASK_TEXT_SIZE] = {};
    bool described = false;
    const bool live = rtosLive();
    if (live)
        described = rtosInUse()->GetTaskDescription(word(high(value)), word(low(value)), text) == nullptr;
    if (!described && (live || low(value) == 1)) {
        // Before the target has run, its state says nothing about the thread, so "Runnable" is
        // sent, unless the session attached to the target. After that a halted core gives a single
        // space and a moving one "Running".
        const bool meaningful = execution.hasRunSinceConnect || (chipSupp && chipSupp->attachMode());
        std::snprintf(text, sizeof text, "%s", !meaningful ? "Runnable" : rtosCoreHalted() ? " " : "Running");
    }
    return MsgFormatMsgPart(CP_HEXBYTES, static_cast<unsigned>(std::strlen(text)), text);
}

bool Gdb_sp_rem::MsgThreadName_P(char, unsigned, uint64_t, unsigned count, void *data)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    // The packet is a 4-byte mode followed by an 8-byte thread id, which makes exactly 12 bytes.
    if (!bytes || count != 12)
        return MsgFormatMsgPart(CP_ERROR, 0, BAD_QP_LENGTH), false;
    uint32_t mode = 0;
    for (int i = 0; i < 4; ++i)
        mode = (mode << 8) | bytes[i];
    uint32_t thread = 0;
    for (int i = 8; i < 12; ++i) // the high (process) word counts as 0
        thread = (thread << 8) | bytes[i];
    // Of the requested items only the thread name, bit 8, is answered. The reply carries the
    // reduced mask, so GDB sees that the other items were left out.
    const uint32_t reduced = mode & 8;

    char name[RTOS_TASK_TEXT_SIZE] = {};
    if (reduced) {
        if (rtosReported()) {
            // An error and an empty name are handled alike, so a known RTOS thread still gets a
            // name to show.
            if (rtosInUse()->GetTaskName(0, word(thread), name) != nullptr || name[0] == '\0')
                std::snprintf(name, sizeof name, "solo");
        } else if (thread == 1) {
            std::snprintf(name, sizeof name, "solo");
        } else {
            return MsgFormatMsgPart(CP_ERROR, 0, UNKNOWN_THREAD), false;
        }
    }
    // Room for the mask, the 8-byte thread id, the item's tag, its length byte and the longest
    // name.
    unsigned char reply[4 + 8 + 4 + 1 + RTOS_TASK_TEXT_SIZE] = {};
    unsigned n = 0;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            reply[n++] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(reduced);
    put32(thread);
    put32(0);
    if (reduced) {
        put32(reduced);
        // The length travels in a single byte, so a name is cut at 255 characters.
        const size_t length = std::strlen(name) < 255 ? std::strlen(name) : 255;
        reply[n++] = static_cast<unsigned char>(length);
        for (size_t i = 0; i < length; ++i) // the name goes without its NUL
            reply[n++] = static_cast<unsigned char>(name[i]);
    }
    return MsgFormatMsgPart(CP_HEXBYTES, n, reinterpret_cast<const char *>(reply));
}

// The thread GDB selected for register access, when it is an RTOS task other
// than the running one: its control block.
bool Gdb_sp_rem::threadSelectedForRegisters(uint32_t *controlBlock, const char **missing)
{
    // False means "use the core's registers". That covers no specific selection, no live RTOS, the
    // running thread and a failed lookup.
    const uint64_t id = threads.current;
    if (id == 0 || id == ~uint64_t{0} || low(id) == ALL_THREADS || !rtosLive())
        return false;
    IRTOS *inUse = rtosInUse();
    uint64_t running = 0;
    // The running thread's registers are in the core, and what its stack holds is from an earlier
    // switch. Only the thread words are compared.
    if (inUse->FindCurrentThread(nullptr, &running) == nullptr && low(running) == low(id))
        return false;
    *controlBlock = 0;
    const char *error = inUse->FindTCB(controlBlock, nullptr, word(high(id)), word(low(id)));
    if (error == nullptr && *controlBlock != 0)
        return true;
    // Filled only when the lookup failed, so a caller that passes the pointer can tell an unknown
    // thread from a thread whose registers are in the core.
    if (missing)
        *missing = error ? error : UNKNOWN_THREAD;
    return false;
}

bool Gdb_sp_rem::threadRegistersRead(uint32_t *values)
{
    uint32_t tcb = 0;
    if (!threadSelectedForRegisters(&tcb))
        return false;
    // The range 0 to 16 is inclusive, so values must have room for 17 words.
    return rtosInUse()->GetRegisterContext(tcb, 0, 0, 16, values) == nullptr;
}

// Reads ('p') or writes one register of the selected thread. If *answered stays false, nothing was
// sent and the caller has to serve the packet from the core.
bool Gdb_sp_rem::threadRegisterAccess(char letter, unsigned reg, void *data, unsigned count, bool *answered)
{
    *answered = false;
    uint32_t tcb = 0;
    if (!threadSelectedForRegisters(&tcb) || !rtosInUse()->HasRegisterContext(tcb, static_cast<int>(reg)))
        return true;
    *answered = true;
    uint32_t value = 0;
    if (letter == 'p') {
        if (const char *error = rtosInUse()->GetRegisterContext(tcb, 0, static_cast<int>(reg), static_cast<int>(reg),
                                                                &value))
            return MsgFormatMsgPart(CP_ERROR, 0, error), false;
        return MsgFormatMsgPart(CP_HEXBYTES, 4, reinterpret_cast<const char *>(&value));
    }
    if (!data || count < 4)
        return MsgFormatMsgPart(CP_ERROR, 0, "Et:99: register value too short"), false;
    // In attach mode the write is acknowledged, but the saved context is left untouched.
    if (chipSupp && chipSupp->attachMode())
        return MsgFormatMsgPart(CP_OK, 0, nullptr);
    std::memcpy(&value, data, 4);
    // The second argument selects the direction: 1 writes the context, 0 reads it.
    if (const char *error = rtosInUse()->GetRegisterContext(tcb, 1, static_cast<int>(reg), static_cast<int>(reg),
                                                            &value))
        return MsgFormatMsgPart(CP_ERROR, 0, error), false;
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

namespace {
constexpr int kContextXpsr = 16; // r0-r15, then xPSR
} // namespace

// False tells the caller that the value has to come from elsewhere, and *value is then left
// unchanged.
bool Gdb_sp_rem::threadRegisterValue(int number, uint64_t *value)
{
    uint32_t tcb = 0;
    if (number < 0 || number > kContextXpsr || !threadSelectedForRegisters(&tcb) ||
        !rtosInUse()->HasRegisterContext(tcb, number))
        return false;
    uint32_t word = 0;
    if (rtosInUse()->GetRegisterContext(tcb, 0, number, number, &word) != nullptr)
        return false;
    *value = word;
    return true;
}

std::string Gdb_sp_rem::threadContextDisplay(const char *display)
{
    std::string text(display);
    uint32_t values[kContextXpsr + 1] = {};
    if (!threadRegistersRead(values))
        return text;
    // The rows of the saved registers carry the thread's values; the rest stay the core's.
    for (int i = 0; i <= kContextXpsr; ++i) {
        // The longest label, "xPSR=0x", takes seven characters and the NUL, which fills the array
        // exactly.
        char label[8];
        // One-digit numbers are padded to match the display: "R3 =0x" but "R12=0x". The space also
        // keeps R1 from matching the row of R10.
        if (i <= 12)
            std::snprintf(label, sizeof label, i < 10 ? "R%d =0x" : "R%d=0x", i);
        else
            std::snprintf(label, sizeof label, "%s",
                          i == 13   ? "SP =0x"
                          : i == 14 ? "LR =0x"
                          : i == 15 ? "PC =0x"
                                    : "xPSR=0x");
        const size_t at = text.find(label);
        // A row that is absent, or has fewer than eight characters after its label, is skipped, so
        // the replacement stays inside the text.
        if (at == std::string::npos || at + std::strlen(label) + 8 > text.size())
            continue;
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08X", values[i]);
        // Eight digits replace eight, for example 0000001F for 0x1F, so the layout of the display
        // does not shift.
        text.replace(at + std::strlen(label), 8, digits);
    }
    return text;
}

bool Gdb_sp_rem::threadRegisterWrite(int number, uint64_t value, uint64_t *back)
{
    uint32_t tcb = 0;
    if (number < 0 || number > kContextXpsr || !threadSelectedForRegisters(&tcb) ||
        !rtosInUse()->HasRegisterContext(tcb, number))
        return false;
    uint32_t word = static_cast<uint32_t>(value);
    if (rtosInUse()->GetRegisterContext(tcb, 1, number, number, &word) != nullptr)
        return false;
    // The register is read again after the write, so *back shows what the saved context now holds
    // and not just what was asked for.
    return threadRegisterValue(number, back);
}
