// The processor: debug connection and core identification on top of
// execution control. Chip support derives from it.
#pragma once

#include "gdbserver/target/processor/processor_execution.h"

#include <memory>
#include <utility>

class Processor : public Processor_execution
{
public:
    // semihoster: the session's semihosting part, owned by the processor (none without).
    Processor(Emu_if *emu, const Gdb_remote *config, std::unique_ptr<SemihostingSeam> semihoster = nullptr)
        : Processor_execution(emu, config, std::move(semihoster))
    {
    }
    ~Processor() override = default;

    // Slot 12: connect and identify the core.
    virtual const char *PrcConnect(bool reset, bool halt, bool *halted_out, bool *was_in_reset, int required_core,
                                   int unused);
    // The index-th register-format XML fragment, null after the last.
    const char *PrcRegFormatXml(int index) const;
    // "mcuarch", "cyclehz [ms]"; anything else goes to the probe interface.
    using ReplyFn = bool (*)(void *context, const char *text, unsigned length);
    bool PrcMonitorCommand(const char *command, unsigned length, ReplyFn reply, void *context, unsigned *reply_length);
    // Formats at most 127 characters for the status callback; nothing without one.
    void PrcStatusMessage(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
    // The cpu table: part number to type text, short name and core number.
    static const char *CoreTypeText(std::uint32_t part);
    static const char *CoreShortName(std::uint32_t part);
    static int CoreNumber(std::uint32_t part);

protected:
    const char *PrcConnectCore(bool reset, bool system, bool halt, std::uint32_t stall, bool *halted_out,
                               bool *was_in_reset, int required_core);

private:
    // The steps of PrcConnectCore, in their order.
    const char *connect_wire(const char *suffix);
    const char *connect_debug_bus(const char *suffix, std::uint32_t *cpuid);
    void set_csw_protection();
    const char *reset_on_connect(bool reset, bool system, bool halt, std::uint32_t stall);
    const char *read_connected_state(bool reset, bool halt, bool *halted_out, bool *was_in_reset);
    const char *halt_on_connect(bool halt, bool *halted_out);
    void report_halt_state();
    const char *check_component_id();
    const char *detect_fpu();
    const char *identify_core(int required_core, std::uint32_t cpuid);
    const char *reset_debug_units();
    void finish_connection();

    std::uint32_t connect_trace_ = 0;
};

// A processor without chip support: the fault texts are MEM-AP's own.
class Processor_plain : public Processor
{
public:
    using Processor::Processor;
    const char *MemBFaultErr(unsigned address) override { return bus_fault_text_for(address); }
    const char *MemDPFaultErr(unsigned address) override { return dp_fault_text_for(address); }
};
