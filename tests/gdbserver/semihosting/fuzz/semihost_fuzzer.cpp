// libFuzzer entry for semihosting requests as a target program makes them:
// operation numbers, argument blocks, handles, lengths and names in target
// RAM all come from the input. The processor runs on the in-process
// simulated target; the console is a stand-in; files live in a private
// folder on a memory file system that is emptied before each input.
//
// Input: byte 0 the number of requests (at most 16), then one byte per
// request choosing its operation, then the bytes of RAM from 0x20000000
// (0x1000). Request i reads its argument block at 0x20000100 + 16 * i.
// Every '/' and '\' in RAM becomes '_', so that no name leaves the folder
// even if the product's confinement were wrong.
#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/common/timers.h"
#include "gdbserver/session/semihosting/semihoster.h"
#include "gdbserver/session/semihosting/sh_streams.h"
#include "gdbserver/target/processor/processor.h"
#include "tests/gdbserver/processor/sim_emu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using quiver::test::SimEmu;

namespace {

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kRamBytes = 0x1000;
constexpr std::uint32_t kBlocks = kRam + 0x100;
constexpr unsigned kMaxRequests = 16;
// Every operation the semihoster knows, and one it does not.
constexpr std::uint32_t kOperations[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x09,  0x0A,  0x0C,  0x0D, 0x0E,
                                         0x0F, 0x10, 0x11, 0x12, 0x13, 0x15, 0x18, 0x200, 0x201, 0x202, 0x30};

// A console that takes every write and has nothing to read.
class QuietConsole : public Semihosting_handler
{
public:
    int ShReadFileStdin(int, char *, int) override
    {
        error_number = 5;
        return -1;
    }
    int ShWriteFileStdout(int, char *, int length) override { return length; }
    int ShPromptCmdLine(char *, int) override { return -1; }
};

std::string &folder()
{
    static std::string path = [] {
        char name[] = "/dev/shm/quiver_semihost_fuzz_XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::abort();
        return std::string(name);
    }();
    return path;
}

void emptyFolder()
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder(), error))
        std::filesystem::remove_all(entry.path(), error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const bool once = [] {
        gdbstub::start_program_clock();
        return true;
    }();
    (void)once;
    emptyFolder();
    const unsigned requests = data[0] % (kMaxRequests + 1);
    if (size < 1 + requests)
        return 0;
    std::vector<unsigned char> ram(kRamBytes);
    for (size_t i = 0; i < kRamBytes && 1 + requests + i < size; ++i) {
        const unsigned char c = data[1 + requests + i];
        ram[i] = c == '/' || c == '\\' ? '_' : c;
    }

    TargetSim::Target target;
    target.reset(true);
    Gdb_remote remote;
    auto *emu = new SimEmu(target);
    if (emu->EmuConnect(0, false, nullptr, nullptr, 0, nullptr, nullptr)) {
        delete emu;
        std::abort();
    }
    auto cpu = std::make_unique<Processor_plain>(emu, &remote, std::make_unique<Semihoster>());
    if (cpu->MemConnectToAP(kMemApNone, -2, nullptr))
        std::abort();
    cpu->connected_to_processor = true;
    bool halted = false;
    if (cpu->MemWrite1Word(Processor_registers::DHCSR, 0xA05F0003) || cpu->MemCompleteReadWrite1(nullptr) ||
        cpu->PrcGetExecutionState(&halted, nullptr, true, false) || !halted)
        std::abort();
    for (std::uint32_t at = 0; at < kRamBytes; at += 0x400)
        if (cpu->MemWriteN(kRam + at, 0x400, 1, ram.data() + at) || cpu->MemCompleteReadWrite1(nullptr))
            std::abort();

    QuietConsole console;
    console.file_directory = folder().c_str();
    console.prompt_for_command_line = false;
    console.command_line = "fuzz";
    auto *semihoster = static_cast<Semihoster *>(cpu->semihoster());
    if (semihoster->SHRegister(&console) || semihoster->SHEnable(true))
        std::abort();
    SHStreams *streams = &semihoster->streams();
    for (unsigned i = 0; i < requests; ++i) {
        const std::uint32_t operation = kOperations[data[1 + i] % (sizeof kOperations / sizeof kOperations[0])];
        (void)semihoster->cache().PreCharge(cpu.get(), true);
        char message[256] = {};
        std::uint32_t result = 0;
        (void)semihoster->PSHHandleOp(streams, cpu.get(), operation, kBlocks + 16 * i, message, sizeof message,
                                      &result);
    }
    cpu.reset();
    return 0;
}
