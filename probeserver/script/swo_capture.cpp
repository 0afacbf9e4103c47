// SWOCAPTURE: the probe's trace capabilities, the SWO and TPIU/ITM set-up,
// a diagnostic capture of trace bytes, and the clean-up.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "armdebug/debug_registers.h"
#include "probeserver/common/probe_status.h"
#include "probeserver/script/probe_commands.h"

namespace quiver::script {
namespace {

using probe::ProbeResult;

constexpr std::int32_t kSwoBase = 144'000'000 / 16;
constexpr std::int32_t kMaxDivider = 65535;
constexpr std::int32_t kMaxPrescaler = 8192;
constexpr std::int32_t kMaxBaud = 3'000'000;

constexpr std::uint32_t kDemcr = armdebug::Demcr::kAddress;
constexpr std::uint32_t kTraceEnable = armdebug::Demcr::kTrcEna;
constexpr std::uint32_t kDbgmcuCr = 0xE0042004;
constexpr std::uint32_t kTpiuCspsr = 0xE0040004;
constexpr std::uint32_t kTpiuAcpr = 0xE0040010;
constexpr std::uint32_t kTpiuSppr = 0xE00400F0;
constexpr std::uint32_t kTpiuFfcr = 0xE0040304;
constexpr std::uint32_t kDwtCtrl = 0xE0001000;
constexpr std::uint32_t kDwtCyccnt = 0xE0001004;
constexpr std::uint32_t kItmLock = 0xE0000FB0;
constexpr std::uint32_t kItmTcr = 0xE0000E80;
constexpr std::uint32_t kItmTer = 0xE0000E00;
constexpr std::uint32_t kItmTpr = 0xE0000E40;
constexpr std::uint32_t kTraceFlag = 0x400000E4;
constexpr std::uint32_t kUnlockKey = 0xC5ACCE55;

constexpr int kRounds = 100;
constexpr int kRetries = 10000;
constexpr std::size_t kDataRoom = 2044;
// Polls between the turns other sessions get.
constexpr int kPollsPerTurn = 64;

std::uint32_t le32(const std::uint8_t *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

SwoPrescale swo_prescaler_search(std::int32_t core_clock)
{
    SwoPrescale result;
    result.baud = core_clock;
    if (core_clock <= 0)
        return result;
    std::int32_t i = core_clock >= kSwoBase ? 1 : (kSwoBase + core_clock - 1) / core_clock;
    for (; i < kMaxDivider; ++i) {
        const std::int32_t rate = kSwoBase / i;
        const std::int32_t tolerance = rate * 3 / 100;
        std::int32_t q = core_clock / rate;
        if (core_clock % rate == 0 || q >= kMaxPrescaler)
            continue;
        if (q < 1)
            q = 1;
        const std::int32_t baud = core_clock / q;
        const std::int32_t difference = baud > rate ? baud - rate : rate - baud;
        if (difference <= tolerance && baud <= kMaxBaud) {
            result.baud = baud;
            result.prescaler = q;
            return result;
        }
    }
    return result;
}

void ScriptProbeCommands::swo_report_capabilities(ScriptInterpreter &in, std::uint32_t probe)
{
    std::vector<std::uint8_t> answer(64);
    std::uint32_t bytes = 0;
    if (!api_.probeInfo(probe, 0xF0, answer, bytes).ok() || bytes < 2)
        return;
    const std::size_t length = std::min<std::size_t>(answer[1], bytes - 2);
    const std::uint8_t *caps = answer.data() + 2;
    if (length > 0) {
        if (caps[0] & 0x01)
            in.print("SWD");
        if (caps[0] & 0x02)
            in.print("+JTAG");
        if (caps[0] & 0x04)
            in.print("\nSWO UART");
        if (caps[0] & 0x08)
            in.print("+Manchester");
    }
    // An information answer as data bytes: command, length, then the data.
    auto query = [&](std::uint8_t id, std::vector<std::uint8_t> &data) {
        std::vector<std::uint8_t> raw(64);
        std::uint32_t got = 0;
        data.clear();
        if (!api_.probeInfo(probe, id, raw, got).ok() || got < 2)
            return false;
        const std::size_t n = std::min<std::size_t>(raw[1], got - 2);
        data.assign(raw.begin() + 2, raw.begin() + 2 + static_cast<std::ptrdiff_t>(n));
        return true;
    };
    std::vector<std::uint8_t> data;
    const std::uint32_t buffer = query(0xFD, data) && data.size() == 4 ? le32(data.data()) : 0;
    in.print("  %d byte buffer", static_cast<int>(buffer));
    if (length > 0) {
        if (caps[0] & 0x10)
            in.print("\nAtomic");
        if (caps[0] & 0x20)
            in.print("+Sequence Commands");
        if (caps[0] & 0x40) {
            const std::uint32_t timer = query(0xF1, data) && data.size() == 8 ? le32(data.data()) : 0;
            in.print("\nTest Domain Timer  Frequency: %d", static_cast<int>(timer));
        }
    }
    if (length > 1 && (caps[1] & 0x01)) {
        int count = 0;
        int size = 0;
        if (query(0xF2, data) && data.size() == 4) {
            count = data[0] | data[1] << 8;
            size = data[2] | data[3] << 8;
        }
        in.print("\nTrace Data Management BlockCount: %d Blocksize: %d", count, size);
    }
    in.print("\n\n");
}

void ScriptProbeCommands::swo_capture(ScriptInterpreter &in)
{
    static constexpr const char *kUsage = "Usage: SWOCAPTURE {[THIS] | [<ProbeIndex> <CoreIndex>]} <CoreClock>\n";
    std::uint32_t probe = 0;
    std::uint32_t core = 0;
    if (!read_pc(in, probe, core))
        return;
    const std::uint32_t clock = in.eval_expression();
    // A clock of 0 would divide by zero, one above 0x7FFFFFFF turn negative.
    if (in.pending_error() == 0 && (clock == 0 || clock > 0x7FFFFFFF))
        in.set_pending_error(kCliSyntaxError);
    if (in.report_pending(kUsage))
        return;
    const SwoPrescale prescale = swo_prescaler_search(static_cast<std::int32_t>(clock));

    swo_report_capabilities(in, probe);

    const ProbeResult mode = api_.swoMode(probe, 1);
    if (mode.ok()) {
        in.print("SWO %s Mode", "UART");
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "Status: %02X  (%s)", mode.status(), "Off");
        in.print("SWO %s Mode", text);
    }
    in.print(", Transport %s\n", api_.swoTransport(probe, 1).ok() ? "DAP_SWO_Data" : "None");
    std::uint32_t rate = 0;
    if (!api_.swoBaudrate(probe, static_cast<std::uint32_t>(prescale.baud), rate).ok())
        rate = 0;
    in.print("Baudrate: %d (prescaled by %d = %dHz)\n", static_cast<int>(rate), prescale.prescaler,
             static_cast<int>(rate * static_cast<std::uint32_t>(prescale.prescaler)));
    std::uint32_t trace_status = 0;
    std::uint32_t waiting = 0;
    if (api_.swoStatus(probe, trace_status, waiting).ok()) {
        in.print("Trace Status: Capture %s", (trace_status & 0x01) ? "active" : "inactive");
        in.print(" Stream %s", (trace_status & 0x40) ? "error" : "ok");
        in.print(" Buffer %s\n", (trace_status & 0x80) ? "overrun" : "ok");
        in.print("Trace Count %d\n", static_cast<int>(waiting));
    }

    // Target set-up: each write only after the one before it went through.
    std::uint32_t value = 0;
    ProbeResult status = read32(probe, core, kDemcr, value);
    if (status.ok() && !(value & kTraceEnable))
        status = write32(probe, core, kDemcr, value | kTraceEnable);
    if (status.ok())
        status = write32(probe, core, kDbgmcuCr, 0x27);
    if (status.ok())
        status = write32(probe, core, kTpiuCspsr, 1);
    // The TPIU divides by ACPR + 1.
    if (status.ok())
        status = write32(probe, core, kTpiuAcpr, static_cast<std::uint32_t>(prescale.prescaler - 1));
    if (status.ok())
        status = read32(probe, core, kTpiuAcpr, value);
    if (status.ok())
        status = write32(probe, core, kTpiuSppr, 2);
    if (status.ok())
        status = write32(probe, core, kTpiuFfcr, 0);
    std::uint32_t dwt_ctrl = 0;
    if (status.ok())
        status = read32(probe, core, kDwtCtrl, dwt_ctrl);
    if (status.ok() && (dwt_ctrl & (1u << 31))) {
        in.print("Trace sampling and exception trace not supported\n");
        return;
    }
    if (status.ok() && (dwt_ctrl & (1u << 29))) {
        in.print("Cycle counter not supported\n");
        return;
    }

    if (status.ok())
        status = write32(probe, core, kItmLock, kUnlockKey);
    if (status.ok())
        status = write32(probe, core, kItmTcr, 0x0001031B);
    if (status.ok())
        status = write32(probe, core, kItmTer, 0xFFFFFFFF);
    if (status.ok())
        status = write32(probe, core, kItmTpr, 0);
    if (status.ok())
        status = write32(probe, core, kDwtCyccnt, 0);
    if (status.ok())
        status = read32(probe, core, kDwtCtrl, dwt_ctrl);
    dwt_ctrl = (dwt_ctrl & ~0x0E00u) | 0x101E;
    if (status.ok())
        status = write32(probe, core, kDwtCtrl, dwt_ctrl);
    if (status.ok())
        status = write32(probe, core, kDwtCtrl, dwt_ctrl | 1);
    if (status.ok())
        status = api_.swoControl(probe, 1);
    if (status.ok())
        (void)write32(probe, core, kTraceFlag, 1);

    // The polls run under the server lock; every few of them the other
    // sessions get a turn, and a stopping server ends the capture.
    std::vector<std::uint8_t> data(kDataRoom);
    bool last_read_ok = false;
    bool serving = true;
    int polls = 0;
    for (int round = 0; round < kRounds && serving; ++round) {
        server::SwoDataHeader header;
        std::uint32_t bytes = 0;
        ProbeResult read = probe::status::kOk;
        for (int attempt = 0; attempt <= kRetries; ++attempt) {
            if (++polls % kPollsPerTurn == 0 && !in.host().wait(0)) {
                serving = false;
                break;
            }
            read = api_.swoData(probe, data, header, bytes);
            if (read.ok() && (header.traceStatus & 0x01) && bytes > 0)
                break;
        }
        last_read_ok = read.ok();
        if (!serving || !(header.traceStatus & 0x01) || bytes == 0)
            continue;
        if (header.traceStatus & 0x40) {
            in.print("Trace Stream Error\n");
        } else if (header.traceStatus & 0x80) {
            in.print("Trace Buffer Overrun\n");
        } else {
            for (std::uint32_t line = 0; line < bytes; line += 16) {
                std::string text;
                char cell[8];
                for (std::uint32_t i = line; i < std::min<std::uint32_t>(bytes, line + 16); ++i) {
                    std::snprintf(cell, sizeof cell, "%2.2X  ", data[i]);
                    text += cell;
                }
                in.print("%s\n", text.c_str());
            }
        }
    }

    if (last_read_ok)
        (void)write32(probe, core, kDwtCtrl, dwt_ctrl & ~0x1E1Eu);
    if (api_.swoControl(probe, 0).ok())
        (void)api_.swoMode(probe, 0);
    (void)write32(probe, core, kItmLock, kUnlockKey);
    (void)write32(probe, core, kItmTcr, 0);
    if (!succeeded(in, write32(probe, core, kTraceFlag, 0)))
        return;
    in.print("Read SWO Data %d times\n", kRounds);
}

} // namespace quiver::script
