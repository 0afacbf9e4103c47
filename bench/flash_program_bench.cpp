// FlashProgram on the simulated target over quiverserv against the floor of
// writing the same bytes into target RAM with MemWriteN over the same chain:
// a first program (erase, program, verify), an unchanged re-program (sector
// checksums only) and a read back; and a verify of a file against erased
// flash (every word differs) set against a plain read of the same bytes.
//
// Then the first program, the unchanged re-program and the read back on
// targetsim's timing mode (HID full-speed link model, packet count 4,
// modelled flash times), in KB/s of modelled time beside a floor printed as
// its own row: the link floor of the image's bytes (one 64-byte exchange a
// 1 ms frame, 56 data bytes each) plus the modelled erase and program times.
// Run by hand from the release build.
#include "ratio_reporter.h"
#include "bench_target.h"
#include "timed_floors.h"

#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/session/main/flash_operations.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/flash/flash_torvane.h"
#include "gdbserver/target/probe/emu_if_quiver.h"
#include "tests/probeserver/server_process.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/probeserver/test_ports.h"
#include "tests/targetsim/target.h"
#include "tests/targetsim/sim_client.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quiver::test;

namespace {

constexpr std::uint32_t kImageBytes = 64 * 1024;
constexpr std::uint32_t kFlashAddress = 0x10000;
// Never programmed by the benchmarks: erased flash.
constexpr std::uint32_t kErasedAddress = 0x30000;
// Target RAM above the flash driver's image, buffer, mailbox and stack.
constexpr std::uint32_t kRamFloor = 0x20008000;

struct Rig {
    SimDaemon daemon;
    TempFolder folder;
    Gdb_remote remote;
    DirPath_Impl flash_dirs{'/', ';', 16};
    DirPath_Impl part_dirs{'/', ';', 16};
    std::unique_ptr<XML_InfoListParse> parse;
    std::unique_ptr<Chip_supp> chip;
    Flash_program *driver = nullptr;
    std::vector<unsigned char> images[2];

    static bool add_region(void *user, const char *name, std::uint32_t start, std::uint32_t size, const char *file)
    {
        auto *c = static_cast<Chip_supp *>(user);
        Flash_program *flash = nullptr;
        if (c->ChipCreateFlashDriver(&flash, name, file && *file ? file : c->flash_driver, start, size, 0, 4096, 0,
                                     0) &&
            !c->flash_areas_registry().PMC_Register(flash, name, start, size, file))
            delete flash;
        return true;
    }

    std::optional<TargetSim::SimClient> sim; // the timing mode's clock

    explicit Rig(bool timed = false)
    {
        OruBench::startBenchTarget(daemon, sim, timed);
        folder.write("Scripts/probetable.csv", kSimHidRow);
        ::setenv("QUIVERCLIENT_SERVER", QUIVERSERV_PATH, 1);
        ::setenv("QUIVERCLIENT_SERVER_ARGS", "--no-telnet-defaults", 1);
        ::setenv("QUIVERSERV_SCRIPTS_DIR", (folder.path() / "Scripts").c_str(), 1);
        ::setenv("QUIVER_SIM_SOCKET", daemon.socket().c_str(), 1);
        // A loaded host slows the simulated core past the drivers' own time limits.
        ::setenv("VYR_DEBUG_PROGRAM_MS", "10000", 1);
        ::setenv("VYR_DEBUG_ERASE_MS", "10000", 1);
        for (int i = 0; i < 2; ++i) {
            std::mt19937 random(static_cast<unsigned>(i + 1));
            images[i].resize(kImageBytes);
            for (auto &b : images[i])
                b = static_cast<unsigned char>(random());
        }
        flash_dirs.Add(FLASH_DRIVER_DIR);
        part_dirs.Add(CHIPDATA_DIR);
        remote.flash_directories = &flash_dirs;
        remote.part_directories = &part_dirs;
        remote.package = "SIMM7";
        remote.vendor = "Torvane";
        remote.quiver_port = freeLoopbackPort();
        remote.speed_khz = 3000;
        auto *probe = new Emu_if_quiver(&remote);
        if (!probe->initialised)
            throw std::runtime_error("probe interface not initialised");
        chip = std::make_unique<Chip_supp>(probe, &remote);
        chip->ChipRegisterMessageCB([](const char *, int) {});
        bool halted = false, reset = false;
        if (!chip->ChipInitialize() || chip->PrcConnect(false, true, &halted, &reset, -1, 0) != nullptr)
            throw std::runtime_error("connect failed");
        parse = std::make_unique<XML_InfoListParse>(chip->vendor, chip->chip_name(), nullptr);
        if (chip->ChipSetupTarget(parse.get(), false) != nullptr ||
            chip->ChipEnumMemoryRegions(parse.get(), add_region, chip.get()) != nullptr)
            throw std::runtime_error("chip set-up failed");
        driver = chip->flash_areas_registry().PMC_Find(kFlashAddress, kImageBytes);
        if (driver == nullptr)
            throw std::runtime_error("no flash area");
        if (const auto *d = dynamic_cast<Flash_torvane *>(driver))
            std::printf("driver poll interval: %u ms\n", d->poll_ms_v2);
    }

    // Modelled seconds of the timing mode.
    double clock()
    {
        const std::string answer = sim ? sim->control("clock").value_or("") : "";
        return answer.rfind("ok ", 0) == 0 ? std::stod(answer.substr(3)) / 1e6 : 0.0;
    }

    ~Rig()
    {
        (void)chip->flash_areas_registry().PMC_CloseAll(chip.get());
        (void)chip->PrcCloseDown();
    }

    const char *program(const std::vector<unsigned char> &image)
    {
        ProgMem_cache &areas = chip->flash_areas_registry();
        const char *error = areas.PMC_Open(chip.get(), driver);
        if (error == nullptr)
            error = driver->FlashProgram(chip.get(), kFlashAddress, kImageBytes, image.data(), true, 0, false);
        const char *close = areas.PMC_CloseAll(chip.get());
        return error != nullptr ? error : close;
    }
};

Rig &rig()
{
    static Rig r;
    return r;
}

void finish(benchmark::State &state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}

// The floor: the same bytes written into target RAM.
void BM_Floor(benchmark::State &state)
{
    Rig &r = rig();
    std::vector<unsigned char> bytes = r.images[0];
    for (auto _ : state) {
        for (std::uint32_t off = 0; off < kImageBytes; off += 0x4000) {
            if (const char *error = r.chip->MemWriteN(kRamFloor + off, 0x1000, 4, bytes.data() + off)) {
                state.SkipWithError(error);
                return;
            }
        }
    }
    finish(state);
}

void BM_FirstProgram_ours(benchmark::State &state)
{
    int which = 0;
    for (auto _ : state) {
        if (const char *error = rig().program(rig().images[which])) {
            state.SkipWithError(error);
            return;
        }
        which ^= 1; // every round changes every sector
    }
    finish(state);
}

void BM_UnchangedProgram_ours(benchmark::State &state)
{
    Rig &r = rig();
    // Untimed: the image goes in once, then every round finds it unchanged.
    const char *error = r.program(r.images[0]);
    if (error != nullptr) {
        state.SkipWithError(error);
        return;
    }
    for (auto _ : state) {
        if (const char *e = r.program(r.images[0])) {
            state.SkipWithError(e);
            return;
        }
    }
    finish(state);
}

void BM_ReadBack_ours(benchmark::State &state)
{
    Rig &r = rig();
    std::vector<unsigned char> out(kImageBytes);
    for (auto _ : state) {
        ProgMem_cache &areas = r.chip->flash_areas_registry();
        const char *error = areas.PMC_Open(r.chip.get(), r.driver);
        if (error == nullptr)
            error = r.driver->FlashRead(r.chip.get(), kFlashAddress, kImageBytes, out.data());
        (void)areas.PMC_CloseAll(r.chip.get());
        if (error != nullptr) {
            state.SkipWithError(error);
            return;
        }
    }
    finish(state);
}

// The floor of a verify: the same 64 KB read once, the driver opened and
// closed around it as for the verify.
void BM_ReadErased(benchmark::State &state)
{
    Rig &r = rig();
    std::vector<unsigned char> out(kImageBytes);
    // Untimed: the driver is downloaded once, so both sides find it resident.
    (void)r.chip->flash_areas_registry().PMC_Open(r.chip.get(), r.driver);
    (void)r.chip->flash_areas_registry().PMC_CloseAll(r.chip.get());
    for (auto _ : state) {
        ProgMem_cache &areas = r.chip->flash_areas_registry();
        const char *error = areas.PMC_Open(r.chip.get(), r.driver);
        if (error == nullptr)
            error = r.driver->FlashRead(r.chip.get(), kErasedAddress, kImageBytes, out.data());
        (void)areas.PMC_CloseAll(r.chip.get());
        if (error != nullptr) {
            state.SkipWithError(error);
            return;
        }
    }
    finish(state);
}

// A verify whose every word differs: the compare lists its 20 mismatches
// and reads each byte of the file once.
void BM_VerifyMismatch_ours(benchmark::State &state)
{
    Rig &r = rig();
    gdbstub::FlashOpTarget target{r.chip.get(), nullptr, false};
    std::uint32_t read = 0;
    for (auto _ : state) {
        ProgMem_cache &areas = r.chip->flash_areas_registry();
        const char *error = areas.PMC_Open(r.chip.get(), r.driver);
        bool matched = true;
        if (error == nullptr)
            error = gdbstub::compare_flash(target, r.driver, kErasedAddress, r.images[0].data(), kImageBytes, &matched,
                                           &read, 0xFF, "file", "Nt: ", nullptr);
        (void)areas.PMC_CloseAll(r.chip.get());
        if (error != nullptr || matched) {
            state.SkipWithError(error != nullptr ? error : "the erased flash matched the file");
            return;
        }
    }
    state.counters["read_per_file_byte"] = static_cast<double>(read) / kImageBytes;
    finish(state);
}

// --- the timing mode ---

Rig &timedRig()
{
    static Rig r(true);
    return r;
}

std::map<std::string, double> g_timed; // operation -> modelled seconds per 64 KB

// Runs `operation` under the modelled clock.
template <class Operation>
void timed(benchmark::State &state, const char *name, Operation operation)
{
    Rig &r = timedRig();
    double total = 0;
    (void)r.sim->control("clear-log SIM-A");
    for (auto _ : state) {
        const double start = r.clock();
        if (const char *error = operation(r)) {
            state.SkipWithError(error);
            return;
        }
        const double took = r.clock() - start;
        total += took;
        state.SetIterationTime(took);
    }
    g_timed[name] = total / static_cast<double>(state.iterations());
    state.counters["KB/s"] = kImageBytes / 1024.0 / g_timed[name];
    const std::string packets = r.sim->control("packet-count SIM-A").value_or("");
    if (packets.rfind("ok ", 0) == 0)
        state.counters["packets"] = std::stod(packets.substr(3)) / static_cast<double>(state.iterations());
}

void BM_TimedFirstProgram(benchmark::State &state)
{
    int which = 0;
    timed(state, "first program", [&which](Rig &r) {
        which ^= 1;
        return r.program(r.images[which]);
    });
}

void BM_TimedUnchangedProgram(benchmark::State &state)
{
    if (const char *error = timedRig().program(timedRig().images[0])) { // untimed: the image goes in once
        state.SkipWithError(error);
        return;
    }
    timed(state, "unchanged re-program", [](Rig &r) { return r.program(r.images[0]); });
}

void BM_TimedReadBack(benchmark::State &state)
{
    std::vector<unsigned char> out(kImageBytes);
    timed(state, "read back", [&out](Rig &r) {
        ProgMem_cache &areas = r.chip->flash_areas_registry();
        const char *error = areas.PMC_Open(r.chip.get(), r.driver);
        if (error == nullptr)
            error = r.driver->FlashRead(r.chip.get(), kFlashAddress, kImageBytes, out.data());
        (void)areas.PMC_CloseAll(r.chip.get());
        return error;
    });
}

// The driver's start (download, start-up poll) and end, which every operation above includes.
void BM_TimedOpenClose(benchmark::State &state)
{
    timed(state, "open and close", [](Rig &r) {
        ProgMem_cache &areas = r.chip->flash_areas_registry();
        const char *error = areas.PMC_Open(r.chip.get(), r.driver);
        const char *close = areas.PMC_CloseAll(r.chip.get());
        return error != nullptr ? error : close;
    });
}

void printTimedTable()
{
    if (g_timed.empty())
        return;
    const std::pair<const char *, double> floors[] = {
        {"first program", OruBench::programFloorSeconds(kImageBytes)},
        {"unchanged re-program", 0.0}, // sector checksums only: no floor of bytes
        {"read back", OruBench::linkFloorSeconds(kImageBytes)},
        {"open and close", 0.0}, // the driver's start and end, inside each operation above
    };
    std::printf("\nTiming mode: 64 KB at 0x%X, HID full speed, packet count 4, modelled time\n", kFlashAddress);
    std::printf("%-24s %10s %10s %10s %10s\n", "operation", "ms", "KB/s", "floor ms", "x floor");
    for (const auto &[name, floor] : floors) {
        const auto it = g_timed.find(name);
        if (it == g_timed.end())
            continue;
        std::printf("%-24s %10.1f %10.1f %10.1f %10s\n", name, it->second * 1000, kImageBytes / 1024.0 / it->second,
                    floor * 1000, floor > 0 ? std::to_string(it->second / floor).substr(0, 4).c_str() : "-");
    }
    std::printf("%-24s %10.1f %10.1f   (link %.1f ms + erase and program %.1f ms)\n", "floor: program",
                OruBench::programFloorSeconds(kImageBytes) * 1000,
                kImageBytes / 1024.0 / OruBench::programFloorSeconds(kImageBytes),
                OruBench::linkFloorSeconds(kImageBytes) * 1000,
                (OruBench::programFloorSeconds(kImageBytes) - OruBench::linkFloorSeconds(kImageBytes)) * 1000);
}

BENCHMARK(BM_TimedFirstProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_TimedUnchangedProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_TimedReadBack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_TimedOpenClose)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// Each operation is set against the same floor, measured beside it.
// Iteration counts match, so that the names pair up.
BENCHMARK(BM_Floor)->Name("BM_FirstProgram_floor")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FirstProgram_ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Floor)->Name("BM_UnchangedProgram_floor")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UnchangedProgram_ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Floor)->Name("BM_ReadBack_floor")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBack_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadErased)->Name("BM_VerifyMismatch_floor")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VerifyMismatch_ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    OruBench::RatioReporter reporter("operation (ms)", "floor");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios("_ours");
    printTimedTable();
    benchmark::Shutdown();
    return 0;
}
