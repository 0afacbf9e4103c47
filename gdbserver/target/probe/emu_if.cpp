/*
 * Turns the server's options into the starting state of a probe interface and gives derived
 * classes two shared tools: one records the first error, the other folds a DP status word into a
 * summary byte. Construction only stores settings and contacts no probe. Once an error is
 * recorded, connection_state stays in error and later texts pass through unrecorded until other
 * code changes that state.
 */
#include "gdbserver/target/probe/emu_if.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace gdbstub {

const char *EmuStateName(int state)
{
    switch (state) {
    case kStateNotConnected:
        return "NotConnected";
    case kStateInError:
        return "InError";
    case kStateConnected:
        return "Connected";
    case kStateConnectedReset:
        return "Connected&Reset";
    default:
        return "Unknown";
    }
}

// Expects one bit: a combined value such as 0x03 matches no case and gives an empty string.
const char *EmuStickyBitName(std::uint8_t bit)
{
    switch (bit) {
    case kStickyWait:
        return "WAIT ";
    case kStickyFault:
        return "FAULT ";
    case kStickyComp:
        return "COMP ";
    case kStickyProtocol:
        return "PROTCOL ";
    case kStickyPower:
        return "POWER ";
    case kStickyWireError:
        return "WIRERR ";
    default:
        return "";
    }
}

} // namespace gdbstub

Emu_if::Emu_if(const Gdb_remote *config) : DpAp_types(true)
{
    // Precedes the null check so that the selection is filled even without a configuration;
    // wire_type then stays kWireUnset.
    std::strcpy(wire_selection, ":SWD");
    if (!config)
        return;
    emulator_speed = config->speed_khz > 0 ? static_cast<unsigned>(config->speed_khz) : 0;
    attach = config->attach;
    packed_transfers = config->packed_transfers;
    dap_stride = static_cast<unsigned>(config->dap_stride);
    core_index = config->core_index;
    probe_index = config->probe_handle > 0 ? static_cast<unsigned>(config->probe_handle) : 0;
    probe_serial = config->probe_serial;
    server_port = config->quiver_port;
    if (config->wire) {
        // Upper-cased, cut to the selection's size: a long option still selects a wire.
        char option[kWireSelectionSize] = {};
        // Stops one short of the size, so the zeroed last byte still ends the string. The cast
        // matters because toupper is undefined for negative char values.
        for (unsigned i = 0; i + 1 < kWireSelectionSize && config->wire[i]; ++i)
            option[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(config->wire[i])));
        wire_option_given = 5;
        if (std::strstr(option, "JTAG")) {
            std::strcpy(wire_selection, ":JTAG");
            wire_type = kWireJtag;
        } else {
            wire_type = kWireSwd;
        }
    }
}

Emu_if::~Emu_if()
{
    std::free(probe_information);
}

const char *Emu_if::EReturnEmuError(const char *text)
{
    if (!text || connection_state == kStateInError)
        return text;
    previous_state = connection_state;
    connection_state = kStateInError;
    last_error_text = text;
    unsigned code = 0;
    // The digits are read as hexadecimal and class 'e' adds 0x100: "Ee(34)" gives 0x134. A text
    // without a code, such as "Ec: read", ends up as 0xFFFFFFFF.
    if (text[0] == 'E' && text[1] && text[2] == '(') {
        code = static_cast<unsigned>(std::strtoul(text + 3, nullptr, 16));
        if (code != 0 && text[1] == 'e')
            code += 0x100;
    }
    last_error_code = code != 0 ? code : static_cast<unsigned>(-1);
    if (error_handler)
        error_handler(this, kErrorRecorded);
    return text;
}

std::uint8_t Emu_if::EComputeSticky(std::uint32_t ctrl_stat, std::uint8_t ack)
{
    if (ack != 0 && ack != ACK_OK)
        return 0x88;
    std::uint8_t summary = 0;
    using armdebug::CtrlStat;
    if (ctrl_stat & CtrlStat::kStickyErr)
        summary |= kStickyFault;
    if (ctrl_stat & CtrlStat::kStickyCmp)
        summary |= kStickyComp;
    if (ctrl_stat & CtrlStat::kWDataErr)
        summary |= kStickyProtocol;
    // Overrun counts as WAIT only when no fault, compare or write-data bit is set. Power is added
    // afterwards so that it cannot hide the WAIT.
    if (summary == 0 && (ctrl_stat & CtrlStat::kStickyOrun))
        summary = kStickyWait;
    if (ctrl_stat & (CtrlStat::kCSysPwrUpAck | CtrlStat::kCDbgPwrUpAck))
        summary |= kStickyPower;
    return summary;
}
