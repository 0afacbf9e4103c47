// The probe interface over the probe server's client library.
#pragma once

#include "gdbserver/target/probe/client_lib.h"
#include "gdbserver/target/probe/emu_if.h"

#include <cstdint>
#include <memory>

// The capabilities of a CMSIS-DAP probe, from its DAP_Info answer 0xF0.
struct ProbeCaps {
    bool swd = false;
    bool jtag = false;
    bool atomic = false;
    bool timer = false;
    bool swo_uart = false;
    bool swo_manchester = false;
    bool swo_streaming = false;
};

// One queued read waiting for its result; the rest of the 96 bytes is zero.
struct Pending_read {
    unsigned is_ap = 0;
    unsigned char *ack = nullptr;    // the caller's acknowledge byte, or null
    unsigned *destination = nullptr; // where the result goes, or null
    unsigned length = 0;             // 4 once queued, 0 if queuing failed
    unsigned tag = 0;
    unsigned char reserved[96 - 2 * sizeof(void *) - 4 * sizeof(unsigned)] = {};
};
static_assert(sizeof(Pending_read) == 96);

class Emu_if_quiver : public Emu_if
{
public:
    static constexpr std::uint32_t kTraceClientCalls = 0x80000; // "Nc: emu ..." lines
    static constexpr std::uint32_t kTraceScripts = 0x10000;     // script failures to the warning callback
    static constexpr unsigned kResultBufferBytes = 0x8000;
    static constexpr unsigned kResultWords = kResultBufferBytes / 4;
    static constexpr unsigned kPendingReadCount = 1024;
    static constexpr unsigned kConnectScriptBuffer = 16384;
    static constexpr unsigned kResetScriptBuffer = 4096;
    static constexpr unsigned kDescriptionSize = 1024;
    static constexpr unsigned kDiagnosticsTextSize = 256; // room EmuWireReadDiagnostics needs
    static constexpr unsigned kMonitorTextSize = 512;

    // This interface's pauses (retries, after a disconnect): a real sleep
    // unless a stand-in is set (tests; null restores the real one).
    using SleepFn = void (*)(unsigned milliseconds);
    void SetSleep(SleepFn sleep) { sleep_ = sleep; }
    // The name the start-up binds (Client_lib::kLibraryName unless a test names another).
    static void SetLibraryName(const char *name);

    explicit Emu_if_quiver(const Gdb_remote *config);
    ~Emu_if_quiver() override;

    bool EmuMonitorCommand(const char *command, unsigned length, MonitorOutput output, void *context,
                           bool *output_result) override;
    bool EmuHasJtagScan() override { return false; }
    const char *EmuSetFixedDelays(int, int) override { return kNotJtag; }
    const char *EmuSetWireSpeed(EMUSPEED) override { return kNotJtag; }
    const char *EmuGetWireSpeed(EMUSPEED *, unsigned *, WIRE_TYPE *) override { return kNotJtag; }
    const char *EmuSetDelays(int, int) override { return kNotJtag; }
    const char *EmuAdjustSpeed(bool) override { return kNotJtag; }
    const char *EmuCalcWireFreq(EMUSPEED *, unsigned) override { return kNotJtag; }
    const char *EmuQueryScanChain(bool, char *) override { return kNotJtag; }
    const char *EmuGetDelays(bool *, int *, int *) override { return kNotJtag; }
    const char *EmuFindAvailableEmu(int *count, const char *ignored, char *text, bool xml, bool ignored2) override;
    const char *EmuConnect(int ignored, bool force, const char *preconnect_script, const char *connect_script,
                           unsigned ap_limit, AfterScript after_connect, void *context) override;
    const char *EmuDisconnect(bool) override;
    const char *EmuTerminateServer() override;
    int EmuResetScript(const char *script, AfterScript after, void *context, unsigned *a, unsigned *b, unsigned *c,
                       unsigned *d) override;
    const char *EmuResetWire(bool a, bool b, bool ignored, unsigned *ignored2, unsigned char *ignored3) override;
    const char *EmuDebugMailboxRequest(unsigned probe, unsigned request, unsigned *in, unsigned *out) override;
    const char *EmuReadCoreID(unsigned *id) override;
    const char *EmuWriteDPorAP(DP_AP port, DPAP_REG reg, unsigned value, unsigned ignored) override;
    const char *EmuReadDPorAP(DP_AP port, DPAP_REG reg, unsigned *destination, unsigned char *ack, bool now,
                              unsigned tag) override;
    const char *EmuReadCoprocessor(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned *) override
    {
        return "Ec: read coprocessor unimplemented   through Ostrel";
    }
    const char *EmuWriteCoprocessor(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned) override
    {
        return "Ec: write coprocessor unimplemented   through Ostrel";
    }
    bool EmuAnyToSend() override;
    const char *EmuSendNow(bool clear_on_fault) override;
    const char *EmuGetClearStickyWait(unsigned char *summary) override;
    int EmuDwtRequest(unsigned comparator) override;
    int EmuDwtRelease(unsigned comparator) override;
    const char *EmuWriteMultipleAPData(int count, unsigned *values) override;
    const char *EmuReadMultipleAPData(int count, unsigned *values, unsigned ignored) override;
    const char *EmuSetClrVerify(bool on, unsigned char mask_lanes, bool verify) override;
    const char *EmuGetClearStickyAPData(unsigned tag, bool stop_verify) override;
    const char *EmuCheckForResults(bool copy) override;
    const char *EmuSRSTHigh() override;
    const char *EmuSRSTLow() override;
    const char *EmuSRSTAssert(unsigned milliseconds) override;
    unsigned EmuGetWireType() override;
    const char *EmuSetWireType(WIRE_TYPE type) override
    {
        wire_type = type;
        return nullptr;
    }
    unsigned char EmuWireReadDiagnostics(unsigned probe, char *text) override;
    const char *EmuWireBootConfigSet(unsigned probe, unsigned char value) override;
    const char *EmuWireBootConfigGet(unsigned probe, unsigned char *data) override;
    const char *EmuWireBootConfigRead(unsigned probe, unsigned char *data) override;
    const char *EmuWireBootConfigApply(unsigned probe, bool on, unsigned char *data) override;
    const char *EIdleLine(int) override { return nullptr; }
    const char *EReadWriteDPWait(WorR direction, DPAP_REG reg, unsigned char *ack, unsigned *value, bool dp) override;
    const char *EmuSetProbeIndex() override;
    const char *EmuSetCoreIndex(unsigned core) override;
    const char *EmuReadDPorAPPrivate(DP_AP, DPAP_REG, unsigned *, unsigned char *, bool, unsigned) override
    {
        return "Ee(?). EmuReadDPorAPPrivate is not supported for CM3.";
    }
    void EInitPrivate() override;

    // Probe services used by the connection, the reports and the monitor commands.
    const char *EmuProbeFindFirst(unsigned *probe);
    const char *EmuProbeFindSerial(unsigned *probe, const char *serial);
    // text: kDescriptionSize bytes.
    const char *EmuProbeDescription(unsigned probe, char *text);
    const char *EmuProbeCapabilities(unsigned probe, ProbeCaps *caps);
    unsigned char EmuProbeInfo(unsigned probe, unsigned type, unsigned char *reply, unsigned *length);
    unsigned char EmuSwvTransport(unsigned probe, unsigned char transport);
    unsigned char EmuSwvMode(unsigned probe, unsigned char mode);
    unsigned char EmuSwvControl(unsigned probe, unsigned char control);
    unsigned char EmuSwvBaudrate(unsigned probe, unsigned baud, unsigned *actual);
    const char *EmuSwoEnable(unsigned probe, unsigned baud, unsigned transport, unsigned *actual);

    std::uint32_t trace_mask() const { return trace_mask_; }
    unsigned core_handle() const { return core_handle_; }
    unsigned kept_server_pid() const { return kept_server_pid_; }
    const Pending_read &pending_read(unsigned index) const { return pending_reads_[index]; }
    bool results_held() const { return results_held_; }

private:
    static constexpr const char *kNotJtag = "Ee(34). Not in JTAG mode.";

    void trace(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void pause(unsigned milliseconds) const;

    const char *EmuConnectToQuiverServer(unsigned *pid, unsigned ap_limit);
    const char *EmuConnectProbeCore(unsigned probe, int core);
    const char *EmuDisconnectProbeCore();
    const char *EmuTerminateQuiverServer(unsigned pid);
    unsigned char EmuScriptLoadRunWithVarsToStringBuffer(const char *input, char *output, const char *path, unsigned *a,
                                                         unsigned *b, unsigned *c, unsigned *d);
    // Runs a script, its output behind the name prefix in a buffer of `size`
    // characters, and hands the output to the warning callback.
    unsigned char run_script(const char *name, const char *path, unsigned size, unsigned vars[4], AfterScript after,
                             void *context);
    const char *swo_subcommand(const char *rest, char *out, unsigned size, bool *handled);
    const char *swo_enable(unsigned probe, const char *arguments, char *out, unsigned size);
    // The steps of EmuConnect.
    const char *try_probe_core(int tries, unsigned pid);
    const char *run_connect_scripts(const char *preconnect_script, const char *connect_script,
                                    AfterScript after_connect, void *context, const char **text);
    const char *take_probe_description();
    // The clear-errors request: CTRL/STAT as found and once cleared.
    unsigned char clear_errors(unsigned *before, unsigned *after);
    // Clear-errors after a failed repeat or start: the status that stays.
    unsigned char settle_ack_status(unsigned char status);
    const char *repeat_transfer(bool read, int count, unsigned *values);
    // Starts the server's queue; a failed start empties it.
    unsigned char start_transfers(unsigned *results, unsigned reads, unsigned *executed);

    std::uint32_t trace_mask_ = 0;
    unsigned kept_server_pid_ = 0;
    bool overrun_detection_ = false;
    unsigned queued_bytes_ = 0;
    std::unique_ptr<unsigned[]> result_buffer_;
    bool results_held_ = false;
    unsigned held_count_ = 0; // results of an earlier start still in the buffer
    std::unique_ptr<Pending_read[]> pending_reads_;
    unsigned core_handle_ = 0;
    unsigned char last_core_status_ = 0; // the server's answer to the last probe core connection
    SleepFn sleep_ = nullptr;
};
