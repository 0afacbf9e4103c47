#pragma once
// The narrow interfaces through which the packet server reaches the rest of
// the stub: the GDB connection, the output routine and the processor.

#include <cstdint>
#include <cstdio>

// Writes reply bytes to the GDB connection `context` names; false when the
// connection failed. A length of 0 sends nothing and succeeds.
using SendBackFn = bool (*)(void *context, const char *data, unsigned length);

// Delivers one finished message line (prefix letters already written by the
// caller, e.g. "Lg: ...") to `stream`; the stub installs its output routine.
using GdbOutputFn = void (*)(FILE *stream, const char *text);

// What a packet server is built with: where its replies go (no send-back:
// nothing reaches GDB) and its output routine (none: plain stream output).
struct GdbServerLinks {
    SendBackFn sendBack = nullptr;
    void *sendBackContext = nullptr;
    GdbOutputFn output = nullptr;
};

// Output of a monitor command handed on to the processor or the probe;
// false when the reply could not take all of it.
using MonitorOutputFn = bool (*)(void *context, const char *text, unsigned length);

// What `monitor capabilities` reports of the target.
struct MonitorCapabilities {
    bool chipNamed = false;
    bool peripheralsLoaded = false;
    bool hasFlash = false;
    bool coreIdentified = false;
    bool fpbPresent = false;
    int fpbComparators = 0;
    bool dwtPresent = false;
    int dwtComparators = 0;
    bool cycleCounter = false;
    unsigned cycleCounters = 0;
    bool softwareBreaksBuiltin = true;
};

inline constexpr const char *kNoExecutionControl = "Eg(09). Execution control not available.";

// What the packet server reads of the processor's execution record.
struct GdbExecutionRecord {
    bool stopRequested = false;
    int stopCode = 5;
    int executionMode = 0; // 1 while single-stepping
    uint32_t pollingInterval = 0;
    const char *stopText = "";
};

// One catchable event: its name, description and a word whose first byte is
// its bit in the catch mask, second byte the stops flag, fourth byte the
// default flag.
struct GdbEventCatch {
    const char *name;
    const char *description;
    uint32_t word;
};

// The chip clock of `monitor targetclock`, in kHz; 0 when not known.
struct GdbClockRates {
    uint32_t clockKHz = 0;
    uint32_t crystalKHz = 0;
    bool accurate = false;
};

// One peripheral register block as `register_display *` and `-` list it.
struct GdbPeripheral {
    const char *name = "";
    const char *description = "";
    const char *partOf = "";
    const char *enable = "";                // empty: always enabled
    const char *locationRegister = nullptr; // null: base is the address
    uint32_t base = 0;
    uint32_t size = 0;
    bool pointerFound = true; // the location register exists
    bool enabled = true;      // no condition, or it holds
};

// What the pre-checks and the packet handlers need of the processor object.
// Error results are the stub's static error texts, null on success.
class GdbTargetAccess
{
public:
    virtual ~GdbTargetAccess() = default;

    virtual bool isHalted() = 0;
    // CPUID part number of the core (0xC27 Cortex-M7, ...), 0 while unknown.
    virtual uint32_t cpuPartNumber() { return 0; }
    // Hot attach: the target is left running and is never refused as running.
    virtual bool attachMode() = 0;
    // The first reported halt ends attach mode.
    virtual void leaveAttachMode() {}

    virtual const char *closeAllFlashDrivers() = 0;
    virtual bool someFlashDriverOpen() = 0;

    virtual const char *readCoreRegisters(unsigned first, unsigned count, uint32_t *values) = 0;
    virtual const char *writeCoreRegister(unsigned number, uint32_t value) = 0;
    virtual const char *readMemory(uint32_t address, unsigned items, unsigned itemSize, void *destination) = 0;
    virtual const char *writeMemory(uint32_t address, unsigned items, unsigned itemSize, const void *source) = 0;

    // ---- execution control ----
    // Run or step the core (processor slot 9); pc 0xFFFFFFFF starts where the
    // core stands; wait: until it halts again.
    virtual const char *startExecution(bool step, bool wait, uint32_t pc, bool skipStateQuery)
    {
        return (void)step, (void)wait, (void)pc, (void)skipStateQuery, kNoExecutionControl;
    }
    virtual const char *haltExecution() { return kNoExecutionControl; }
    // One poll of a running target (slot 14); text takes 512 characters.
    virtual const char *runMonitorPolls(bool *halted, char *text)
    {
        (void)text;
        *halted = true;
        return nullptr;
    }
    // The execution state (slot 15), with the stop reason evaluated unless quick.
    virtual const char *queryState(bool *halted, char *text, bool haltIfLocked, bool quick)
    {
        (void)text, (void)haltIfLocked, (void)quick;
        if (halted)
            *halted = true;
        return nullptr;
    }
    // What the processor records of the current run and stop.
    virtual GdbExecutionRecord executionRecord() { return {}; }
    // The stop request of an interrupt, and when it was made (ms, steady clock).
    virtual void setStopRequest(bool requested, uint64_t timeMs) { (void)requested, (void)timeMs; }
    // After a watchpoint stop: its type (2 write, 3 read, 4 access) and address.
    virtual bool stopWatch(int *type, uint32_t *address) { return (void)type, (void)address, false; }
    // The target's own cache (kind 6: everything before the core runs or after it stopped).
    virtual void flushTargetCache(int kind) { (void)kind; }
    virtual const char *unloadFlashDrivers() { return nullptr; }
    virtual void resetSemihosting() {}
    // Semihosting on (1) or off (0), or -1 to ask: the state after the call,
    // -1 when the target has no semihosting; *error says why a change failed.
    virtual int semihosting(int set, const char **error) { return (void)set, (void)error, -1; }
    virtual void forgetLastStart() {}
    // Chip support's start of a loaded image (in flash, or in RAM from `lowest`).
    virtual const char *startLoadedImage(bool inFlash, bool halt, uint32_t lowest)
    {
        return (void)inFlash, (void)halt, (void)lowest, kNoExecutionControl;
    }
    virtual const char *readSpPcPsr(uint32_t *pc, uint32_t *sp, uint32_t *xpsr)
    {
        return (void)pc, (void)sp, (void)xpsr, kNoExecutionControl;
    }
    virtual const char *writeSpLrPcPsr(uint32_t pc, uint32_t sp, uint32_t xpsr)
    {
        return (void)pc, (void)sp, (void)xpsr, kNoExecutionControl;
    }

    // ---- the break/watch table ----
    virtual const char *insertExecutionBreak(uint32_t address, bool thumb16, bool softwareAllowed)
    {
        return (void)address, (void)thumb16, (void)softwareAllowed, kNoExecutionControl;
    }
    // kind: 3 write, 4 read, 5 access, 6 cycle count (address = the count to match).
    virtual const char *insertWatchpoint(uint32_t address, uint32_t mask, int kind)
    {
        return (void)address, (void)mask, (void)kind, kNoExecutionControl;
    }
    // kind: 1 every breakpoint at the address, 5 every watchpoint, 6 every cycle watch.
    virtual const char *clearBreakWatch(uint32_t address, int kind)
    {
        return (void)address, (void)kind, kNoExecutionControl;
    }
    // The catchable events in table order.
    virtual int eventCatchCount() { return 0; }
    virtual bool eventCatchRecord(int index, GdbEventCatch *record) { return (void)index, (void)record, false; }
    virtual uint32_t eventCatchMask() { return 0; }
    virtual const char *eventCatch(bool set, uint8_t mask) { return (void)set, (void)mask, kNoExecutionControl; }
    virtual const char *readCycleCounter(uint32_t *value) { return (void)value, kNoExecutionControl; }
    virtual const char *writeCycleCounter(uint32_t value) { return (void)value, kNoExecutionControl; }

    // A monitor command the stub itself does not know: the processor's, which
    // hands unknown ones on to the probe. False when nobody recognised it.
    virtual bool monitorCommand(const char *text, unsigned length, MonitorOutputFn output, void *context)
    {
        return (void)text, (void)length, (void)output, (void)context, false;
    }
    virtual MonitorCapabilities capabilities() { return {}; }

    // The action at disconnect (0 nochange, 1 stop, 2 cont, 3 run_cont): a
    // `set` of 0-3 changes it; the result is the current one, -1 when the
    // target has no such setting.
    virtual int onDisconnectAction(int set) { return (void)set, -1; }

    // `monitor targetclock`: the rates freshly read from the chip, and the
    // crystal and PLL (kHz, 0 = not given) set into it.
    virtual GdbClockRates clockRates() { return {}; }
    virtual const char *setCrystalPll(uint32_t crystalKHz, uint32_t pllKHz)
    {
        return (void)crystalKHz, (void)pllKHz, "Ec(03). No plugin support.";
    }
    // `monitor reset`: connects to the core again; null on success.
    virtual const char *reconnectCore() { return kNoExecutionControl; }

    // Core register display of `register_display core`: set 0 main, 6 extra, 7 both.
    virtual bool formatCoreRegisters(int set, char *buffer, unsigned size)
    {
        return (void)set, (void)size, buffer && size ? (buffer[0] = '\0', false) : false;
    }
    // Core registers by name for `register_display` and `register_modify`.
    virtual bool lookupRegister(const char *name, int *number, int *size)
    {
        return (void)name, (void)number, (void)size, false;
    }
    // A value text (number, enumeration name, floating value) of a register.
    virtual bool registerValueFromText(int number, const char *text, uint64_t *value)
    {
        return (void)number, (void)text, (void)value, false;
    }
    virtual const char *readRegisterValue(int number, int size, uint64_t *value)
    {
        return (void)number, (void)size, (void)value, "Eg(09). Register access not available.";
    }
    virtual const char *writeRegisterValue(int number, int size, uint64_t value)
    {
        return (void)number, (void)size, (void)value, "Eg(09). Register access not available.";
    }

    // `monitor breakmodel` on a core without built-in software breakpoints:
    // whether they are allowed, and setting that (the FPB is set up again).
    virtual bool softwareBreaksAllowed() { return true; }
    virtual const char *allowSoftwareBreaks(bool allow) { return (void)allow, kNoExecutionControl; }
    // Software breakpoints, flash breaks, semihosting or vector catches in use.
    virtual bool softwareBreaksInUse() { return false; }

    // ---- peripheral register blocks ----
    // Loads the chip's peripheral descriptions once; false when there are none.
    virtual bool loadPeripherals() { return false; }
    virtual int peripheralCount() { return 0; }
    virtual bool peripheral(int index, GdbPeripheral *out) { return (void)index, (void)out, false; }
    // A peripheral register by name ("U0.G.R"), read fresh when `force`, with
    // the rows of its bit fields when `fields`: 1 shown, 0 no such register,
    // -1 the read failed.
    virtual int formatPeripheralRegister(const char *name, bool force, bool fields, char *buffer, unsigned size)
    {
        return (void)name, (void)force, (void)fields, (void)buffer, (void)size, 0;
    }
    // `register_modify` of a peripheral register by name: the value from `text`
    // (a number or an enumeration name), written, then read back into *back.
    enum PeripheralModify { kNoSuchRegister, kModified, kBadValue, kWriteFailed, kReadBackFailed };
    virtual PeripheralModify modifyPeripheralRegister(const char *name, const char *text, uint64_t *value,
                                                      uint64_t *back, const char **error)
    {
        return (void)name, (void)text, (void)value, (void)back, (void)error, kNoSuchRegister;
    }
    // Every register of a peripheral by name in `columns` (-1: one tagged row a
    // line, machine-readable): 1 shown, 0 no such peripheral, -1 failed.
    virtual int formatPeripheral(const char *name, int columns, char *buffer, unsigned size)
    {
        return (void)name, (void)columns, (void)buffer, (void)size, 0;
    }

    // ---- registers, memory, stop status and the target documents ----
    // Core identity: family name ("Cortex-M", "ARM9"), CPU part number, FPU.
    virtual const char *coreFamily() { return "Cortex-M"; }
    virtual uint32_t cpuPart() { return 0; }
    virtual bool fpuPresent() { return false; }
    virtual const char *fpuName() { return ""; }
    virtual bool cycleCounterPresent() { return false; }
    // Registers of a group: 0 core registers by number (a running core is
    // refused unless in attach mode), 5 memory-mapped words by address
    // (DWT_CTRL, DWT_CYCCNT). An 8-byte register takes two values.
    virtual const char *readRegisters(int group, unsigned first, unsigned last, uint32_t *values)
    {
        return group == 0 ? readCoreRegisters(first, last - first + 1, values)
                          : "Eg(09). Register access not available.";
    }
    virtual const char *writeRegisters(int group, unsigned first, unsigned last, const uint32_t *values)
    {
        return group == 0 && first == last ? writeCoreRegister(first, values[0])
                                           : "Eg(09). Register access not available.";
    }
    // Whether the chip has a memory-region list; the merged, sorted regions
    // of the masked kinds as first/last pairs: the count, or -maximum when full.
    virtual bool hasMemoryRegions() { return false; }
    virtual int memoryRegions(uint32_t kindMask, uint32_t *first, uint32_t *last, int maximum)
    {
        return (void)kindMask, (void)first, (void)last, (void)maximum, 0;
    }
    // Detach: the probe lets the core go.
    virtual const char *disconnect() { return nullptr; }
    // The probe is disconnected, or lost the target (or the probe itself) so
    // that not even the DP answers: GDB is told the program exited.
    virtual bool targetCommsLost() { return false; }
    // RTOS awareness: whether --rtos was on the command line; switch it on or off.
    virtual bool rtosGivenOnCommandLine() { return false; }
    virtual void setRtosAwareness(bool on) { (void)on; }
    // The target information report behind `monitor info`: writes at most
    // `size` bytes (NUL included) of the sections `flags` names into `out`,
    // text or (MI) XML; false when this target has no report.
    virtual bool infoReport(bool mi, char *out, unsigned size, unsigned flags)
    {
        return (void)mi, (void)out, (void)size, (void)flags, false;
    }
};

class Gdb_fileio; // the File-I/O back end, linked by the session
