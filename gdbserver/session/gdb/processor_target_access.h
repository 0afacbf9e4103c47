// The processor model as the packet server's target: registers, memory and
// the halted state. Flash members answer "none open" until flash exists.
#pragma once

#include "gdbserver/session/gdb/gdb_seams.h"

// Lets the packet code drive a debugged core through the GdbTargetAccess interface, without
// depending on the concrete processor or chip classes. The Processor reference is fixed at
// construction, while the chip pointer and the report function are extras that keep their null
// defaults when the object is built from a Processor alone. Two settings also live here between
// calls: whether a connect resets the core, and whether software breakpoints are permitted. Both
// belong to this object, so two adapters on one Processor can hold different settings.
class Processor;
class Chip_supp;

class ProcessorTargetAccess : public GdbTargetAccess
{
public:
    // Leaves chip_ and infoReport_ null, so code that uses either has to allow for that. The
    // Processor is borrowed and must outlive this object.
    explicit ProcessorTargetAccess(Processor &processor) : processor_(processor) {}
    // With chip support: its polls, state queries, image start and flash drivers.
    explicit ProcessorTargetAccess(Chip_supp &chip);
    // The report behind `monitor info` (see GdbTargetAccess::infoReport), of the chip.
    using InfoReportFn = unsigned (*)(void *chip, bool mi, char *out, unsigned size, unsigned flags);
    ProcessorTargetAccess(Chip_supp &chip, InfoReportFn report);

    bool isHalted() override;
    uint32_t cpuPartNumber() override;
    bool attachMode() override;
    void leaveAttachMode() override;
    const char *closeAllFlashDrivers() override;
    bool someFlashDriverOpen() override;
    // Takes a start and a count, whereas readRegisters takes a first and a last number. Both pairs
    // are plain unsigned, so the compiler does not notice when one convention is used for the
    // other.
    const char *readCoreRegisters(unsigned first, unsigned count, uint32_t *values) override;
    const char *writeCoreRegister(unsigned number, uint32_t value) override;
    const char *readMemory(uint32_t address, unsigned items, unsigned itemSize, void *destination) override;
    const char *writeMemory(uint32_t address, unsigned items, unsigned itemSize, const void *source) override;
    const char *startExecution(bool step, bool wait, uint32_t pc, bool skipStateQuery) override;
    const char *haltExecution() override;
    void resetSemihosting() override;
    int semihosting(int set, const char **error) override;
    const char *runMonitorPolls(bool *halted, char *text) override;
    const char *queryState(bool *halted, char *text, bool haltIfLocked, bool quick) override;
    GdbExecutionRecord executionRecord() override;
    void setStopRequest(bool requested, uint64_t timeMs) override;
    bool stopWatch(int *type, uint32_t *address) override;
    void flushTargetCache(int kind) override;
    const char *unloadFlashDrivers() override;
    void forgetLastStart() override;
    const char *startLoadedImage(bool inFlash, bool halt, uint32_t lowest) override;
    // The outputs come in the order pc, sp, xpsr, which is not the order in the method's name. All
    // three are uint32_t pointers, so swapped arguments still compile. writeSpLrPcPsr uses the
    // same order and has no argument for lr.
    const char *readSpPcPsr(uint32_t *pc, uint32_t *sp, uint32_t *xpsr) override;
    const char *writeSpLrPcPsr(uint32_t pc, uint32_t sp, uint32_t xpsr) override;
    const char *insertExecutionBreak(uint32_t address, bool thumb16, bool softwareAllowed) override;
    const char *insertWatchpoint(uint32_t address, uint32_t mask, int kind) override;
    const char *clearBreakWatch(uint32_t address, int kind) override;
    int eventCatchCount() override;
    bool eventCatchRecord(int index, GdbEventCatch *record) override;
    uint32_t eventCatchMask() override;
    // The mask is 8 bits wide while eventCatchMask returns 32, so a value passed on from there
    // keeps its low byte: 0x1F0 arrives as 0xF0.
    const char *eventCatch(bool set, uint8_t mask) override;
    const char *readCycleCounter(uint32_t *value) override;
    const char *writeCycleCounter(uint32_t value) override;
    bool monitorCommand(const char *text, unsigned length, MonitorOutputFn output, void *context) override;
    MonitorCapabilities capabilities() override;
    int onDisconnectAction(int set) override;
    GdbClockRates clockRates() override;
    const char *setCrystalPll(uint32_t crystalKHz, uint32_t pllKHz) override;
    const char *reconnectCore() override;
    // Whether a connect resets the core (the session's connect option).
    void setConnectReset(bool reset) { connectReset_ = reset; }
    bool formatCoreRegisters(int set, char *buffer, unsigned size) override;
    bool lookupRegister(const char *name, int *number, int *size) override;
    bool registerValueFromText(int number, const char *text, uint64_t *value) override;
    // The value travels as 64 bits whatever the register, so a 64-bit d register fits the same
    // call as a 32-bit core register.
    const char *readRegisterValue(int number, int size, uint64_t *value) override;
    const char *writeRegisterValue(int number, int size, uint64_t value) override;
    // Answers from the stored flag without touching the target. It tells what is permitted, while
    // softwareBreaksInUse is a separate question.
    bool softwareBreaksAllowed() override { return softwareBreaksAllowed_; }
    const char *allowSoftwareBreaks(bool allow) override;
    bool softwareBreaksInUse() override;
    bool loadPeripherals() override;
    int peripheralCount() override;
    bool peripheral(int index, GdbPeripheral *out) override;
    int formatPeripheralRegister(const char *name, bool force, bool fields, char *buffer, unsigned size) override;
    int formatPeripheral(const char *name, int columns, char *buffer, unsigned size) override;
    PeripheralModify modifyPeripheralRegister(const char *name, const char *text, uint64_t *value, uint64_t *back,
                                              const char **error) override;
    const char *coreFamily() override;
    uint32_t cpuPart() override;
    bool fpuPresent() override;
    bool cycleCounterPresent() override;
    const char *readRegisters(int group, unsigned first, unsigned last, uint32_t *values) override;
    const char *writeRegisters(int group, unsigned first, unsigned last, const uint32_t *values) override;
    bool hasMemoryRegions() override;
    int memoryRegions(uint32_t kindMask, uint32_t *first, uint32_t *last, int maximum) override;
    const char *disconnect() override;
    bool targetCommsLost() override;
    bool rtosGivenOnCommandLine() override;
    void setRtosAwareness(bool on) override;
    bool infoReport(bool mi, char *out, unsigned size, unsigned flags) override;

private:
    Processor &processor_;
    Chip_supp *chip_ = nullptr;
    // A plain function pointer carries no state of its own, which is why its signature takes the
    // chip as an argument.
    InfoReportFn infoReport_ = nullptr;
    bool connectReset_ = false;
    bool softwareBreaksAllowed_ = true;
};
