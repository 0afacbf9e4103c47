// Block reads of target RAM through quiverserv (RPC code 39) against the
// floor the probe's packet rules set: the packets such a read needs, each
// exchanged with a second, identical simulated probe. Ours / floor shows
// what the server, the RPC and the driver add to the packet traffic.
//
// Then the same on targetsim's timing mode (a full-speed USB link model,
// modelled time): a 64 KB read on HID and bulk probes (64-byte packets) that
// report packet counts 1 (one in flight), 2, 4 and 8, in KB/s beside the
// link's floor: exchanges x 1 ms for HID, the probe's 100 us per packet for
// bulk (19 packets a frame each way carry the bytes in less).
#include "ratio_reporter.h"
#include "tests/probeserver/rpc_client.h"
#include "tests/probeserver/server_process.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/probeserver/test_ports.h"
#include "tests/targetsim/sim_client.h"

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>

using namespace quiver::test;

namespace {

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kPacketSize = 64;
// Words a DAP_TransferBlock packet carries: the answer's 4-byte head and
// the command's request byte leave (size - 5) / 4.
constexpr std::uint32_t kWordsPerBlockPacket = (kPacketSize - 5) / 4;
constexpr std::uint32_t kWrapBytes = 1024; // auto-increment wrap of a Cortex-M7 core record

// Packets an aligned read of `bytes` needs: per run (at most 1,024 words,
// never across the wrap) one DAP_Transfer packet with its TAR (the first
// run's also with SELECT and CSW) and its blocks.
std::uint32_t packetsNeeded(std::uint32_t address, std::uint32_t bytes)
{
    std::uint32_t packets = 0;
    std::uint32_t words = bytes / 4;
    while (words > 0) {
        std::uint32_t run = std::min<std::uint32_t>(words, 1024);
        run = std::min(run, (kWrapBytes - address % kWrapBytes) / 4);
        packets += 1 + (run + kWordsPerBlockPacket - 1) / kWordsPerBlockPacket;
        address += 4 * run;
        words -= run;
    }
    return packets;
}

// The daemon with two probes, quiverserv on SIM-A with its wire up, and a
// direct connection to SIM-B for the reference.
struct Rig {
    Rig()
    {
        daemon.start({"SIM-A", "SIM-B"});
        folder.write("Scripts/probetable.csv", kSimHidRow);
        const std::uint16_t port = freeLoopbackPort();
        ServerLaunch launch = launchIn(folder, {"--no-telnet-defaults", "--port", std::to_string(port)});
        launch.environment = {"QUIVER_SIM_SOCKET=" + daemon.socket()};
        server = std::make_unique<ServerProcess>(launch);
        std::optional<RpcClient> c = RpcClient::connect(port);
        if (!c)
            throw std::runtime_error("quiverserv does not listen");
        client.emplace(std::move(*c));
        for (std::uint32_t code : {26u, 47u, 42u}) {
            const std::optional<RpcReply> reply = client->call(code, 1, {0, 1, 0, 0});
            if (!reply || reply->status != 0)
                throw std::runtime_error("probe set-up failed at RPC code " + std::to_string(code));
        }
        if (!reference.connect(daemon.socket()) || reference.open(1, "SIM-B") != TargetSim::Protocol::Opened)
            throw std::runtime_error("reference probe does not open");
    }

    std::uint32_t packetsLogged()
    {
        TargetSim::SimClient sim;
        if (!sim.connect(daemon.socket()))
            return 0;
        const std::string answer = sim.control("packet-count SIM-A").value_or("");
        return answer.rfind("ok ", 0) == 0 ? static_cast<std::uint32_t>(std::stoul(answer.substr(3))) : 0;
    }
    void clearLog()
    {
        TargetSim::SimClient sim;
        if (sim.connect(daemon.socket()))
            (void)sim.control("clear-log SIM-A");
    }

    SimDaemon daemon;
    TempFolder folder;
    std::unique_ptr<ServerProcess> server;
    std::optional<RpcClient> client;
    TargetSim::SimClient reference;
};

Rig &rig()
{
    static Rig instance;
    return instance;
}

std::map<std::uint32_t, std::uint32_t> g_sent; // bytes -> packets per read, from the log

void BM_read_ours(benchmark::State &state)
{
    const auto bytes = static_cast<std::uint32_t>(state.range(0));
    Rig &r = rig();
    r.clearLog();
    std::uint64_t reads = 0;
    for (auto _ : state) {
        const std::optional<RpcReply> reply = r.client->call(39, 1, {0, kRam, bytes, 0});
        if (!reply || reply->status != 0) {
            state.SkipWithError("read failed");
            break;
        }
        ++reads;
    }
    if (reads > 0)
        g_sent[bytes] = static_cast<std::uint32_t>(r.packetsLogged() / reads);
    state.counters["packets"] = g_sent[bytes];
    state.counters["model"] = packetsNeeded(kRam, bytes);
}

void BM_read_floor(benchmark::State &state)
{
    const auto bytes = static_cast<std::uint32_t>(state.range(0));
    Rig &r = rig();
    const std::uint32_t packets = packetsNeeded(kRam, bytes);
    // DAP_Info "packet size": the cheapest exchange the probe answers.
    const TargetSim::Bytes ask = {0x00, 0xFF};
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < packets; ++i) {
            if (!r.reference.transact(ask)) {
                state.SkipWithError("reference probe silent");
                return;
            }
        }
    }
    state.counters["model"] = packets;
}

BENCHMARK(BM_read_ours)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_read_floor)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

// --- the timing mode ---

constexpr std::uint32_t kTimedReadBytes = 64 * 1024;
constexpr std::uint32_t kRpcBlockBytes = 16 * 1024; // the most one RPC code 39 reads
constexpr double kFrameMs = 1.0;
constexpr double kBulkProbeMsPerPacket = 0.1;
constexpr const char *kBulk64Row = "0x1209, 0xDA43, 64, 1, 1, 1, 0, 0, \"CMSIS-DAP#WINUSB\", 0xFF00, -1, 0xFFFF\n";

std::uint32_t timedPacketsNeeded()
{
    return kTimedReadBytes / kRpcBlockBytes * packetsNeeded(kRam, kRpcBlockBytes);
}

// One timed daemon with one probe, and quiverserv with its wire up on it.
struct TimedRig {
    TimedRig(bool bulk, unsigned packetCount)
    {
        daemon.startWith({bulk ? "bulk:SIM-T" : "hid:SIM-T"},
                         {"--link-timing", "--packet-count", std::to_string(packetCount), "--bulk-packet-size", "64"});
        folder.write("Scripts/probetable.csv", bulk ? kBulk64Row : kSimHidRow);
        const std::uint16_t port = freeLoopbackPort();
        ServerLaunch launch = launchIn(folder, {"--no-telnet-defaults", "--port", std::to_string(port)});
        launch.environment = {"QUIVER_SIM_SOCKET=" + daemon.socket()};
        server = std::make_unique<ServerProcess>(launch);
        std::optional<RpcClient> c = RpcClient::connect(port);
        if (!c)
            throw std::runtime_error("quiverserv does not listen");
        client.emplace(std::move(*c));
        for (std::uint32_t code : {26u, 47u, 42u}) {
            const std::optional<RpcReply> reply = client->call(code, 1, {0, 1, 0, 0});
            if (!reply || reply->status != 0)
                throw std::runtime_error("timed probe set-up failed at RPC code " + std::to_string(code));
        }
        if (!sim.connect(daemon.socket()))
            throw std::runtime_error("no control connection");
    }
    // Modelled microseconds.
    double clock()
    {
        const std::string answer = sim.control("clock").value_or("");
        return answer.rfind("ok ", 0) == 0 ? std::stod(answer.substr(3)) : 0.0;
    }

    SimDaemon daemon;
    TempFolder folder;
    std::unique_ptr<ServerProcess> server;
    std::optional<RpcClient> client;
    TargetSim::SimClient sim;
};

std::map<std::tuple<bool, unsigned>, double> g_timedMs; // (bulk, packet count) -> ms per 64 KB

void BM_timed_read(benchmark::State &state)
{
    const bool bulk = state.range(0) != 0;
    const auto packetCount = static_cast<unsigned>(state.range(1));
    TimedRig r(bulk, packetCount);
    double total = 0;
    for (auto _ : state) {
        const double start = r.clock();
        for (std::uint32_t done = 0; done < kTimedReadBytes; done += kRpcBlockBytes) {
            const std::optional<RpcReply> reply = r.client->call(39, 1, {0, kRam + done, kRpcBlockBytes, 0});
            if (!reply || reply->status != 0) {
                state.SkipWithError("timed read failed");
                return;
            }
        }
        const double took = (r.clock() - start) / 1e6;
        total += took;
        state.SetIterationTime(took);
    }
    g_timedMs[{bulk, packetCount}] = total / static_cast<double>(state.iterations()) * 1000;
    state.counters["KB/s"] = kTimedReadBytes / 1024.0 / (total / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_timed_read)
    ->ArgNames({"bulk", "count"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void printTimedTable()
{
    if (g_timedMs.empty())
        return;
    const double packets = timedPacketsNeeded();
    const double floors[2] = {packets * kFrameMs, packets * kBulkProbeMsPerPacket};
    std::printf("\nTiming mode, 64 KB read through quiverserv (%u packets), modelled time\n",
                static_cast<unsigned>(packets));
    std::printf("%-6s %-7s %10s %10s %12s %10s\n", "link", "count", "ms", "KB/s", "x 1 in flight", "x floor");
    for (const auto &[key, ms] : g_timedMs) {
        const auto &[bulk, count] = key;
        const auto one = g_timedMs.find({bulk, 1u});
        const double oneMs = one != g_timedMs.end() ? one->second : 0;
        std::printf("%-6s %-7u %10.1f %10.1f %12.2f %10.2f\n", bulk ? "bulk" : "HID", count, ms,
                    kTimedReadBytes / 1024.0 / (ms / 1000), oneMs > 0 ? oneMs / ms : 0.0, ms / floors[bulk ? 1 : 0]);
    }
    for (int bulk = 0; bulk < 2; ++bulk)
        std::printf("%-6s %-7s %10.1f %10.1f %12s %10s\n", bulk ? "bulk" : "HID", "floor", floors[bulk],
                    kTimedReadBytes / 1024.0 / (floors[bulk] / 1000), "", "1.00");
}

} // namespace

int main(int argc, char **argv)
{
    const int result = OruBench::runWithRatios(argc, argv, "block read (bytes)", "floor");
    std::printf("\n%-12s %16s %16s\n", "bytes", "packets sent", "packets needed");
    for (const auto &[bytes, sent] : g_sent)
        std::printf("%-12u %16u %16u\n", bytes, sent, packetsNeeded(kRam, bytes));
    printTimedTable();
    return result;
}
