// The processor model as the packet server's target: registers, memory and
// the halted state. Flash members answer "none open" until flash exists.
#pragma once

#include "gdbserver/session/gdb/gdb_seams.h"

class Processor;

class ProcessorTargetAccess : public GdbTargetAccess
{
public:
    explicit ProcessorTargetAccess(Processor &processor) : processor_(processor) {}

    bool isHalted() override;
    bool attachMode() override;
    const char *closeAllFlashDrivers() override { return nullptr; }
    bool someFlashDriverOpen() override { return false; }
    const char *readCoreRegisters(unsigned first, unsigned count, uint32_t *values) override;
    const char *writeCoreRegister(unsigned number, uint32_t value) override;
    const char *readMemory(uint32_t address, unsigned items, unsigned itemSize, void *destination) override;
    const char *writeMemory(uint32_t address, unsigned items, unsigned itemSize, const void *source) override;
    const char *startExecution(bool step) override;
    const char *haltExecution() override;
    const char *pollExecution(bool *halted, int *code) override;
    const char *insertBreakWatch(int type, uint32_t address, unsigned length) override;
    bool stopWatch(int *type, uint32_t *address) override;
    const char *removeBreakWatch(int type, uint32_t address, unsigned length) override;
    bool monitorCommand(const char *text, unsigned length, MonitorOutputFn output, void *context) override;
    MonitorCapabilities capabilities() override;
    int onDisconnectAction(int set) override;
    bool formatCoreRegisters(int set, char *buffer, unsigned size) override;
    bool lookupRegister(const char *name, int *number, int *size) override;
    bool registerValueFromText(int number, const char *text, uint64_t *value) override;
    const char *readRegisterValue(int number, int size, uint64_t *value) override;
    const char *writeRegisterValue(int number, int size, uint64_t value) override;

private:
    Processor &processor_;
};
