#pragma once
// Gdb_sp_rem: the GDB remote serial protocol server of the stub. It takes the
// bytes GDB sent apart into packets, answers acknowledgements, checks
// checksums, finds each packet's rule, parses the rule's arguments, calls the
// handler and frames and sends the reply.

#include "gdbserver/session/gdb/gdb_seams.h"
#include "gdbserver/session/gdb/gdb_server_state.h"
#include "gdbserver/session/rtos/irtos.h"
#include "gdbserver/session/semihosting/gdb_fileio_server.h"

class GdbFlashTarget;
class Flash_program;
#include "gdbserver/session/gdb/page_cache.h"
#include "gdbserver/target/flash/flash_program.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class Gdb_sp_rem : public RtosHost, public GdbFileioServer
{
public:
    static constexpr unsigned MAX_GDB_RBUFF = 0x4000; // packet size announced to GDB
    static constexpr unsigned MAX_RBUFF = 0x20000;    // reply and receive buffers

    // VYR_DEBUG_TRACE bits tested here.
    static constexpr uint32_t TRACE_PACKETS = 0x100000;

    using Handler = bool (Gdb_sp_rem::*)(char letter, unsigned addr, uint64_t value, unsigned count, void *data);

    // One rule of the packet table.
    struct MsgPrecheck {
        char letter;              // packet letter
        char subCode;             // 0, or the letter the handler gets for a named packet
        char refusedWhileRunning; // 0/1
        char keepFlashDrivers;    // 0/1: running flash drivers stay open
        uint32_t ackOnly;         // 1: acknowledged with '+' at once, the handler replies
        const char *argSpec;
        Handler handler;
        const char *name;        // text after the letter, null for single-letter packets
        const char *description; // name in error logs, null = the letter
    };
    static const MsgPrecheck mMsgRules[];

    enum CMDPART {
        CP_HEXNUM = 0,
        CP_HEXBYTES = 1,
        CP_BINARY = 2,
        CP_ERROR = 3,
        CP_OK = 4,
        CP_TEXT = 5,
        CP_CONSOLE = 6,
        CP_PRINT_OK = 7,
    };

    // With a send-back the connection counts as open.
    explicit Gdb_sp_rem(const GdbServerLinks &links = {});
    ~Gdb_sp_rem() override;
    Gdb_sp_rem(const Gdb_sp_rem &) = delete;
    Gdb_sp_rem &operator=(const Gdb_sp_rem &) = delete;

    // Processes buf[0..*len); buf needs one spare byte for a terminating NUL.
    // True: every byte was dealt with. False: *len bytes at the front of buf
    // are the start of a packet still to be completed, or (with *len = 0) no
    // GDB communication or no chip exists.
    bool MsgProcessCmd(char *buf, unsigned *len);

    // One poll of a target GDB started: true while it runs, false once its
    // stop was reported (or none is owed). `halted` may be null.
    bool MsgCheckStillRunning(bool *halted);
    // Builds a stop reply ("$S05", "$T05watch:...;", "$X09", ...) in the stop
    // text; the extra text is appended to 'T' replies.
    const char *StopSignal(char kind, const char *signal, const char *format = nullptr, ...)
        __attribute__((format(printf, 4, 5)));
    // Restarts the loaded image halted (R and monitor reset); the last error or null.
    const char *ResetRun();

    // A new GDB connection on the send-back: the server talks to GDB again.
    void MsgConnectionOpened() { commsDown = false; }
    void MsgRegisterChipSupp(GdbTargetAccess *chip);
    void MsgRegisterGdbFileio(Gdb_fileio *backEnd);
    void MsgRegisterFlashTarget(GdbFlashTarget *target);

    // Writes the pending block (flash.start, flash.pending bytes, from
    // flash.staged when set, else the download buffer) to flash and empties it.
    const char *MsgFlashLoader(bool massEraseAllowed);
    // The qXfer:memory-map document.
    std::string memoryMapDocument();

    bool MsgFormatMsgPart(CMDPART kind, unsigned n, const char *s);
    void MsgSendBack(const char *text, bool ack);
    void MsgLog(bool level, const char *fmt, const char *a, const char *b);

    // What the File-I/O back end uses while a request waits for GDB.
    bool FileioNonStopMode() const override { return nonStop.mode; }
    void FileioLog(const char *format, const char *text) override;
    bool FileioSendPacket(const char *payload) override;
    bool FileioReplyBytes(const char *bytes, unsigned length) override;
    bool FileioProcess(char *buffer, unsigned *length) override;
    bool FileioShuttingDown() const override { return commsDown; }
    void FileioSetRedirect(bool on) override { fileio.pending = on; }
    void FileioForget(Gdb_fileio *backEnd) override;

    // --debug <n>: level n switches on levels 1..n (comms, target, parse,
    // commands); level 0 switches comms off.
    void MsgSetDebugLevel(int level);
    void MsgSetLogStream(FILE *stream) { logging.stream = stream; }

    // Reply being built (between "+$" and the checksum) and its length.
    const char *replyText() const { return reply_.buffer.get(); }
    unsigned replyLength() const { return static_cast<unsigned>(reply_.end - reply_.buffer.get()); }

    // ---- state ----
    bool miMode = false;
    bool consoleEcho = false;
    bool commsDown = true;
    const char *errorText = nullptr;

    GdbExecutionState execution;
    bool pageCacheEnabled = false;

    GdbTargetAccess *chipSupp = nullptr;
    GdbFileioState fileio;

    // The stub's termination flag: set by --kill-server or monitor kill_server,
    // the stub then ends with this GDB session.
    bool killServerOnQuit = false;
    GdbNonStopState nonStop;

    GdbThreadSelection threads;
    GdbLoadState load;

    // Polls of the running target since one saw it halted, counted while a
    // stop request is pending; past the limit the target counts as lost.
    static constexpr unsigned kStopRequestPolls = 50;
    // Polls of a single step before the core is halted by force.
    static constexpr unsigned kStepPolls = 5000;
    GdbPollState polls;

    GdbRtosState rtos;

    // Collects each RTOS object's symbol import list, in object order.
    void RTOSRegisterSymbols();
    IRTOS *rtosInUse() const;
    // An RTOS is reported once its kind is known and the target was started
    // by GDB (or attached to); it is live while its scheduler is active.
    bool rtosReported();
    bool rtosLive();
    // Reset and download paths: the RTOS drops its view of the scheduler.
    void rtosDropScheduler();

    // RtosHost
    const char *rtosRead(uint32_t address, unsigned items, unsigned itemSize, void *destination) override;
    const char *rtosWrite(uint32_t address, unsigned items, unsigned itemSize, const void *source) override;
    bool rtosCoreHalted() override;
    uint32_t rtosCpuPart() override;
    const char *rtosUnloadFlashDrivers() override;
    bool rtosMultiprocess() override { return false; }
    void rtosPrint(const char *text) override { printErr("%s", text); }
    bool &rtosSchedulerCache() override { return rtos.schedulerActive; }
    int rtosKindInUse() override { return rtos.kind; }
    uint64_t rtosSelectedThread() override { return threads.current; }

    // The sections of the target information report behind `monitor info`.
    enum InfoSections : unsigned {
        INFO_CHIP = 1,
        INFO_PROCESSOR = 2,
        INFO_PROBE = 4,
        INFO_PERIPHERALS = 8,
    };

    // The flash download: where it goes, its options and the block staged.
    GdbFlashTarget *flashTarget = nullptr;
    GdbFlashLoadOptions flashOptions;
    GdbFlashStaging flash;
    // Bytes received by vFlashWrite since the program started.
    static uint64_t flashBytesReceived;

    GdbLogSettings logging;

    char stopText[259] = {};

    // The page cache, used when pageCacheEnabled; every stop invalidates it.
    GdbPageCache pageCache;

    // Registers mean something once GDB started the target from a known
    // entry point, or when the stub attached to a running target.
    bool registersMeaningful();

protected:
    // Handlers of the rule table. Virtual so that the execution, memory,
    // flash, thread and monitor handlers can be supplied by the classes that
    // serve them and by test doubles.
    virtual bool MsgCoreRegs_gG(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgReg_pP(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgMem_mM(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgMem_X(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgExec_csR(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgExec_(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgBW_zZ(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgExtended_(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgNonStop(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgKillConn_k(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgSetThread_H(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgThread_T(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgAttach_A(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgStopped_S(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgThreadInfo_fs(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgThreadExtraInfo_E(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgCurrentThread_C(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgThreadName_P(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgFlash_v(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgMemMap_q(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgTarget_q(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgFileio_F(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgSupported_q(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgSymbol_q(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    virtual bool MsgCmds_q(char letter, unsigned addr, uint64_t value, unsigned count, void *data);
    // Runs one decoded monitor command through the chain of interpreters.
    bool MsgCmds_qR(const char *data, unsigned count);
    // One piece of a qXfer document at offset, at most length bytes.
    bool MsgXferDocument(const std::string &document, unsigned offset, unsigned length);
    // The M algorithm (M and X): writes length bytes of data.
    bool memoryWrite(uint32_t addr, uint32_t length, unsigned count, const void *data);
    // A bus fault is logged here and becomes "!!" (E22 without a second line).
    const char *memoryFailure(const char *text);
    bool MsgEmpty(char letter, unsigned addr, uint64_t value, unsigned count, void *data);

    // Erase decisions shared by the pieces of one download block.
    struct FlashBlockState {
        bool massAllowed = false;
        bool massErased = false;
        bool touched = false; // a piece was written or found equal
    };
    bool flashErase(uint64_t length);
    bool flashWrite(uint32_t address, const unsigned char *data, unsigned length);
    bool flashDone();
    bool growFlashBuffer(uint64_t wanted);
    // The E22 reply of a flash packet, its reason also on the standard error stream.
    bool flashRefused(const char *error);
    const char *writeFlashPiece(Flash_program *driver, uint32_t address, uint32_t size, const unsigned char *data,
                                FlashBlockState &block, uint32_t blockLength);
    // 0 when the vector table at base looks sound, else the index of the Wt:40-45 text.
    int checkVectorTable(uint32_t base);
    static uint64_t flashClockTicks();
    bool MsgTStatus_q(char letter, unsigned addr, uint64_t value, unsigned count, void *data);

    // An m or M packet while a File-I/O request is pending: the request's buffer.
    bool MsgFileioRedirect(char letter, unsigned addr, uint64_t value, unsigned count, void *data);

    // The interrupt byte 0x03.
    virtual void MsgHalt_3(char letter);
    // Forgets every page the packet server has cached of target memory.
    virtual void MsgInvalidateCache() { pageCache.invalidateAll(); }
    // Sleeps between polls of a running target; replaceable for tests.
    virtual void MsgPollSleep(unsigned milliseconds);

    // Answer of a handler whose service is not available in this build: an
    // empty reply, as for a packet the stub does not know.
    bool MsgNotServed();

    bool MsgParseArgsAndInvoke(const MsgPrecheck &rule, const char *args, unsigned length, char letter,
                               const char *description);

    // printf-style line to the log stream when `level` and comms logging are on.
    void logAt(bool level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
    // printf-style line to standard error through the output routine.
    void printErr(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    // Output of a monitor command: printed with an "OK" reply in MI mode,
    // else hex-encoded into the reply; a bare "OK" is the reply itself.
    bool monitorOutput(const char *text, unsigned length);
    bool monitorText(const char *text);
    bool monitorPrintf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    unsigned replyRoomLeft() const { return replyRoom(); }

private:
    bool stubMonitorCommand(const char *text, bool &handled);
    bool monitorCapabilities();
    bool monitorBreakmodel(const char *arg);
    bool monitorFlashLoadOption(const char *arg);
    bool monitorInfo(const char *arg);
    bool monitorPeripheralList(bool details);
    bool monitorModifyPeripheral(const char *name, const char *text, const char *given);
    bool coreDisplayEntry(const char *label, std::string *entry);
    // With a live RTOS thread selected by GDB: a core register from its saved
    // context (false when it does not hold it), and the core display with the
    // context's r0-r15 and xPSR rows in place of the core's.
    bool threadRegisterValue(int number, uint64_t *value);
    // Writes it into that context and reads it back; false when no live thread holds it.
    bool threadRegisterWrite(int number, uint64_t value, uint64_t *back);
    std::string threadContextDisplay(const char *display);
    bool monitorRegisterDisplay(const char *arg);
    bool monitorOnDisconnect(const char *arg);
    bool monitorTargetClock(const char *text);
    bool monitorCounter(const char *arg);
    bool monitorCatch(const char *arg);
    bool monitorSemihosting(const char *text);
    bool monitorRegisterModify(const char *arg);
    bool monitorOkSent_ = false;

    bool breakWatchEvents(char letter, unsigned type, const char *list);
    bool breakWatchCycles(char letter, unsigned type, unsigned addr);
    bool execStep(char letter, uint64_t rangeStart, unsigned rangeEnd);
    bool refuseWhileRunning();
    void sendStopText(const char *text);
    // The stop of a target that is lost: S06, and the target counts as killed.
    void reportLostTarget();
    // vAttach took hold of the target again: it is no longer killed.
    void attachedAgain();

    // Thread packets.
    // True when GDB selected an RTOS task other than the running one: its
    // registers are saved at *controlBlock. A selected task whose control
    // block cannot be found gives false and, with `missing`, the reason.
    bool threadSelectedForRegisters(uint32_t *controlBlock, const char **missing = nullptr);
    bool threadRegistersRead(uint32_t *values);
    bool threadRegisterAccess(char letter, unsigned reg, void *data, unsigned count, bool *answered);
    void symbolLookupFinished();
    bool sendThreadListPiece();

    enum class Step { Next, Wait, Stop };
    Step processOne(char *buf, unsigned length, unsigned &consumed);
    Step processPacket(char *packet, unsigned packetLength);
    void runRule(const MsgPrecheck &rule, char letter, const char *args, unsigned argsLength);
    void commsLost();
    bool sendRaw(const char *data, unsigned length);
    void rememberReply(const char *data, unsigned length);
    void resendLastReply();
    bool appendBytes(const char *bytes, unsigned n);
    unsigned replyRoom() const;
    void vwrite(FILE *stream, const char *fmt, va_list args);
    char *workBuffer();

    const GdbServerLinks links_;
    GdbReplyState reply_;

    // Decoded packet arguments: one buffer per nesting depth, since the
    // File-I/O wait loop serves packets while a handler is running.
    std::vector<std::unique_ptr<char[]>> workBuffers_;
    unsigned invokeDepth_ = 0;

    std::unique_ptr<char[]> formatBuffer_;
};

// True while a monitor command runs with the console flag set.
extern bool msg_stderr;

// Two characters to a byte, case-insensitive; a non-hex character counts as 0.
char convert_hex_token_to_char(const char *p);

// Thread id of 'H', 'T' and the 'T' argument letter: low 32 bits the thread (or
// the single number), high 32 bits the process id; "-1" means all threads.
// Reads from p up to end and sets *next after what it used.
uint64_t parse_thread_id(const char *p, const char *end, const char **next);
