/*
 * Holds the state setup and small services that the processor layers above share: reset settings
 * taken from the configuration, the status and execution-change callbacks, and the component ID
 * check. Failures of memory reads are passed up as text, with null meaning success.
 */
#include "gdbserver/target/processor/processor_base.h"

#include <cstring>

Processor_base::Processor_base(Emu_if *emu, const Gdb_remote *config) : Mem_ap(emu, config)
{
    if (config) {
        stall_address = config->romstall_address;
        stall_delay_ms = config->romstall_delay_ms;
    }
    // Without a configuration the stall settings keep their zero defaults and Parse is given null
    // for each method.
    connect_reset = ResetMethod::Parse(config ? config->connect_reset_method : nullptr);
    flash_reset = ResetMethod::Parse(config ? config->flash_run_method : nullptr);
    ram_reset = ResetMethod::Parse(config ? config->ram_run_method : nullptr);
    flash_driver_reset = ResetMethod::Parse(config ? config->flash_driver_run_method : nullptr);
}

Processor_base::~Processor_base() = default;

void Processor_base::PrcStateGetResetCause(char *text, bool)
{
    if (text)
        text[0] = '\0';
}

// The previous callback is returned so that a caller can put it back later.
Processor_base::StatusCallback Processor_base::PrcRegisterStatusCB(StatusCallback callback)
{
    const StatusCallback previous = status_callback;
    status_callback = callback;
    return previous;
}

void Processor_base::PrcRegisterExecChangeCB(ExecChangeCallback callback)
{
    exec_change_callback = callback;
    last_exec_change = -1; // the next event is reported even if it repeats
}

// Only the kind of change is compared, so a repeat that differs just in stepping is not reported.
// The value is remembered even while no callback is set.
void Processor_base::PrcReportExecChange(EXEC_CHANGE change, bool stepping)
{
    if (static_cast<int>(change) == last_exec_change)
        return;
    last_exec_change = change;
    if (exec_change_callback)
        exec_change_callback(change, stepping);
}

const char *Processor_base::PrcCMGetCid(std::uint32_t base, std::uint32_t *cid)
{
    std::uint32_t packed = 0;
    for (unsigned i = 0; i < 4; ++i) {
        unsigned word = 0;
        if (const char *text = MemRead1Word(base + CID_OFF + 4 * i, &word, true, nullptr))
            return text;
        // Register i supplies byte i: 0x0D, 0x10, 0x05, 0xB1 pack to 0xB105100D. The caller's cid
        // is written only after all four reads succeed.
        packed |= (word & 0xFF) << (8 * i);
    }
    *cid = packed;
    return nullptr;
}

const char *Processor_base::PrcCMReadCid(std::uint32_t base, std::uint32_t expected, const char *text)
{
    std::uint32_t cid = 0;
    if (const char *error = PrcCMGetCid(base, &cid))
        return error;
    return cid == expected ? nullptr : text;
}
