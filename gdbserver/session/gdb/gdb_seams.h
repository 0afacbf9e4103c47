#pragma once
// The narrow interfaces through which the packet server reaches the rest of
// the stub: the GDB connection, the output routine and the processor.

#include <cstdint>
#include <cstdio>

// Writes reply bytes to the GDB connection; false when the connection failed.
// A length of 0 sends nothing and succeeds.
using SendBackFn = bool (*)(const char* data, unsigned length);

// Delivers one finished message line (prefix letters already written by the
// caller, e.g. "Lg: ...") to `stream`; the stub installs its output routine.
using GdbOutputFn = void (*)(FILE* stream, const char* text);

// What the pre-checks and the packet handlers need of the processor object.
// Error results are the stub's static error texts, null on success.
class GdbTargetAccess {
public:
    virtual ~GdbTargetAccess() = default;

    virtual bool isHalted() = 0;
    // Hot attach: the target is left running and is never refused as running.
    virtual bool attachMode() = 0;

    virtual const char* closeAllFlashDrivers() = 0;
    virtual bool someFlashDriverOpen() = 0;

    virtual const char* readCoreRegisters(unsigned first, unsigned count, uint32_t* values) = 0;
    virtual const char* writeCoreRegister(unsigned number, uint32_t value) = 0;
    virtual const char* readMemory(uint32_t address, unsigned items, unsigned itemSize,
                                   void* destination) = 0;
    virtual const char* writeMemory(uint32_t address, unsigned items, unsigned itemSize,
                                    const void* source) = 0;
};

class Gdb_fileio;  // the File-I/O back end, linked by the session
