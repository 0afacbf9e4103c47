// A 64 KB MemReadN of simulator RAM through the whole chain (Mem_ap ->
// Emu_if_quiver -> libquiverclient -> quiverserv -> simulated probe) against
// the same CSW/TAR/DRW runs issued through the probe API in this process on
// a second device of the same daemon. ours / reference shows what the stub's
// memory layer, the client library and the RPC add. Run by hand from the
// release build.
#include "ratio_reporter.h"

#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/target/probe/emu_if_quiver.h"
#include "gdbserver/target/processor/mem_ap.h"
#include "probeserver/api/probe_api.h"
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/transports/sim_hid_backend.h"
#include "tests/probeserver/server_process.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/probeserver/test_ports.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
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

    Rig()
    {
        daemon.start({"SIM-A", "SIM-B"});
        folder.write("Scripts/probetable.csv", kSimHidRow);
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

Rig &rig()
{
    static Rig instance;
    return instance;
}

void BM_ReadRam64K_ours(benchmark::State &state)
{
    Rig &r = rig();
    std::vector<unsigned char> data(kReadBytes);
    for (auto _ : state) {
        if (const char *error = r.mem->MemReadN(kRam, kReadBytes / 4, 4, data.data())) {
            state.SkipWithError(error);
            return;
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadBytes);
}

void BM_ReadRam64K_reference(benchmark::State &state)
{
    Rig &r = rig();
    quiver::probes::ProbeApi &api = *r.api;
    const std::uint32_t probe = r.reference_probe;
    std::vector<std::uint32_t> words(kReadBytes / 4);
    using quiver::probe::status::kOk;
    for (auto _ : state) {
        bool ok = api.writeDpAp(probe, 0, kWriteSelect, 0) == kOk &&
                  api.writeDpAp(probe, 0, kWriteCsw, kCswWordIncrement) == kOk;
        for (std::uint32_t word = 0; ok && word < words.size(); word += kRunWords) {
            ok = api.writeDpAp(probe, 0, kWriteTar, kRam + 4 * word) == kOk &&
                 api.repeatRead(probe, 0, kReadDrw, std::span<std::uint32_t>(words.data() + word, kRunWords)) == kOk;
        }
        if (!ok) {
            state.SkipWithError("reference read failed");
            return;
        }
        benchmark::DoNotOptimize(words.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadBytes);
}

BENCHMARK(BM_ReadRam64K_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRam64K_reference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return OruBench::runWithRatios(argc, argv, "64 KB RAM read (ms)", "reference");
}
