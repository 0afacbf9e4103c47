#pragma once
// What the RTOS objects need of the packet server that owns them: target
// memory, the core, the flash drivers and the thread state of the session.

#include <cstdint>

class RtosHost
{
public:
    virtual ~RtosHost() = default;

    // Target memory; error texts are the memory layer's, null on success.
    virtual const char *rtosRead(uint32_t address, unsigned items, unsigned itemSize, void *destination) = 0;
    virtual const char *rtosWrite(uint32_t address, unsigned items, unsigned itemSize, const void *source) = 0;
    virtual bool rtosCoreHalted() = 0;
    // CPUID part number of the core (0xC24 Cortex-M4, ...), 0 while unknown.
    virtual uint32_t rtosCpuPart() = 0;
    // Flash drivers live in target RAM: they go before the RTOS changes RAM.
    virtual const char *rtosUnloadFlashDrivers() = 0;
    virtual bool rtosMultiprocess() = 0;
    // The scheduler-active cache flag, kept by the packet server.
    virtual bool &rtosSchedulerCache() = 0;
    // Kind code of the RTOS in use (0 none).
    virtual int rtosKindInUse() = 0;
    // A warning on standard error through the output routine (text as given).
    virtual void rtosPrint(const char *text) = 0;
    // The thread GDB selected for register access (high word process, low word thread).
    virtual uint64_t rtosSelectedThread() = 0;
};
