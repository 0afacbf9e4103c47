// The probe interface: every access of the target (wire connection, DP and AP
// transfers, reset line, probe services) goes through it. Operations that can
// fail return null on success or a static text "Ee(02). Not connected to
// emulator."-style: two class letters, a two-digit code in parentheses, the
// message. Texts are never freed.
#pragma once

#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/target/probe/dpap_types.h"

#include <cstdint>

// Wire type.
enum WIRE_TYPE : unsigned { kWireUnset = 0, kWireJtag = 1, kWireSwd = 2 };
// Read or write of EReadWriteDPWait.
enum WorR : unsigned { kDoRead = 0, kDoWrite = 1 };
// What the error handler is told.
enum EH_ERROR : int { kErrorRecorded = 0 };
// Kinds of text given to the warning callback.
enum warn_type_t : int { kWarnError = 0, kWarnDescription = 1, kWarnScript = 2 };

// Connection states.
inline constexpr int kStateNotConnected = 0;
inline constexpr int kStateInError = 1;
inline constexpr int kStateConnected = 2;
inline constexpr int kStateConnectedReset = 3;

// Sticky summary bits (their report names: EmuStickyBitName).
inline constexpr std::uint8_t kStickyWait = 0x01;
inline constexpr std::uint8_t kStickyFault = 0x02;
inline constexpr std::uint8_t kStickyComp = 0x04;
inline constexpr std::uint8_t kStickyProtocol = 0x08;
inline constexpr std::uint8_t kStickyPower = 0x10;
inline constexpr std::uint8_t kStickyWireError = 0x80;

namespace gdbstub {

// "NotConnected", "InError", "Connected", "Connected&Reset"; "Unknown" otherwise.
const char *EmuStateName(int state);
// "WAIT ", "FAULT ", "COMP ", "PROTCOL ", "POWER ", "WIRERR " for one bit, else "".
const char *EmuStickyBitName(std::uint8_t bit);

} // namespace gdbstub

class Emu_if : public DpAp_types
{
public:
    using ErrorHandler = void (*)(Emu_if *emu, EH_ERROR kind);
    using WarningCallback = void (*)(const char *text, warn_type_t kind);
    using ApDataCallback = void (*)(Emu_if *emu, int code, unsigned *data, unsigned char ack, unsigned tag);
    using MonitorOutput = bool (*)(void *context, const char *text, unsigned length);
    using AfterScript = const char *(*)(void *context);

    // Pseudo-acknowledge of a read with bad data parity.
    static constexpr unsigned char ACK_BADRPAR = 0x80;
    static constexpr unsigned kWireSelectionSize = 32;
    static constexpr unsigned kResetPulseDefaultMs = 50;

    explicit Emu_if(const Gdb_remote *config);
    virtual ~Emu_if(); // slot 0
    Emu_if(const Emu_if &) = delete;
    Emu_if &operator=(const Emu_if &) = delete;

    // Slots 1 to 48, in order.
    virtual bool EmuMonitorCommand(const char *command, unsigned length, MonitorOutput output, void *context,
                                   bool *output_result) = 0;
    virtual bool EmuHasJtagScan() = 0;
    virtual const char *EmuSetFixedDelays(int, int) = 0;
    virtual const char *EmuSetWireSpeed(EMUSPEED) = 0;
    virtual const char *EmuGetWireSpeed(EMUSPEED *, unsigned *, WIRE_TYPE *) = 0;
    virtual const char *EmuSetDelays(int, int) = 0;
    virtual const char *EmuAdjustSpeed(bool) = 0;
    virtual const char *EmuCalcWireFreq(EMUSPEED *, unsigned) = 0;
    virtual const char *EmuQueryScanChain(bool, char *) = 0;
    virtual const char *EmuGetDelays(bool *, int *, int *) = 0;
    virtual const char *EmuFindAvailableEmu(int *count, const char *ignored, char *text, bool xml, bool ignored2) = 0;
    virtual const char *EmuConnect(int ignored, bool force, const char *preconnect_script, const char *connect_script,
                                   unsigned ap_limit, AfterScript after_connect, void *context) = 0;
    virtual const char *EmuDisconnect(bool) = 0;
    virtual const char *EmuTerminateServer() = 0;
    virtual int EmuResetScript(const char *script, AfterScript after, void *context, unsigned *a, unsigned *b,
                               unsigned *c, unsigned *d) = 0;
    virtual const char *EmuResetWire(bool a, bool b, bool ignored, unsigned *ignored2, unsigned char *ignored3) = 0;
    virtual const char *EmuDebugMailboxRequest(unsigned probe, unsigned request, unsigned *in, unsigned *out) = 0;
    virtual const char *EmuReadCoreID(unsigned *id) = 0;
    virtual const char *EmuWriteDPorAP(DP_AP port, DPAP_REG reg, unsigned value, unsigned ignored) = 0;
    virtual const char *EmuReadDPorAP(DP_AP port, DPAP_REG reg, unsigned *destination, unsigned char *ack, bool now,
                                      unsigned tag) = 0;
    virtual const char *EmuReadCoprocessor(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned *) = 0;
    virtual const char *EmuWriteCoprocessor(unsigned, unsigned, unsigned, unsigned, unsigned, unsigned) = 0;
    virtual bool EmuAnyToSend() = 0;
    virtual const char *EmuSendNow(bool clear_on_fault) = 0;
    virtual const char *EmuGetClearStickyWait(unsigned char *summary) = 0;
    virtual int EmuDwtRequest(unsigned comparator) = 0;
    virtual int EmuDwtRelease(unsigned comparator) = 0;
    virtual const char *EmuWriteMultipleAPData(int count, unsigned *values) = 0;
    virtual const char *EmuReadMultipleAPData(int count, unsigned *values, unsigned ignored) = 0;
    virtual const char *EmuSetClrVerify(bool on, unsigned char mask_lanes, bool verify) = 0;
    virtual const char *EmuGetClearStickyAPData(unsigned tag, bool stop_verify) = 0;
    virtual const char *EmuCheckForResults(bool copy) = 0;
    virtual const char *EmuSRSTHigh() = 0;
    virtual const char *EmuSRSTLow() = 0;
    virtual const char *EmuSRSTAssert(unsigned milliseconds) = 0;
    virtual unsigned EmuGetWireType() = 0;
    virtual const char *EmuSetWireType(WIRE_TYPE type) = 0;
    virtual unsigned char EmuWireReadDiagnostics(unsigned probe, char *text) = 0;
    virtual const char *EmuWireBootConfigSet(unsigned probe, unsigned char value) = 0;
    virtual const char *EmuWireBootConfigGet(unsigned probe, unsigned char *data) = 0;
    virtual const char *EmuWireBootConfigRead(unsigned probe, unsigned char *data) = 0;
    virtual const char *EmuWireBootConfigApply(unsigned probe, bool on, unsigned char *data) = 0;
    virtual const char *EIdleLine(int) = 0;
    virtual const char *EReadWriteDPWait(WorR direction, DPAP_REG reg, unsigned char *ack, unsigned *value,
                                         bool dp) = 0;
    virtual const char *EmuSetProbeIndex() = 0;
    virtual const char *EmuSetCoreIndex(unsigned core) = 0;
    virtual const char *EmuReadDPorAPPrivate(DP_AP port, DPAP_REG reg, unsigned *destination, unsigned char *ack,
                                             bool now, unsigned tag) = 0;
    virtual void EInitPrivate() = 0;

    void EmuRegisterAPDataCB(void *context, ApDataCallback callback)
    {
        ap_data_context = context;
        ap_data_callback = callback;
    }
    void *EmuGetAPDataCBPriv() const { return ap_data_context; }
    void EmuRegisterErrorHandler(ErrorHandler handler) { error_handler = handler; }
    void EmuRegisterWarningCB(WarningCallback callback) { warning_callback = callback; }
    void EmuApdCallFail() { transfer_call_failed = true; }
    bool EIsDataComing() const { return pending_read_count != reads_delivered; }

    // Records an error (unless one is recorded already: the first is kept) and
    // returns the text unchanged; null stays null.
    const char *EReturnEmuError(const char *text);

    // The sticky summary byte of a DP CTRL/STAT word read with acknowledge `ack`
    // (0 = none): 0x88 when the acknowledge was neither absent nor OK.
    static std::uint8_t EComputeSticky(std::uint32_t ctrl_stat, std::uint8_t ack);

    // Data members, in the order the reports and the processor model know them.
    bool initialised = false;
    const char *emulator_name = nullptr;
    const char *emulator_type = "unset";
    const char *interface_version = "";
    const char *wire_display_name = nullptr;
    char wire_selection[kWireSelectionSize] = {};
    int connection_state = kStateNotConnected;
    int previous_state = kStateNotConnected;
    unsigned wire_option_given = 0; // 5 when a wire option was given
    unsigned emulator_speed = 0;
    bool attach = false;
    bool scripts_in_attach = false;
    bool rtck = false;
    // Set: the flash packets compare flash with the image before every write,
    // whatever the driver says. Cleared whenever a flash driver is set up.
    bool flash_compare_forced = false;
    unsigned probe_number = 0;
    char *probe_information = nullptr; // owned, freed at disconnect
    unsigned dp_identification = 0;
    const char *last_error_text = nullptr;
    unsigned reset_pulse_default = kResetPulseDefaultMs;
    unsigned last_error_code = 0;
    std::uint8_t sticky_summary = 255;
    unsigned ap_index = 0;
    bool packed_transfers = false;
    bool client_library_missing = false;
    unsigned dap_stride = 1;
    int core_index = -1; // -1 unset, -2 any
    unsigned probe_index = 0;
    const char *probe_serial = nullptr;
    bool server_started_here = false;
    int server_port = -1;
    WIRE_TYPE wire_type = kWireUnset;
    ErrorHandler error_handler = nullptr;
    bool transfer_call_failed = false;
    unsigned pending_read_count = 0;
    unsigned reads_delivered = 0;
    ApDataCallback ap_data_callback = nullptr;
    void *ap_data_context = nullptr;
    WarningCallback warning_callback = nullptr;
    // Kept here for the processor model (its scan-N mask and feature bits).
    std::uint32_t scan_n_mask = 0;
    std::uint32_t feature_bits = 0;
};
