// A 64 KB MemReadN of simulator RAM through the whole chain (Mem_ap ->
// Emu_if_quiver -> libquiverclient -> quiverserv -> simulated probe) against
// the same CSW/TAR/DRW runs issued through the probe API in this process on
// a second device of the same daemon: SELECT and CSW queued once, each run's
// TAR queued and started, then its repeat read, as the chain sends them.
// ours / reference shows what the stub's memory layer, the client library and
// the RPC add.
//
// Then both again on targetsim's timing mode (full-speed link models,
// modelled time), HID and bulk probes (64-byte packets) that report packet
// counts 1 (one in flight), 2, 4 and 8, in KB/s beside the link's floor: one
// exchange a 1 ms frame for each packet the read needs on HID, the probe's
// 100 us a packet on bulk. Run by hand from the release build.
#include "ratio_reporter.h"

#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/target/probe/emu_if_quiver.h"
#include "gdbserver/target/processor/mem_ap.h"
#include "probeserver/api/probe_api.h"
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/transports/sim_hid_backend.h"
#include "probeserver/transports/sim_usb_backend.h"
#include "probeserver/transports/winusb.h"
#include "tests/probeserver/server_process.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/probeserver/test_ports.h"
#include "tests/targetsim/sim_client.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace quiver::test;

namespace {

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kReadBytes = 64 * 1024;
constexpr std::uint32_t kRunWords = 256; // TAR's auto-increment wraps every 1 KB

// SWD request bytes: bit 0 AP, bit 1 read, bits 2-3 register address.
constexpr std::uint32_t kWriteSelect = 0x08;
constexpr std::uint32_t kWriteCsw = 0x01;
constexpr std::uint32_t kWriteTar = 0x05;
constexpr std::uint32_t kReadDrw = 0x0F;
constexpr std::uint32_t kCswWordIncrement = 0x23000052;
constexpr const char *kBulk64Row = "0x1209, 0xDA43, 64, 1, 1, 1, 0, 0, \"CMSIS-DAP#WINUSB\", 0xFF00, -1, 0xFFFF\n";

class BenchMemAp : public Mem_ap
{
public:
    using Mem_ap::Mem_ap;
    const char *MemBFaultErr(unsigned address) override { return bus_fault_text_for(address); }
    const char *MemDPFaultErr(unsigned address) override { return dp_fault_text_for(address); }
};

// The daemon with SIM-A (quiverserv's, started by the client library) and
// SIM-B (the in-process probe API's).
struct Rig {
    SimDaemon daemon;
    TempFolder folder;
    Gdb_remote remote;
    std::unique_ptr<BenchMemAp> mem;

    std::unique_ptr<quiver::transports::SimHidBackend> backend;
    quiver::drivers::CmsisDapDriver driver;
    std::unique_ptr<quiver::probes::ProbeManager> manager;
    std::unique_ptr<quiver::probes::ProbeApi> api;
    std::uint32_t reference_probe = 0;

    std::optional<TargetSim::SimClient> sim; // the timing mode's clock

    // packetCount 0: no timing mode.
    explicit Rig(unsigned packetCount = 0, bool bulk = false)
    {
        const std::string kind = bulk ? "bulk:" : "hid:";
        daemon.startWith({kind + "SIM-A", kind + "SIM-B"},
                         packetCount == 0
                             ? std::vector<std::string>{}
                             : std::vector<std::string>{"--link-timing", "--packet-count", std::to_string(packetCount),
                                                        "--bulk-packet-size", "64"});
        if (packetCount != 0 && !sim.emplace().connect(daemon.socket()))
            throw std::runtime_error("no control connection");
        folder.write("Scripts/probetable.csv", bulk ? kBulk64Row : kSimHidRow);
        const std::string environment[][2] = {
            {"QUIVERCLIENT_SERVER", QUIVERSERV_PATH},
            {"QUIVERCLIENT_SERVER_ARGS", "--no-telnet-defaults"},
            {"QUIVERSERV_SCRIPTS_DIR", (folder.path() / "Scripts").string()},
            {"QUIVER_SIM_SOCKET", daemon.socket()},
        };
        for (const auto &[name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        remote.quiver_port = freeLoopbackPort();

        auto emu = std::make_unique<Emu_if_quiver>(&remote);
        if (!emu->initialised)
            throw std::runtime_error("probe interface not initialised");
        if (const char *text = emu->EmuConnect(0, false, nullptr, nullptr, 256, nullptr, nullptr))
            throw std::runtime_error(std::string("chain connect failed: ") + text);
        mem = std::make_unique<BenchMemAp>(emu.release(), &remote);
        int count = -1;
        if (const char *text = mem->MemConnectToAP(kMemApNone, -2, &count))
            throw std::runtime_error(std::string("no MEM-AP on the chain: ") + text);

        if (bulk) // the in-process bulk transport finds this rig's daemon, not the last one's
            quiver::transports::setWinusbBackend(std::make_unique<quiver::transports::SimUsbBackend>(daemon.socket()));
        backend = std::make_unique<quiver::transports::SimHidBackend>(daemon.socket());
        manager = std::make_unique<quiver::probes::ProbeManager>(
            *backend, quiver::probes::ProbeDrivers{&driver, nullptr, nullptr});
        api = std::make_unique<quiver::probes::ProbeApi>(*manager, quiver::probes::ProbeApiSettings{});
        (void)api->loadProbeTable(folder.path() / "Scripts" / "probetable.csv");
        (void)manager->enumerate();
        reference_probe = api->indexBySerial(u"SIM-B");
        std::uint32_t dpidr = 0, ap_id = 0;
        using quiver::probe::status::kOk;
        if (reference_probe == 0)
            throw std::runtime_error("reference probe SIM-B not listed");
        if (const auto status = api->connectProbeCore(reference_probe, 0, 1); status != kOk)
            throw std::runtime_error("reference probe does not open: status " + std::to_string(status.status()));
        if (const auto status = api->wireSwdConnect(reference_probe, 0, 0, 0, dpidr); status != kOk)
            throw std::runtime_error("reference wire does not connect: status " + std::to_string(status.status()));
        if (const auto status = api->cmInitApDp(reference_probe, 0, ap_id); status != kOk)
            throw std::runtime_error("reference AP does not initialise: status " + std::to_string(status.status()));
    }

    // Commands the probe `serial` took since the last call.
    double packetsSinceLastAsked(const char *serial)
    {
        TargetSim::SimClient control;
        if (!control.connect(daemon.socket()))
            return 0;
        const std::string answer = control.control(std::string("packet-count ") + serial).value_or("");
        (void)control.control(std::string("clear-log ") + serial);
        return answer.rfind("ok ", 0) == 0 ? std::stod(answer.substr(3)) : 0;
    }

    // Modelled seconds (timing mode) or wall seconds.
    double clock()
    {
        const std::string answer = sim ? sim->control("clock").value_or("") : "";
        if (answer.rfind("ok ", 0) == 0)
            return std::stod(answer.substr(3)) / 1e6;
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    ~Rig()
    {
        if (mem) {
            (void)mem->emu()->EmuDisconnect(true);
            (void)mem->emu()->EmuTerminateServer();
        }
        if (api)
            (void)api->disconnectProbeCore(reference_probe, 0);
    }
};

// One rig at a time: the client library serves one quiverserv connection.
std::unique_ptr<Rig> g_rig;
std::pair<unsigned, bool> g_rigKind; // packet count, bulk

Rig &rig(unsigned packetCount = 0, bool bulk = false)
{
    if (!g_rig || g_rigKind != std::pair{packetCount, bulk}) {
        g_rig.reset();
        g_rig = std::make_unique<Rig>(packetCount, bulk);
        g_rigKind = {packetCount, bulk};
    }
    return *g_rig;
}

const char *readOurs(Rig &r, std::vector<unsigned char> &data)
{
    return r.mem->MemReadN(kRam, kReadBytes / 4, 4, data.data());
}

const char *readReference(Rig &r, std::vector<std::uint32_t> &words)
{
    quiver::probes::ProbeApi &api = *r.api;
    const std::uint32_t probe = r.reference_probe;
    using quiver::probe::status::kOk;
    bool ok = api.queueWrite(probe, 0, kWriteSelect, 0) == kOk &&
              api.queueWrite(probe, 0, kWriteCsw, kCswWordIncrement) == kOk;
    for (std::uint32_t word = 0; ok && word < words.size(); word += kRunWords) {
        std::uint32_t none = 0;
        ok = api.queueWrite(probe, 0, kWriteTar, kRam + 4 * word) == kOk &&
             api.startTransfers(probe, 0, {}, none) == kOk &&
             api.repeatRead(probe, 0, kReadDrw, std::span<std::uint32_t>(words.data() + word, kRunWords)) == kOk;
    }
    return ok ? nullptr : "reference read failed";
}

void BM_ReadRam64K_ours(benchmark::State &state)
{
    Rig &r = rig();
    std::vector<unsigned char> data(kReadBytes);
    (void)r.packetsSinceLastAsked("SIM-A");
    for (auto _ : state) {
        if (const char *error = readOurs(r, data)) {
            state.SkipWithError(error);
            return;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.counters["packets"] = r.packetsSinceLastAsked("SIM-A") / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadBytes);
}

void BM_ReadRam64K_reference(benchmark::State &state)
{
    Rig &r = rig();
    std::vector<std::uint32_t> words(kReadBytes / 4);
    (void)r.packetsSinceLastAsked("SIM-B");
    for (auto _ : state) {
        if (const char *error = readReference(r, words)) {
            state.SkipWithError(error);
            return;
        }
        benchmark::DoNotOptimize(words.data());
    }
    state.counters["packets"] = r.packetsSinceLastAsked("SIM-B") / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadBytes);
}

BENCHMARK(BM_ReadRam64K_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRam64K_reference)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the timing mode ---

// Per 1 KB run one DAP_Transfer packet with its TAR (SELECT and CSW too)
// and its DAP_TransferBlock packets of 14 words.
constexpr std::uint32_t kTimedPackets = kReadBytes / 4 / kRunWords * (1 + (kRunWords + 13) / 14);
constexpr double kFrameMs = 1.0;
constexpr double kBulkProbeMsPerPacket = 0.1;
std::map<std::tuple<bool, bool, unsigned>, double> g_timedMs; // (bulk, ours, packet count) -> ms

template <class Read>
void timedRead(benchmark::State &state, bool ours, Read read)
{
    const bool bulk = state.range(0) != 0;
    const auto packetCount = static_cast<unsigned>(state.range(1));
    Rig &r = rig(packetCount, bulk);
    double total = 0;
    for (auto _ : state) {
        const double start = r.clock();
        if (const char *error = read(r)) {
            state.SkipWithError(error);
            return;
        }
        const double took = r.clock() - start;
        total += took;
        state.SetIterationTime(took);
    }
    g_timedMs[{bulk, ours, packetCount}] = total / static_cast<double>(state.iterations()) * 1000;
    state.counters["KB/s"] = kReadBytes / 1024.0 / (total / static_cast<double>(state.iterations()));
}

void BM_TimedRead_ours(benchmark::State &state)
{
    std::vector<unsigned char> data(kReadBytes);
    timedRead(state, true, [&data](Rig &r) { return readOurs(r, data); });
}

void BM_TimedRead_reference(benchmark::State &state)
{
    std::vector<std::uint32_t> words(kReadBytes / 4);
    timedRead(state, false, [&words](Rig &r) { return readReference(r, words); });
}

// Both sides of one packet count run on one rig before the next.
void registerTimedReads()
{
    for (const int bulk : {0, 1})
        for (const int count : {1, 2, 4, 8}) {
            for (const auto &[name, function] : {std::pair{"BM_TimedRead_ours", &BM_TimedRead_ours},
                                                 std::pair{"BM_TimedRead_reference", &BM_TimedRead_reference}})
                benchmark::RegisterBenchmark(name, function)
                    ->ArgNames({"bulk", "count"})
                    ->Args({bulk, count})
                    ->Iterations(3)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond);
        }
}

void printTimedTable()
{
    if (g_timedMs.empty())
        return;
    const double floors[2] = {kTimedPackets * kFrameMs, kTimedPackets * kBulkProbeMsPerPacket};
    std::printf("\nTiming mode, 64 KB MemReadN (%u packets), full speed, modelled time\n", kTimedPackets);
    std::printf("%-6s %-10s %-6s %10s %10s %14s %10s\n", "link", "side", "count", "ms", "KB/s", "x 1 in flight",
                "x floor");
    for (const auto &[key, ms] : g_timedMs) {
        const auto &[bulk, ours, count] = key;
        const auto one = g_timedMs.find({bulk, ours, 1u});
        std::printf("%-6s %-10s %-6u %10.1f %10.1f %14.2f %10.2f\n", bulk ? "bulk" : "HID",
                    ours ? "chain" : "probe API", count, ms, kReadBytes / 1024.0 / (ms / 1000),
                    one != g_timedMs.end() ? one->second / ms : 0.0, ms / floors[bulk ? 1 : 0]);
    }
    for (int bulk = 0; bulk < 2; ++bulk)
        std::printf("%-6s %-10s %-6s %10.1f %10.1f\n", bulk ? "bulk" : "HID", "floor", "-", floors[bulk],
                    kReadBytes / 1024.0 / (floors[bulk] / 1000));
}

} // namespace

int main(int argc, char **argv)
{
    registerTimedReads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    OruBench::RatioReporter reporter("64 KB RAM read (ms)", "reference");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    printTimedTable();
    std::fflush(stdout);
    g_rig.reset(); // before the client library's own statics go
    benchmark::Shutdown();
    return 0;
}
