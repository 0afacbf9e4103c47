// Block reads of target RAM through quiverserv (RPC code 39) against the
// floor the probe's packet rules set: the packets such a read needs, each
// exchanged with a second, identical simulated probe. Ours / floor shows
// what the server, the RPC and the driver add to the packet traffic.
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

using namespace quiver::test;

namespace {

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kPacketSize = 64;
// Words a DAP_TransferBlock packet carries: the answer's 4-byte head and
// the command's request byte leave (size - 5) / 4.
constexpr std::uint32_t kWordsPerBlockPacket = (kPacketSize - 5) / 4;
constexpr std::uint32_t kWrapBytes = 1024; // auto-increment wrap of a Cortex-M7 core record

// Packets an aligned read of `bytes` needs: SELECT and CSW, then per run
// (at most 1,024 words, never across the wrap) its TAR and its blocks.
std::uint32_t packetsNeeded(std::uint32_t address, std::uint32_t bytes)
{
    std::uint32_t packets = 2;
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

} // namespace

int main(int argc, char **argv)
{
    const int result = OruBench::runWithRatios(argc, argv, "block read (bytes)", "floor");
    std::printf("\n%-12s %16s %16s\n", "bytes", "packets sent", "packets needed");
    for (const auto &[bytes, sent] : g_sent)
        std::printf("%-12u %16u %16u\n", bytes, sent, packetsNeeded(kRam, bytes));
    return result;
}
