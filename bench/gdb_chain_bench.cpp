// GDB over the whole chain against the same work done directly: gdb-multiarch
// (MI) -> vyr_emu_cm_quiver over TCP -> quiverserv -> the simulated probe and
// target, next to Mem_ap::MemReadN and FlashProgram called in this process
// over the same quiverserv. chain / direct shows what GDB, the packets and
// the stub add.
//
// Then GDB's load of a 64 KB image, an unchanged re-load and a read back of
// the flash over the chain on targetsim's timing mode (HID full-speed link
// model, packet count 4, modelled flash times), in KB/s of modelled time
// beside a floor printed as its own row: the link floor of the image's bytes
// (one 64-byte exchange a 1 ms frame, 56 data bytes each) plus the modelled
// sector erase and page program times. Run by hand from the release build.
#include "ratio_reporter.h"
#include "bench_target.h"
#include "timed_floors.h"

#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/probe/emu_if_quiver.h"
#include "tests/probeserver/server_process.h"
#include "tests/probeserver/sim_daemon.h"
#include "tests/probeserver/test_ports.h"
#include "tests/targetsim/sim_client.h"
#include "tests/targetsim/target.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quiver::test;

namespace {

constexpr std::uint32_t kRam = 0x20000000;
// The direct read covers this in steps of 0x4000 bytes, so it must stay a multiple of 0x4000 or
// the last read runs past the end of the buffer.
constexpr std::uint32_t kReadBytes = 64 * 1024;
constexpr std::uint32_t kImageBytes = 128 * 1024;
constexpr std::uint32_t kTimedImageBytes = 64 * 1024;

// A flash image with sound vectors (so the restart after a download halts
// cleanly) and pseudo-random contents; the seed makes two images differ.
std::vector<unsigned char> image_bytes(unsigned seed, std::uint32_t size)
{
    std::vector<unsigned char> bytes(size);
    // The standard fixes the output sequence of mt19937, so a seed gives the same image on every
    // run and host.
    std::mt19937 random(seed);
    for (auto &b : bytes)
        b = static_cast<unsigned char>(random());
    // The first two words of a Cortex-M vector table: the initial stack pointer, 128 KB above
    // kRam, and the reset address. Bit 0 of 0x101 marks Thumb code, so execution would begin at
    // 0x100. They overwrite the first eight random bytes, so size must be at least 8.
    const std::uint32_t vectors[2] = {0x20020000, 0x00000101};
    std::memcpy(bytes.data(), vectors, sizeof vectors);
    return bytes;
}

// A child process with its standard input and output on pipes.
struct Child {
    // Above 0 while a child is running. Rig reads it to tell whether the chain has been started.
    pid_t pid = -1;
    int in = -1;  // we write
    int out = -1; // we read
    // Bytes already read from the child but not yet returned by line().
    std::string pending;

    // The child's standard error goes to err_path (none: discarded).
    void start(const std::vector<std::string> &args, const std::vector<std::string> &environment,
               const std::string &err_path = "/dev/null")
    {
        int to[2], from[2];
        if (::pipe(to) != 0 || ::pipe(from) != 0)
            throw std::runtime_error("pipe");
        // The arguments and environment strings are used in the forked copy of this process, so
        // nothing the child changes before exec reaches the parent. A failed exec is not reported
        // here: start() returns normally and the trouble shows only when the pipes are used.
        pid = ::fork();
        if (pid == 0) {
            ::dup2(to[0], 0);
            ::dup2(from[1], 1);
            const int null = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(null, 2);
            // putenv keeps the pointer instead of copying the text. That holds here because the
            // strings live until execvp replaces the process. Names already in the inherited
            // environment are overridden.
            for (const std::string &e : environment)
                ::putenv(const_cast<char *>(e.c_str()));
            std::vector<char *> argv;
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            // execvp needs the null entry to find the end of the arguments. It searches PATH, so a
            // bare program name will do. If it fails, _exit leaves without running the exit
            // handlers and static destructors copied from the parent.
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(to[0]);
        ::close(from[1]);
        in = to[1];
        out = from[0];
    }
    void send(const std::string &line)
    {
        const std::string text = line + "\n";
        // A short write counts as a failure and is not continued, so a command is either sent
        // whole or reported.
        if (::write(in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("write to child");
    }
    std::string line()
    {
        // One read can bring several lines or part of one. After reading "a\nb" this returns "a"
        // and keeps "b" until its newline arrives. The wait has no time limit, and an unfinished
        // last line is dropped when the output ends, as the call then throws.
        for (;;) {
            const std::size_t nl = pending.find('\n');
            if (nl != std::string::npos) {
                std::string l = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return l;
            }
            char buffer[4096];
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0)
                throw std::runtime_error("child output ended");
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void stop()
    {
        // waitpid blocks until the child has gone, which also reaps it. Resetting pid and the
        // descriptors makes a second call do nothing, which matters because ~Rig calls stop() and
        // ~Child calls it again.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
        in = out = -1;
    }
    ~Child() { stop(); }
};

// One MI command; its result record ("^done", "^connected", ...), or throws on "^error".
std::string mi(Child &gdb, const std::string &command)
{
    gdb.send(command);
    // Lines that do not begin with "^" (console text, progress, asynchronous records, the prompt)
    // are skipped. The prompt that follows a result stays unread until the next call passes over
    // it. This pairs answers with commands only while one command is outstanding at a time.
    for (;;) {
        const std::string l = gdb.line();
        if (l.rfind("^error", 0) == 0)
            throw std::runtime_error(command + ": " + l);
        if (l.rfind("^", 0) == 0)
            return l;
    }
}

// Members are destroyed in reverse order of declaration, so the daemon and the folder outlive the
// processes and objects that use them, and chip goes before remote and the directory lists that
// remote points to. Keep that order when adding members.
struct Rig {
    SimDaemon daemon;
    TempFolder folder;
    // Used by both the direct side and the stub, which is one reason they must not be connected
    // together.
    std::uint16_t quiver_port = 0;
    std::vector<std::string> environment;
    std::string images[2];
    std::vector<unsigned char> image_data[2];

    // The direct side.
    Gdb_remote remote;
    // Owned here; remote holds only plain pointers to them.
    std::unique_ptr<DirPath_Impl> flash_dirs, part_dirs;
    std::unique_ptr<Chip_supp> chip;
    Emu_if *emu = nullptr;

    // The chain.
    Child stub;
    Child gdb;

    // While this is empty, clock() reads 0.
    std::optional<TargetSim::SimClient> sim; // the timing mode's clock

    // Timed: targetsim's timing mode and 64 KB images; the chain only.
    explicit Rig(bool timed = false)
    {
        OruBench::startBenchTarget(daemon, sim, timed);
        // QUIVERSERV_SCRIPTS_DIR below names this folder, so the table has to be written before a
        // server is started.
        folder.write("Scripts/probetable.csv", kSimHidRow);
        quiver_port = freeLoopbackPort();
        environment = {
            std::string("QUIVERCLIENT_SERVER=") + QUIVERSERV_PATH, "QUIVERCLIENT_SERVER_ARGS=--no-telnet-defaults",
            "QUIVERSERV_SCRIPTS_DIR=" + (folder.path() / "Scripts").string(), "QUIVER_SIM_SOCKET=" + daemon.socket(),
            // A loaded host slows the simulated core: the drivers' default time limits are too short.
            "VYR_DEBUG_PROGRAM_MS=10000", "VYR_DEBUG_ERASE_MS=10000"};
        for (const std::string &e : environment) {
            // Splits at the first "=", so a value may contain further ones. Children started later
            // inherit what is set here. The timed rig leaves this process alone and hands its own
            // values to its stub, where they replace the inherited ones.
            const std::size_t eq = e.find('=');
            if (!timed) // the direct side's environment
                ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        // Seeds 1 and 2 give two different images, so alternating between them makes each download
        // change the flash.
        for (int i = 0; i < 2; ++i) {
            image_data[i] = image_bytes(static_cast<unsigned>(i + 1), timed ? kTimedImageBytes : kImageBytes);
            const std::string bin = (folder.path() / ("image" + std::to_string(i) + ".bin")).string();
            images[i] = (folder.path() / ("image" + std::to_string(i) + ".elf")).string();
            // The stream is a temporary, destroyed at the end of this statement, so the file is
            // flushed and closed before objcopy reads it.
            std::ofstream(bin, std::ios::binary)
                .write(reinterpret_cast<const char *>(image_data[i].data()),
                       static_cast<std::streamsize>(image_data[i].size()));
            // Raw binary input becomes one .data section at address 0. Renaming it to .text with
            // the load flag makes GDB's download write it to address 0, the same place the direct
            // side programs.
            const std::string objcopy = "arm-none-eabi-objcopy -I binary -O elf32-littlearm -B arm --rename-section "
                                        ".data=.text,alloc,load,contents,code " +
                                        bin + " " + images[i];
            if (std::system(objcopy.c_str()) != 0)
                throw std::runtime_error("arm-none-eabi-objcopy failed");
        }
    }

    ~Rig()
    {
        close_direct();
        if (gdb.pid > 0) {
            // No answer is awaited, since stop() follows with SIGTERM in either case. An exception
            // leaving a destructor would end the program, so a failed write is swallowed.
            try {
                gdb.send("-gdb-exit");
            } catch (const std::exception &) {
            }
        }
        gdb.stop();
        stub.stop();
    }

    static bool add_region(void *user, const char *name, std::uint32_t start, std::uint32_t size, const char *driver)
    {
        // The user pointer is the chip that direct() passes to ChipEnumMemoryRegions. A region
        // without a driver name of its own, null or empty, gets the chip's default flash driver.
        auto *c = static_cast<Chip_supp *>(user);
        Flash_program *flash = nullptr;
        if (c->ChipCreateFlashDriver(&flash, name, driver && *driver ? driver : c->flash_driver, start, size, 0, 4096,
                                     0, 0) &&
            !c->flash_areas_registry().PMC_Register(flash, name, start, size, driver))
            delete flash;
        // Returned even when no driver could be created or registered. Such a region raises no
        // error here; the download benchmark reports "no flash" if its lookup then finds nothing.
        return true;
    }

    Chip_supp &direct()
    {
        // The connection is made once and reused until close_direct() drops the chip; the next
        // call then connects afresh.
        if (chip)
            return *chip;
        flash_dirs = std::make_unique<DirPath_Impl>('/', ';', 16);
        part_dirs = std::make_unique<DirPath_Impl>('/', ';', 16);
        flash_dirs->Add(FLASH_DRIVER_DIR);
        part_dirs->Add(CHIPDATA_DIR);
        // remote is filled in completely before the probe and the chip are constructed from its
        // address.
        remote.flash_directories = flash_dirs.get();
        remote.part_directories = part_dirs.get();
        remote.package = "SIMM7";
        remote.vendor = "Torvane";
        remote.quiver_port = quiver_port;
        remote.speed_khz = 3000;
        auto *probe = new Emu_if_quiver(&remote);
        if (!probe->initialised)
            throw std::runtime_error("probe interface not initialised");
        emu = probe;
        chip = std::make_unique<Chip_supp>(probe, &remote);
        chip->ChipRegisterMessageCB([](const char *, int) {});
        bool halted = false, reset = false;
        // ChipInitialize answers true for success, whereas PrcConnect and the set-up calls below
        // return an error text, with null meaning success. The short circuit stops at the first
        // step that fails.
        if (!chip->ChipInitialize() || chip->PrcConnect(false, true, &halted, &reset, -1, 0) != nullptr)
            throw std::runtime_error("direct connect failed");
        static XML_InfoListParse *parse = nullptr;
        parse = new XML_InfoListParse(chip->vendor, chip->chip_name(), nullptr);
        // The regions are enumerated only after the target is set up, and both steps work from the
        // same parsed chip description.
        if (chip->ChipSetupTarget(parse, false) != nullptr ||
            chip->ChipEnumMemoryRegions(parse, add_region, chip.get()) != nullptr)
            throw std::runtime_error("direct chip set-up failed");
        return *chip;
    }

    void close_direct()
    {
        if (!chip)
            return;
        (void)chip->PrcCloseDown();
        chip.reset();
    }

    Child &chain()
    {
        // Started once; later benchmarks reuse the same GDB session and stub, so start-up is paid
        // before their timed loops.
        if (gdb.pid > 0)
            return gdb;
        close_direct(); // one client drives the probe at a time
        const std::uint16_t gdb_port = freeLoopbackPort();
        // A copy, so that the library path goes to the stub alone.
        std::vector<std::string> env = environment;
        env.push_back(std::string("LD_LIBRARY_PATH=") + CLIENT_LIBRARY_DIR);
        stub.start({STUB_PROGRAM, "--server", "127.0.0.1:" + std::to_string(gdb_port), "--vendor", "Torvane", "-x",
                    CHIPDATA_DIR, "--flash-dir", FLASH_DRIVER_DIR, "-p", "SIMM7", "--quiver-port",
                    std::to_string(quiver_port)},
                   env,
                   std::getenv("GDB_CHAIN_BENCH_STUB_LOG") ? std::getenv("GDB_CHAIN_BENCH_STUB_LOG") : "/dev/null");
        // -nx keeps the user's GDB start-up files from changing the measured session.
        gdb.start({"gdb-multiarch", "-nx", "--interpreter=mi2"}, {});
        // Nothing waits for the stub to open its port. GDB instead retries the connection for up
        // to 60 seconds, so these settings must come before -target-select.
        mi(gdb, "-gdb-set tcp auto-retry on");
        mi(gdb, "-gdb-set tcp connect-timeout 60");
        mi(gdb, "-gdb-set remotetimeout 60");
        // Loaded before connecting, so GDB already knows from the ELF file that the target is ARM.
        mi(gdb, "-file-exec-and-symbols " + images[0]);
        mi(gdb, "-target-select extended-remote 127.0.0.1:" + std::to_string(gdb_port));
        return gdb;
    }

    // Modelled seconds of the timing mode.
    double clock()
    {
        const std::string answer = sim ? sim->control("clock").value_or("") : "";
        // The answer is "ok " and a count of microseconds: "ok 2500000" gives 2.5. With no client,
        // no answer or any other text the result is 0.
        return answer.rfind("ok ", 0) == 0 ? std::stod(answer.substr(3)) / 1e6 : 0.0;
    }
};

Rig &rig()
{
    // Built on first use, so a run filtered to other benchmarks does not start it. It lives until
    // the process exits.
    static Rig r;
    return r;
}

void BM_ReadRam64K_direct(benchmark::State &state)
{
    Chip_supp &chip = rig().direct();
    std::vector<unsigned char> data(kReadBytes);
    for (auto _ : state) {
        // Four reads of 0x1000 words of 4 bytes, 0x4000 bytes each, fill the 64 KB.
        for (std::uint32_t off = 0; off < kReadBytes; off += 0x4000) {
            if (const char *error = chip.MemReadN(kRam + off, 0x1000, 4, data.data() + off)) {
                // After SkipWithError the benchmark must leave the loop itself, hence the return.
                state.SkipWithError(error);
                return;
            }
        }
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadBytes);
}

void BM_Download128K_direct(benchmark::State &state)
{
    Chip_supp &chip = rig().direct();
    ProgMem_cache &areas = chip.flash_areas_registry();
    int which = 0;
    for (auto _ : state) {
        // Opening and closing the flash are inside the timed loop, since GDB's download has to go
        // through them as well.
        Flash_program *driver = areas.PMC_Find(0, kImageBytes);
        const char *error = driver ? areas.PMC_Open(&chip, driver) : "no flash";
        if (error == nullptr)
            error = driver->FlashProgram(&chip, 0, kImageBytes, rig().image_data[which].data(), true, 0, false);
        // Closing is done even after a failed open or program, and its own error is reported only
        // when there was no earlier one.
        const char *close = areas.PMC_CloseAll(&chip);
        if (error == nullptr)
            error = close;
        if (error != nullptr) {
            state.SkipWithError(error);
            return;
        }
        // Switches to the other image, so the next pass does not program what is already in flash.
        which ^= 1;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}

void BM_ReadRam64K_chain(benchmark::State &state)
{
    Child &gdb = rig().chain();
    char command[96];
    // The answer is a single line with two hex digits a byte, about 128 KB of text. Gathering it
    // in line() is part of the measured time.
    std::snprintf(command, sizeof command, "-data-read-memory-bytes 0x%X %u", kRam, kReadBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(mi(gdb, command));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kReadBytes);
}

void BM_Download128K_chain(benchmark::State &state)
{
    Child &gdb = rig().chain();
    int which = 0; // the direct runs left image 1 in flash
    for (auto _ : state) {
        state.PauseTiming();
        // -target-download sends GDB's current executable, so the image is switched first, with
        // the clock paused because reading the ELF file is not part of the download.
        mi(gdb, "-file-exec-and-symbols " + rig().images[which]);
        state.ResumeTiming();
        mi(gdb, "-target-download");
        which ^= 1;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageBytes);
}

// --- the timing mode ---

Rig &timedRig()
{
    // Separate from rig(), with its own daemon, port, stub and GDB, so modelled and real timings
    // do not share a target.
    static Rig r(true);
    return r;
}

// Filled by timed() and read by printTimedTable() after all runs. The keys must match the names in
// its floors table, or the row is left out.
std::map<std::string, double> g_timed; // operation -> modelled seconds per 64 KB

// Runs `command` (with an untimed `before` each time) under the modelled clock.
void timed(benchmark::State &state, const char *name, const std::function<std::string()> &before,
           const std::string &command)
{
    Rig &r = timedRig();
    Child &gdb = r.chain();
    double total = 0;
    for (auto _ : state) {
        // Both a null function and an empty string mean there is no set-up command.
        const std::string setup = before ? before() : "";
        if (!setup.empty())
            mi(gdb, setup);
        // Read after the set-up command, so the modelled time that command takes is left out.
        const double start = r.clock();
        mi(gdb, command);
        const double took = r.clock() - start;
        total += took;
        // The benchmarks that use this are registered with UseManualTime, so this value is their
        // reported time in place of the wall clock.
        state.SetIterationTime(took);
    }
    g_timed[name] = total / static_cast<double>(state.iterations());
    // 64 KB over the mean seconds of one pass: 2 s would show as 32 KB/s.
    state.counters["KB/s"] = kTimedImageBytes / 1024.0 / g_timed[name];
}

void BM_TimedLoad64K_chain(benchmark::State &state)
{
    // Switched before use, so two passes load image 1 and then image 0.
    int which = 0;
    timed(
        state, "load",
        [&which] {
            which ^= 1; // the image not in flash: every sector changes
            return "-file-exec-and-symbols " + timedRig().images[which];
        },
        "-target-download");
}

void BM_TimedUnchangedLoad64K_chain(benchmark::State &state)
{
    Child &gdb = timedRig().chain();
    // Loading image 0 here makes the result independent of which benchmarks ran before. GDB keeps
    // it as the current file, so the timed downloads need no set-up command.
    mi(gdb, "-file-exec-and-symbols " + timedRig().images[0]);
    mi(gdb, "-target-download"); // untimed: the image goes in once
    timed(state, "unchanged re-load", nullptr, "-target-download");
}

void BM_TimedReadBack64K_chain(benchmark::State &state)
{
    char command[96];
    std::snprintf(command, sizeof command, "-data-read-memory-bytes 0x0 %u", kTimedImageBytes);
    timed(state, "read back", nullptr, command);
}

void printTimedTable()
{
    // Empty when the command line filtered out the timed benchmarks.
    if (g_timed.empty())
        return;
    const std::pair<const char *, double> floors[] = {
        {"load", OruBench::programFloorSeconds(kTimedImageBytes)},
        {"unchanged re-load", 0.0}, // sector checksums only: no floor of bytes
        {"read back", OruBench::linkFloorSeconds(kTimedImageBytes)},
    };
    std::printf("\nTiming mode, GDB over the chain: 64 KB at 0x0, HID full speed, packet count 4, modelled time\n");
    std::printf("%-24s %10s %10s %10s %10s\n", "operation", "ms", "KB/s", "floor ms", "x floor");
    for (const auto &[name, floor] : floors) {
        // Uses find, since operator[] would add a zero entry for an operation that was not run.
        const auto it = g_timed.find(name);
        if (it == g_timed.end())
            continue;
        // The ratio is cut to four characters, not rounded: 1.237 prints as 1.23 and 12.37 as
        // 12.3. A floor of 0 prints "-", which also avoids dividing by it. The temporary string
        // lives until printf returns.
        std::printf("%-24s %10.1f %10.1f %10.1f %10s\n", name, it->second * 1000,
                    kTimedImageBytes / 1024.0 / it->second, floor * 1000,
                    floor > 0 ? std::to_string(it->second / floor).substr(0, 4).c_str() : "-");
    }
    // The erase and program share is what remains of the load floor after taking off the link
    // floor.
    std::printf("%-24s %10.1f %10.1f   (link %.1f ms + erase and program %.1f ms)\n", "floor: load",
                OruBench::programFloorSeconds(kTimedImageBytes) * 1000,
                kTimedImageBytes / 1024.0 / OruBench::programFloorSeconds(kTimedImageBytes),
                OruBench::linkFloorSeconds(kTimedImageBytes) * 1000,
                (OruBench::programFloorSeconds(kTimedImageBytes) - OruBench::linkFloorSeconds(kTimedImageBytes)) *
                    1000);
}

// Direct first: the chain's stub takes the probe over when its runs begin.
BENCHMARK(BM_ReadRam64K_direct)->Unit(benchmark::kMillisecond)->UseRealTime();
// Two passes write image 0 and then image 1. The chain's download begins with image 0 and relies
// on this, so keep the count even.
BENCHMARK(BM_Download128K_direct)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ReadRam64K_chain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download128K_chain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// The count is fixed because the modelled time says nothing about how long a pass really takes.
BENCHMARK(BM_TimedLoad64K_chain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_TimedUnchangedLoad64K_chain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_TimedReadBack64K_chain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    OruBench::RatioReporter reporter("operation (ms)", "direct");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ratios can be printed only after the run has passed its results to the reporter. The timed
    // benchmarks have no _direct partner, so they get their own table.
    reporter.printRatios("_chain");
    printTimedTable();
    benchmark::Shutdown();
    return 0;
}
