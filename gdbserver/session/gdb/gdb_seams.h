#pragma once
// The narrow interfaces through which the packet server reaches the rest of
// the stub: the GDB connection, the output routine and the processor.

#include <cstdint>
#include <cstdio>

// Writes reply bytes to the GDB connection; false when the connection failed.
// A length of 0 sends nothing and succeeds.
using SendBackFn = bool (*)(const char *data, unsigned length);

// Delivers one finished message line (prefix letters already written by the
// caller, e.g. "Lg: ...") to `stream`; the stub installs its output routine.
using GdbOutputFn = void (*)(FILE *stream, const char *text);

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

// What the pre-checks and the packet handlers need of the processor object.
// Error results are the stub's static error texts, null on success.
class GdbTargetAccess
{
public:
    virtual ~GdbTargetAccess() = default;

    virtual bool isHalted() = 0;
    // Hot attach: the target is left running and is never refused as running.
    virtual bool attachMode() = 0;

    virtual const char *closeAllFlashDrivers() = 0;
    virtual bool someFlashDriverOpen() = 0;

    virtual const char *readCoreRegisters(unsigned first, unsigned count, uint32_t *values) = 0;
    virtual const char *writeCoreRegister(unsigned number, uint32_t value) = 0;
    virtual const char *readMemory(uint32_t address, unsigned items, unsigned itemSize, void *destination) = 0;
    virtual const char *writeMemory(uint32_t address, unsigned items, unsigned itemSize, const void *source) = 0;

    // Execution control; a target without it answers with a text.
    // Starts the core; a step waits until it stopped again.
    virtual const char *startExecution(bool step) { return (void)step, "Eg(09). Execution control not available."; }
    virtual const char *haltExecution() { return "Eg(09). Execution control not available."; }
    // Whether a started core stopped; *code is then the stop code (5 halt, 8 exit, ...).
    virtual const char *pollExecution(bool *halted, int *code)
    {
        *halted = true;
        *code = 5;
        return nullptr;
    }
    // After a watchpoint stop: its type (2 write, 3 read, 4 access) and address.
    virtual bool stopWatch(int *type, uint32_t *address) { return (void)type, (void)address, false; }
    // type: 0 software, 1 hardware breakpoint, 2 write, 3 read, 4 access watchpoint.
    virtual const char *insertBreakWatch(int type, uint32_t address, unsigned length)
    {
        return (void)type, (void)address, (void)length, "Eg(09). Execution control not available.";
    }
    virtual const char *removeBreakWatch(int type, uint32_t address, unsigned length)
    {
        return (void)type, (void)address, (void)length, "Eg(09). Execution control not available.";
    }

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
};

class Gdb_fileio; // the File-I/O back end, linked by the session
