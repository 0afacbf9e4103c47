#include "probeserver/drivers/dap_jtag.h"

#include "probeserver/drivers/dap_commands.h"

#include <array>
#include <deque>

namespace quiver::drivers::dap {

using namespace probe::status;

namespace {

// The full TAP controller: next state for TMS 0 and TMS 1.
enum Full : std::uint8_t {
    Tlr,
    Rti,
    SelDr,
    CapDr,
    ShDr,
    Ex1Dr,
    PauDr,
    Ex2Dr,
    UpdDr,
    SelIr,
    CapIr,
    ShIr,
    Ex1Ir,
    PauIr,
    Ex2Ir,
    UpdIr,
    FullCount
};
constexpr std::array<std::array<Full, 2>, FullCount> kNext = {{
    {Rti, Tlr},
    {Rti, SelDr},
    {CapDr, SelIr},
    {ShDr, Ex1Dr},
    {ShDr, Ex1Dr},
    {PauDr, UpdDr},
    {PauDr, Ex2Dr},
    {ShDr, UpdDr},
    {Rti, SelDr},
    {CapIr, Tlr},
    {ShIr, Ex1Ir},
    {ShIr, Ex1Ir},
    {PauIr, UpdIr},
    {PauIr, Ex2Ir},
    {ShIr, UpdIr},
    {Rti, SelDr},
}};
constexpr std::array<Full, kTapStateCount> kFullOf = {Tlr, Rti, ShDr, Ex1Dr, PauDr, ShIr, Ex1Ir, PauIr, UpdDr, UpdIr};

TapMove shortestMove(Full from, Full to)
{
    struct Path {
        Full state;
        TapMove move;
    };
    std::array<bool, FullCount> seen{};
    std::deque<Path> open{{from, {}}};
    seen[from] = true;
    while (!open.empty()) {
        const Path p = open.front();
        open.pop_front();
        if (p.state == to && p.move.bitCount > 0)
            return p.move;
        for (std::uint8_t tms = 0; tms < 2; ++tms) {
            const Full next = kNext[p.state][tms];
            TapMove move{static_cast<std::uint8_t>(p.move.bitCount + 1),
                         static_cast<std::uint8_t>(p.move.tmsBits | tms << p.move.bitCount)};
            if (next == to)
                return move;
            if (!seen[next]) {
                seen[next] = true;
                open.push_back({next, move});
            }
        }
    }
    return {};
}

std::array<std::array<TapMove, kTapStateCount>, kTapStateCount> buildTable()
{
    std::array<std::array<TapMove, kTapStateCount>, kTapStateCount> table{};
    for (std::size_t from = 0; from < kTapStateCount; ++from)
        for (std::size_t to = 0; to < kTapStateCount; ++to)
            if (from != to)
                table[from][to] = shortestMove(kFullOf[from], kFullOf[to]);
    return table;
}

constexpr std::array<JtagIdEntry, 8> kJtagIds = {{
    {0x4BA00477, 4, "ARM: SWJ-DP"},
    {0x4AA00467, 4, "?-DP"},
    {0x17900F0F, 4, "ARM926-early"},
    {0x07926F0F, 4, "ARM926"},
    {0x0596802B, 4, "ARM968"},
    {0x1B900F0F, 4, "ARM9ES ETB"},
    {0x4F1F0F0F, 4, "ARM7TDMI-S"},
    {0x0BA01477, 4, "ARM: DAP-LITE"},
}};

} // namespace

TapMove tapStateTable(TapState from, TapState to)
{
    static const auto table = buildTable();
    return table[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)];
}

std::optional<JtagIdEntry> findJtagId(std::uint32_t idcode)
{
    for (const JtagIdEntry &entry : kJtagIds)
        if (entry.idcode == idcode)
            return entry;
    return std::nullopt;
}

ProbeResult jtagSequence(ProbeRecord &record, std::span<const JtagRun> sequences, std::vector<std::uint8_t> *tdo)
{
    if (sequences.size() > 255)
        return kProbeFailure;
    DapPacket packet(record, JtagSequence);
    packet.put8(static_cast<std::uint32_t>(sequences.size()));
    std::size_t captured = 0;
    for (const dap::JtagRun &s : sequences) {
        if (s.cycles == 0 || s.cycles > 64)
            return kProbeFailure;
        packet.put8((s.captureTdo ? 0x80u : 0u) | (s.tms ? 0x40u : 0u) | (s.cycles & 0x3Fu));
        const unsigned bytes = (s.cycles + 7u) / 8u;
        for (unsigned i = 0; i < bytes; ++i)
            packet.put8(static_cast<std::uint32_t>(s.tdi >> (8 * i)));
        if (s.captureTdo)
            captured += bytes;
    }
    const ProbeResult status = statusAnswer(packet);
    if (status != kOk)
        return status;
    if (tdo != nullptr) {
        if (!packet.has(2 + captured))
            return kTransferError;
        const auto bytes = packet.answerBytes(2, captured);
        tdo->assign(bytes.begin(), bytes.end());
    }
    return kOk;
}

ProbeResult tapMove(ProbeRecord &record, TapState to)
{
    std::vector<JtagRun> runs;
    if (record.tapState != to) {
        const TapMove move = tapStateTable(record.tapState, to);
        for (std::uint8_t i = 0; i < move.bitCount; ++i) {
            const bool tms = (move.tmsBits >> i) & 1;
            if (runs.empty() || runs.back().tms != tms)
                runs.push_back({0, tms, false, 0});
            ++runs.back().cycles;
        }
    }
    const ProbeResult status = jtagSequence(record, runs, nullptr);
    if (status == kOk)
        record.tapState = to;
    return status;
}

ProbeResult jtagConfigure(ProbeRecord &record, std::span<const std::uint8_t> irLengths)
{
    if (irLengths.size() > 255)
        return kProbeFailure;
    DapPacket packet(record, JtagConfigure);
    packet.put8(static_cast<std::uint32_t>(irLengths.size()));
    packet.putBytes(irLengths);
    return statusAnswer(packet);
}

ProbeResult jtagIdcode(ProbeRecord &record, std::uint8_t tapIndex, std::uint32_t &idcode)
{
    DapPacket packet(record, JtagIdcode);
    packet.put8(tapIndex);
    const ProbeResult status = packet.exchange();
    if (status != kOk)
        return status;
    if (!packet.has(6) || packet.byte(1) != 0)
        return kTransferError;
    idcode = packet.u32(2);
    return kOk;
}

} // namespace quiver::drivers::dap
