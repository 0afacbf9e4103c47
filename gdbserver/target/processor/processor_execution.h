// Execution control of the Cortex-M core: state queries and stop reasons,
// run, step, halt, reset, and the polls that watch a running core.
#pragma once

#include "gdbserver/target/processor/processor_memory.h"

#include <cstdint>

class Processor_execution : public Processor_memory
{
public:
    static constexpr std::uint32_t DFSR = armdebug::Dfsr::kAddress, AIRCR = armdebug::Aircr::kAddress,
                                   CPUID = armdebug::Cpuid::kAddress, ID_PFR1 = armdebug::IdPfr1::kAddress,
                                   ICTR = armdebug::Ictr::kAddress, SYST_CALIB = armdebug::SystCalib::kAddress;
    static constexpr std::uint32_t kDhcsrKey = armdebug::Dhcsr::kDbgKey;

    Processor_execution(Emu_if *emu, const Gdb_remote *config, std::unique_ptr<SemihostingSeam> semihoster);
    ~Processor_execution() override;

    // Slots 7 to 11.
    virtual const char *PrcGetExecutionState(bool *halted_out, char *text, bool quick, bool halt_if_locked);
    virtual const char *PrcPollExecution(bool *halted_out, char *text, bool halt_if_locked);
    virtual const char *PrcStartExecution(bool step, bool wait, std::uint32_t pc, bool skip_state_query);
    virtual const char *PrcResetProcessor(bool system, bool halt, std::uint32_t stall_address, int unused, char *text);
    virtual const char *PrcPostResetHandling(bool debug_was_disabled, bool skip);

    const char *PrcExecutionHalt(bool *halted_out, char *text, bool snap_stall);
    const char *PrcWaitForHalt(char *text);
    const char *PrcClearPendingInterrupts(bool complete);
    const char *PrcMaskInterrupts(bool skip_state_query);
    const char *PrcCloseDown();
    // text: at least 128 characters.
    void PrcExecutionStateText(char *text);
    // Stop reason of the current stop into the stop text and code.
    const char *PrcStopReason(bool *continued, bool *halted_out, char *text);
    // How the session leaves the core at close-down: 0 as is, 1 halted, 2 running, 3 reset and running.
    int close_down_choice = 0;

    // The processor's pauses go through Sleep: a real sleep unless a stand-in
    // is set (tests; null restores the real one).
    using SleepFn = void (*)(unsigned milliseconds);
    void SetSleep(SleepFn sleep) { sleep_ = sleep; }
    void Sleep(unsigned milliseconds) const;

    // The debug entry monitor's two steps.
    const char *QueueEntryRead(bool *pending);
    const char *EvaluateEntry();

    // The debug-entry monitor's context: what one poll call asked for.
    struct DebugEntryContext {
        Processor_execution *processor = nullptr;
        std::uint32_t dhcsr = 0;
        bool done = false;
        bool *halted_out = nullptr;
        char *text = nullptr;
        bool halt_if_locked = false;
    };

protected:
    const char *PrcUpdateStateFromDHCSR(std::uint32_t dhcsr);
    const char *PrcBreakpointStop(bool *found, bool *continued, bool *halted_out, char *text);
    const char *PrcSemihostingStop(std::uint32_t bkpt_address, bool *continued, bool *halted_out, char *text);
    void PrcVectorCatchStop(std::uint32_t xpsr, std::uint32_t lr, std::uint32_t msp, std::uint32_t psp);
    bool PrcWatchpointStop();
    void PrcRomStallReport(int reason);
    void append_stop(const char *format, ...) __attribute__((format(printf, 2, 3)));
    std::uint32_t history_bits(bool with_running) const;
    const char *PrcQueueStateRead(std::uint32_t *destination, bool *halted_out);
    const char *PrcEvaluateState(std::uint32_t dhcsr, bool *halted_out, char *text, bool quick, bool halt_if_locked);
    // The evaluation's error, named with what the core was doing (event 1-5).
    const char *PrcReportBusFailure(int event, const char *error);
    void PrcRegisterDebugEntryMonitor();

    // The steps of PrcEvaluateState, PrcStartExecution and PrcResetProcessor.
    const char *check_stalled(bool *halted_out, char *text, bool quick, bool halt_if_locked);
    const char *evaluate_stop(int event, bool *halted_out, char *text);
    const char *step_off_breakpoint(std::uint32_t pc, bool *stepped);
    const char *release_core(bool step, std::uint32_t pc);
    const char *arm_reset_catch(bool system, bool halt, std::uint32_t stall, std::uint32_t dhcsr, std::uint32_t demcr);
    const char *request_reset(bool system, std::uint32_t stall);
    const char *halt_after_reset(std::uint32_t dhcsr, char *text);
    void restore_event_catch(std::uint8_t mask);

    DebugEntryContext entry_context_;
    SleepFn sleep_ = nullptr;
};
