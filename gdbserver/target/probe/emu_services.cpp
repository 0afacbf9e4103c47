// The probe services over the client library: probe list, lookup, index
// selection, wire type, reset line, boot pins, DWT reservation, debug
// mailbox, capabilities, diagnostics and the SWO requests.
#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/probe/emu_if_quiver.h"
#include "standins/quiverclient/quiverclient.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Passes requests on to the probe client library through function pointers that may be null. A
// method fetches the library object, tests the entry point and returns either a text, where null
// means success, or the raw status byte. An absent entry point is answered with a not-supported
// status in some services and with plain success or zero in others. Requests are addressed by a
// probe number from the caller or by the stored core_handle_, probe_index and core_index.
// EmuProbeCapabilities builds on EmuProbeInfo, and EmuSwoEnable runs the SWV requests in a fixed
// order and undoes them on failure.
constexpr unsigned char kMissingEntry = 0x42; // "Ee(42). Not Supported"
constexpr const char *kMakerName = "Quellwork";
constexpr const char *kMailboxFailed = "EE(47): Debug Mailbox Request Failed.";
constexpr const char *kBootConfigFailed = "EE(48): Boot configuration request failed.";

// The destination must already be zero-terminated and have room for its present text plus the
// whole line, because no size is passed in.
void append(char *text, const char *line)
{
    std::strcat(text, line);
}

// "<" and ">" written as entities.
std::string xml_text(const char *text)
{
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == '<')
            out += "&lt;";
        else if (*p == '>')
            out += "&gt;";
        else
            out += *p;
    }
    return out;
}

std::uint64_t load64(const unsigned char *bytes)
{
    std::uint64_t value = 0;
    // Starts at the highest byte so that byte 0 ends up lowest: the bytes 01 02 followed by six
    // zeros give 0x0201. The host's byte order and the alignment of the block play no part.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

std::uint32_t load32(const unsigned char *bytes)
{
    // Only the top byte needs the cast: the others fit an int after shifting, while a byte of 0x80
    // or more shifted by 24 would run into the sign bit. The bytes 78 56 34 12 give 0x12345678.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

const char *Emu_if_quiver::EmuFindAvailableEmu(int *count, const char *, char *text, bool xml, bool)
{
    Client_lib &lib = gdbstub::client_lib();
    // An absent client library counts as an empty probe list, not as an error. This test comes
    // before the initialised test, so the caller then gets zero probes and a null result.
    if (client_library_missing) {
        if (count)
            *count = 0;
        if (text)
            text[0] = 0;
        return nullptr;
    }
    if (!initialised)
        return "Ee(01). Not initialized properly.";
    // The list is emptied before the entry is added below, so repeated calls do not pile up
    // entries.
    lib.ClearProbeList();
    if (count)
        *count = 0;
    if (text)
        text[0] = 0;
    if (!lib.qvrclient_GetNumDevices)
        return nullptr;
    // Set ahead of the text test, so a caller can pass a null text and still learn the count.
    if (count)
        *count = 1;
    const Emu_list_entry *entry = lib.AddProbeListEntry();
    if (!text || !entry)
        return nullptr;
    // Without an IsOpened entry point the probe is reported as in use.
    bool in_use = true;
    if (lib.qvrclient_IsOpened) {
        trace("Nc: emu IsOpened\n");
        in_use = lib.qvrclient_IsOpened(core_handle_) != 0;
    }
    // One list line is limited to 511 characters and the terminator; snprintf cuts a longer one.
    // In the plain form an entry in use starts with an exclamation mark, so id 1 begins with "!1.
    // " and a free one with "1. ".
    char line[512];
    if (xml)
        std::snprintf(line, sizeof line,
                      " <emu index=\"%d\" is_connected=\"%s\" shortname=\"%s\" manu=\"%s\">%s</emu>\n", entry->id,
                      in_use ? "true" : "false", entry->short_name, kMakerName, xml_text(entry->name).c_str());
    else
        std::snprintf(line, sizeof line, "%s%d. %s\t%s (%s)\n", in_use ? "!" : "", entry->id, entry->short_name,
                      entry->name, kMakerName);
    append(text, line);
    return nullptr;
}

const char *Emu_if_quiver::EmuProbeFindFirst(unsigned *probe)
{
    trace("Nc: emu ProbeFindFirst\n");
    Client_lib &lib = gdbstub::client_lib();
    // The absent entry point and a library failure take the same path: both become a status byte
    // that StatusText turns into the returned text. The other methods that return StatusText work
    // alike.
    return Client_lib::StatusText(lib.qvrclient_ProbeFindFirst ? lib.qvrclient_ProbeFindFirst(probe) : kMissingEntry);
}

const char *Emu_if_quiver::EmuProbeFindSerial(unsigned *probe, const char *serial)
{
    // The serial goes into the trace before anything tests it, so it has to be a valid string.
    trace("Nc: emu FindProbeIndexBySerial \"%s\"\n", serial);
    Client_lib &lib = gdbstub::client_lib();
    return Client_lib::StatusText(
        lib.qvrclient_FindProbeIndexBySerial ? lib.qvrclient_FindProbeIndexBySerial(probe, serial) : kMissingEntry);
}

const char *Emu_if_quiver::EmuProbeDescription(unsigned probe, char *text)
{
    trace("Nc: emu ProbeDescription %d\n", probe);
    // The buffer is mandatory and is emptied first. A library without descriptions therefore
    // leaves an empty text and a null result.
    text[0] = 0;
    Client_lib &lib = gdbstub::client_lib();
    if (!lib.qvrclient_ProbeDescription)
        return nullptr;
    // The library writes at most its own capacity, which is this buffer's.
    static_assert(kDescriptionSize >= QVRCLIENT_DESCRIPTION_SIZE);
    return lib.qvrclient_ProbeDescription(probe, text) ? "Ee(39). No probe description available." : nullptr;
}

const char *Emu_if_quiver::EmuReadCoreID(unsigned *id)
{
    trace("Nc: emu TAPReadIDCode %d\n", probe_index);
    Client_lib &lib = gdbstub::client_lib();
    // The library call receives only the destination; probe_index is used for the trace alone.
    return Client_lib::StatusText(lib.qvrclient_TAPReadIDCode ? lib.qvrclient_TAPReadIDCode(id) : kMissingEntry);
}

const char *Emu_if_quiver::EmuSetProbeIndex()
{
    trace("Nc: emu SetProbeIndex %d\n", probe_index);
    Client_lib &lib = gdbstub::client_lib();
    // Takes the index from the member and not from an argument, so probe_index must be set before
    // the call.
    return Client_lib::StatusText(lib.qvrclient_SetProbeIndex ? lib.qvrclient_SetProbeIndex(probe_index)
                                                              : kMissingEntry);
}

const char *Emu_if_quiver::EmuSetCoreIndex(unsigned core)
{
    // Read as signed so that the two special values can be tested: 0xFFFFFFFF is -1 and is refused
    // on any wire, 0xFFFFFFFE is -2 and passes only on JTAG. The wire type is queried just for -2,
    // since the test stops early for other values.
    const int value = static_cast<int>(core);
    if (value == -1 || (value == -2 && EmuGetWireType() != kWireJtag))
        return "Ee(43). Debug bus (AP) not known.";
    trace("Nc: emu SetCoreIndex %d\n", value);
    Client_lib &lib = gdbstub::client_lib();
    return Client_lib::StatusText(lib.qvrclient_SetCoreIndex ? lib.qvrclient_SetCoreIndex(core) : kMissingEntry);
}

unsigned Emu_if_quiver::EmuGetWireType()
{
    trace("Nc: emu GetWireProtocol %d\n", core_handle_);
    unsigned char type = 0; // a failed query leaves it unset
    Client_lib &lib = gdbstub::client_lib();
    // The status is dropped because the method has no way to report an error: a caller sees 0 both
    // when the entry point is absent and when the library answers 0.
    if (lib.qvrclient_GetWireProtocol)
        (void)lib.qvrclient_GetWireProtocol(core_handle_, &type);
    return type;
}

const char *Emu_if_quiver::EmuSRSTAssert(unsigned milliseconds)
{
    // An ordered comparison: states above kStateConnected pass as well. The register transfers are
    // stricter and ask for kStateConnectedReset exactly.
    if (connection_state < kStateConnected)
        return "Ee(02). Not connected to emulator.";
    // All ones asks for the stored default pulse length. Zero is no such marker and goes to the
    // library as it is.
    if (milliseconds == static_cast<unsigned>(-1))
        milliseconds = reset_pulse_default;
    trace("Nc: emu WireTimedReset %ld %d\n", static_cast<long>(core_handle_), milliseconds);
    Client_lib &lib = gdbstub::client_lib();
    // The library needs somewhere to put the line level; the caller is not told it.
    unsigned char level = 0;
    return Client_lib::StatusText(lib.qvrclient_WireTimedReset
                                      ? lib.qvrclient_WireTimedReset(core_handle_, milliseconds, &level)
                                      : kMissingEntry);
}

// The protocol has no request for the reset line's level: the library answers
// "not supported", and so does the interface, rather than a success that did nothing.
const char *Emu_if_quiver::EmuSRSTHigh()
{
    trace("Nc: emu SetProperty %ld %d %d\n", static_cast<long>(core_handle_), 1, 0);
    Client_lib &lib = gdbstub::client_lib();
    // Both level requests use property 1 and differ only in the last argument: 0 here, 1 in
    // EmuSRSTLow.
    return Client_lib::StatusText(lib.qvrclient_SetProperty ? lib.qvrclient_SetProperty(core_handle_, 1, 0)
                                                            : kMissingEntry);
}

const char *Emu_if_quiver::EmuSRSTLow()
{
    trace("Nc: emu SetProperty %ld %d %d\n", static_cast<long>(core_handle_), 1, 1);
    Client_lib &lib = gdbstub::client_lib();
    return Client_lib::StatusText(lib.qvrclient_SetProperty ? lib.qvrclient_SetProperty(core_handle_, 1, 1)
                                                            : kMissingEntry);
}

int Emu_if_quiver::EmuDwtRequest(unsigned comparator)
{
    trace("Nc: emu CMDwtRequest %d %d 0x%x\n", probe_index, core_index, comparator);
    Client_lib &lib = gdbstub::client_lib();
    // Zero means granted. PrcBWInsertDWT skips a comparator on a nonzero answer, so a library
    // without reservation leaves the choice to the caller's own bookkeeping.
    return lib.qvrclient_CMDwtRequest
               ? lib.qvrclient_CMDwtRequest(probe_index, static_cast<unsigned>(core_index), comparator)
               : 0;
}

int Emu_if_quiver::EmuDwtRelease(unsigned comparator)
{
    trace("Nc: emu CMDwtRelease %d %d 0x%x\n", probe_index, core_index, comparator);
    Client_lib &lib = gdbstub::client_lib();
    return lib.qvrclient_CMDwtRelease
               ? lib.qvrclient_CMDwtRelease(probe_index, static_cast<unsigned>(core_index), comparator)
               : 0;
}

const char *Emu_if_quiver::EmuDebugMailboxRequest(unsigned probe, unsigned request, unsigned *in, unsigned *out)
{
    trace("Nc: EmuDebugMailboxRequest for probe %d\n", probe);
    Client_lib &lib = gdbstub::client_lib();
    // An absent entry point gives null and leaves the output words untouched. A nonzero status of
    // whatever value becomes the one fixed text, so the status itself does not reach the caller.
    if (!lib.qvrclient_DebugMailboxRequest)
        return nullptr;
    return lib.qvrclient_DebugMailboxRequest(probe, request, in, out) ? kMailboxFailed : nullptr;
}

const char *Emu_if_quiver::EmuWireBootConfigGet(unsigned probe, unsigned char *data)
{
    trace("Nc: EmuWireBootConfigGet for probe %d\n", probe);
    Client_lib &lib = gdbstub::client_lib();
    if (!lib.qvrclient_WireBootConfig)
        return nullptr;
    // The second argument selects the operation of the shared boot pin entry point: 0 gets, 1
    // sets, 2 reads, 3 applies with on, 4 applies with off. The four wrappers differ in this
    // number and in the data pointer.
    return lib.qvrclient_WireBootConfig(probe, 0, data) ? kBootConfigFailed : nullptr;
}

const char *Emu_if_quiver::EmuWireBootConfigSet(unsigned probe, unsigned char value)
{
    trace("Nc: EmuWireBootConfigSet for probe %d\n", probe);
    Client_lib &lib = gdbstub::client_lib();
    if (!lib.qvrclient_WireBootConfig)
        return nullptr;
    // The library gets the address of the by-value parameter, so anything it writes back there is
    // lost when the method returns.
    return lib.qvrclient_WireBootConfig(probe, 1, &value) ? kBootConfigFailed : nullptr;
}

const char *Emu_if_quiver::EmuWireBootConfigRead(unsigned probe, unsigned char *data)
{
    trace("Nc: EmuWireBootConfigRead for probe %d\n", probe);
    Client_lib &lib = gdbstub::client_lib();
    if (!lib.qvrclient_WireBootConfig)
        return nullptr;
    return lib.qvrclient_WireBootConfig(probe, 2, data) ? kBootConfigFailed : nullptr;
}

const char *Emu_if_quiver::EmuWireBootConfigApply(unsigned probe, bool on, unsigned char *data)
{
    trace("Nc: EmuWireBootConfigApply for probe %d\n", probe);
    Client_lib &lib = gdbstub::client_lib();
    if (!lib.qvrclient_WireBootConfig)
        return nullptr;
    return lib.qvrclient_WireBootConfig(probe, on ? 3 : 4, data) ? kBootConfigFailed : nullptr;
}

unsigned char Emu_if_quiver::EmuWireReadDiagnostics(unsigned probe, char *text)
{
    trace("Nc: emu ProbeReadDiagnostics %d\n", probe);
    // Emptied before the library is asked, so that every failing path leaves an empty string and
    // not old diagnostics.
    if (text)
        text[0] = 0;
    Client_lib &lib = gdbstub::client_lib();
    if (!lib.qvrclient_ProbeReadDiagnostics)
        return kMissingEntry;
    unsigned char block[QVRCLIENT_DIAGNOSTICS_SIZE] = {};
    const unsigned char status = lib.qvrclient_ProbeReadDiagnostics(probe, block);
    // A null text still runs the request and yields its status, which lets a caller probe for the
    // feature without a buffer.
    if (status != 0 || !text)
        return status;
    // The printed order is not the block order. The 64-bit counters lie at 0 for OK, 8 for WAIT,
    // 16 for FAULT and 24 for protocol errors; the last address is at 32 and the fault address at
    // 36. A block with 03 at offset 8 and zeros after it prints a WAIT count of 3. The text buffer
    // must hold kDiagnosticsTextSize characters.
    std::snprintf(text, kDiagnosticsTextSize,
                  "ACK OK Response:     %" PRIu64 "\nACK FAULT Response:  %" PRIu64 "\nACK WAIT Response:   %" PRIu64
                  "\nACK Protocol Errors: %" PRIu64 "\nFault Address:       %8.8X\nLast Address:        %8.8X\n",
                  load64(block), load64(block + 16), load64(block + 8), load64(block + 24), load32(block + 36),
                  load32(block + 32));
    return 0;
}

unsigned char Emu_if_quiver::EmuProbeInfo(unsigned probe, unsigned type, unsigned char *reply, unsigned *length)
{
    trace("Nc: emu ProbeInfo %d 0x%X\n", probe, type);
    if (length)
        *length = 0;
    Client_lib &lib = gdbstub::client_lib();
    if (!lib.qvrclient_ProbeInfo)
        return kMissingEntry;
    const unsigned char status = lib.qvrclient_ProbeInfo(probe, type, reply);
    // Byte 1 of the reply is the data length and the data starts at byte 2. It is read only after
    // success, so a failed request reports length zero whatever the reply buffer holds.
    if (status == 0 && length)
        *length = reply[1];
    return status;
}

const char *Emu_if_quiver::EmuProbeCapabilities(unsigned probe, ProbeCaps *caps)
{
    *caps = ProbeCaps{};
    // Cleared together with the result above, so that a failure cannot leave capabilities from an
    // earlier call in place.
    unsigned char reply[QVRCLIENT_PROBE_INFO_SIZE] = {};
    unsigned length = 0;
    const unsigned char status = EmuProbeInfo(probe, 0xF0, reply, &length);
    if (status != 0)
        return Client_lib::StatusText(status);
    // An empty answer counts as success with no capability set.
    if (length == 0)
        return nullptr;
    // Only the first data byte is evaluated, even when the length is larger. For example 0x13 is
    // 0x01, 0x02 and 0x10 together and sets swd, jtag and atomic.
    const unsigned char bits = reply[2];
    caps->swd = bits & 0x01;
    caps->jtag = bits & 0x02;
    caps->swo_uart = bits & 0x04;
    caps->swo_manchester = bits & 0x08;
    caps->atomic = bits & 0x10;
    caps->timer = bits & 0x20;
    caps->swo_streaming = bits & 0x40;
    return nullptr;
}

unsigned char Emu_if_quiver::EmuSwvTransport(unsigned probe, unsigned char transport)
{
    trace("Nc: emu SWV_Transport %d %d\n", probe, transport);
    Client_lib &lib = gdbstub::client_lib();
    // The SWV requests return the raw status and no text, so that EmuSwoEnable can test it and
    // decide which failure to report.
    return lib.qvrclient_SWV_Transport ? lib.qvrclient_SWV_Transport(probe, transport) : kMissingEntry;
}

unsigned char Emu_if_quiver::EmuSwvMode(unsigned probe, unsigned char mode)
{
    trace("Nc: emu SWV_Mode %d %d\n", probe, mode);
    Client_lib &lib = gdbstub::client_lib();
    return lib.qvrclient_SWV_Mode ? lib.qvrclient_SWV_Mode(probe, mode) : kMissingEntry;
}

unsigned char Emu_if_quiver::EmuSwvControl(unsigned probe, unsigned char control)
{
    trace("Nc: emu SWV_Control %d %d\n", probe, control);
    Client_lib &lib = gdbstub::client_lib();
    return lib.qvrclient_SWV_Control ? lib.qvrclient_SWV_Control(probe, control) : kMissingEntry;
}

unsigned char Emu_if_quiver::EmuSwvBaudrate(unsigned probe, unsigned baud, unsigned *actual)
{
    trace("Nc: emu SWV_Baudrate %d %d\n", probe, baud);
    Client_lib &lib = gdbstub::client_lib();
    if (!lib.qvrclient_SWV_Baudrate)
        return kMissingEntry;
    // A local receives the rate, so the library has a valid destination even when the caller
    // passes null. Once the library is called, the caller's value is written on failure too; with
    // an absent entry point it stays as it was.
    unsigned set = 0;
    const unsigned char status = lib.qvrclient_SWV_Baudrate(probe, baud, &set);
    if (actual)
        *actual = set;
    return status;
}

const char *Emu_if_quiver::EmuSwoEnable(unsigned probe, unsigned baud, unsigned transport, unsigned *actual)
{
    // Transport 0 means switching off: transport first, then mode, and baud and actual are not
    // used. Both requests are sent even if the first one fails.
    if (transport == 0) {
        const unsigned char status = EmuSwvTransport(probe, 0);
        (void)EmuSwvMode(probe, 0); // the transport's answer decides
        return Client_lib::StatusText(status);
    }
    // Switching on goes mode, transport, baud rate. Nothing has been changed yet if the mode is
    // refused, so there is nothing to undo here. EmuSwvControl is not called by this method.
    if (const unsigned char status = EmuSwvMode(probe, 1))
        return Client_lib::StatusText(status);
    // The value is narrowed to a byte for the request, so it has to lie within 1 to 255.
    if (const unsigned char status = EmuSwvTransport(probe, static_cast<unsigned char>(transport))) {
        (void)EmuSwvMode(probe, 0); // undone as far as it went; the first failure is reported
        return Client_lib::StatusText(status);
    }
    // A refused rate takes back transport and mode in the reverse of the order in which they were
    // set. The results of the undo are dropped so that the rate's status is what the caller sees.
    if (const unsigned char status = EmuSwvBaudrate(probe, baud, actual)) {
        (void)EmuSwvTransport(probe, 0);
        (void)EmuSwvMode(probe, 0);
        return Client_lib::StatusText(status);
    }
    return nullptr;
}
