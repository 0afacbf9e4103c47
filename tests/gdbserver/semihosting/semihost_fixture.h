// A processor on the in-process simulated target, connected to its MEM-AP,
// with a semihoster and a back end that records what it is given: parameter
// blocks are written to target RAM and requests served from there.
#pragma once

#include "gdbserver/common/timers.h"
#include "gdbserver/session/semihosting/semihoster.h"
#include "gdbserver/session/semihosting/sh_streams.h"
#include "gdbserver/target/processor/processor.h"
#include "tests/gdbserver/processor/sim_emu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quiver::test {

// Console back end: writes are recorded, reads served from a queue.
class RecordingHandler : public Semihosting_handler
{
public:
    struct Read {
        std::string bytes;
        int error = 0; // with an error: -1 and this error number
    };

    int ShReadFileStdin(int fd, char *buffer, int size) override
    {
        read_fds.push_back(fd);
        if (reads.empty()) {
            error_number = 28;
            return -1;
        }
        Read r = reads.front();
        reads.pop_front();
        const int n = static_cast<int>(r.bytes.size()) < size ? static_cast<int>(r.bytes.size()) : size;
        std::copy(r.bytes.begin(), r.bytes.begin() + n, buffer);
        if (r.error) {
            error_number = r.error;
            return -1;
        }
        return n;
    }
    int ShWriteFileStdout(int fd, char *text, int length) override
    {
        writes.push_back({fd, std::string(text, static_cast<std::size_t>(length))});
        if (fail_writes_with) {
            error_number = fail_writes_with;
            return -1;
        }
        return length;
    }

    struct Write {
        int fd;
        std::string text;
    };
    std::vector<Write> writes;
    std::vector<int> read_fds;
    std::deque<Read> reads;
    int fail_writes_with = 0;
};

// A processor on `target` with a semihoster of its own, connected to its
// MEM-AP, its core halted: its registers can be read, and it leaves RAM alone.
inline std::unique_ptr<Processor_plain> halted_processor(TargetSim::Target &target, const Gdb_remote &remote)
{
    target.reset(true);
    auto *emu = new SimEmu(target);
    EXPECT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
    testing::internal::CaptureStderr();
    auto cpu = std::make_unique<Processor_plain>(emu, &remote, std::make_unique<Semihoster>());
    const char *text = cpu->MemConnectToAP(kMemApNone, -2, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, nullptr) << text;
    cpu->connected_to_processor = true;
    EXPECT_EQ(cpu->MemWrite1Word(Processor_registers::DHCSR, 0xA05F0003), nullptr);
    EXPECT_EQ(cpu->MemCompleteReadWrite1(nullptr), nullptr);
    bool halted = false;
    EXPECT_EQ(cpu->PrcGetExecutionState(&halted, nullptr, true, false), nullptr);
    EXPECT_TRUE(halted);
    return cpu;
}

inline Semihoster &semihoster_of(Processor_plain &cpu)
{
    return *static_cast<Semihoster *>(cpu.semihoster());
}

inline void write_words_to(Processor_plain &cpu, std::uint32_t address, std::vector<std::uint32_t> words)
{
    ASSERT_EQ(cpu.MemWriteN(address, static_cast<unsigned short>(words.size()), 4,
                            reinterpret_cast<unsigned char *>(words.data())),
              nullptr);
    ASSERT_EQ(cpu.MemCompleteReadWrite1(nullptr), nullptr);
}

inline void write_bytes_to(Processor_plain &cpu, std::uint32_t address, const std::string &bytes)
{
    std::string copy = bytes;
    ASSERT_EQ(cpu.MemWriteN(address, static_cast<unsigned short>(copy.size()), 1,
                            reinterpret_cast<unsigned char *>(copy.data())),
              nullptr);
    ASSERT_EQ(cpu.MemCompleteReadWrite1(nullptr), nullptr);
}

class SemihostTest : public ::testing::Test
{
protected:
    static constexpr std::uint32_t kRam = 0x20000000;
    static constexpr std::uint32_t kBlock = kRam + 0x100; // parameter block
    static constexpr std::uint32_t kData = kRam + 0x400;  // data and names
    static constexpr std::uint32_t kBuffer = kRam + 0x2000;

    void SetUp() override
    {
        gdbstub::start_program_clock();
        cpu = halted_processor(target, remote);
        ASSERT_FALSE(HasFailure());
        directory = std::filesystem::temp_directory_path() /
                    ("semihost-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory / "files");
        files = (directory / "files").string();
        handler.file_directory = files.c_str();
        handler.prompt_for_command_line = false;
        ASSERT_EQ(semihoster().SHRegister(&handler), nullptr);
        ASSERT_EQ(semihoster().SHEnable(true), nullptr);
    }
    void TearDown() override
    {
        cpu.reset();
        std::filesystem::remove_all(directory);
    }

    Semihoster &semihoster() { return semihoster_of(*cpu); }
    SHStreams *streams() { return &semihoster().streams(); }

    void write_words(std::uint32_t address, std::vector<std::uint32_t> words)
    {
        write_words_to(*cpu, address, std::move(words));
    }
    void write_bytes(std::uint32_t address, const std::string &bytes) { write_bytes_to(*cpu, address, bytes); }
    std::string read_bytes(std::uint32_t address, unsigned length)
    {
        std::string out(length, '\0');
        EXPECT_EQ(cpu->MemReadN(address, static_cast<unsigned short>(length), 1,
                                reinterpret_cast<unsigned char *>(out.data())),
                  nullptr);
        return out;
    }

    // One request with the given argument words; the name or data (if any)
    // is placed at kData and its address put where `data_arg` says.
    struct Outcome {
        SHOST_ACTION action;
        std::uint32_t result;
        std::string message;
    };
    Outcome request(std::uint32_t operation, std::vector<std::uint32_t> args = {})
    {
        if (!args.empty())
            write_words(kBlock, args);
        // As the processor does before it looks at a BKPT: the cached
        // argument block is read again.
        (void)semihoster().cache().PreCharge(cpu.get(), true);
        char message[256] = {};
        std::uint32_t result = 0;
        const SHOST_ACTION action = semihoster().PSHHandleOp(streams(), cpu.get(), operation, kBlock, message,
                                                             sizeof message, &result);
        return {action, result, message};
    }
    // SYS_OPEN of a name placed at kData.
    Outcome open(const std::string &name, std::uint32_t mode)
    {
        write_bytes(kData, name + std::string(1, '\0'));
        return request(0x01, {kData, mode, static_cast<std::uint32_t>(name.size())});
    }
    Outcome write(std::uint32_t handle, const std::string &text)
    {
        write_bytes(kData + 0x800, text);
        return request(0x05, {handle, kData + 0x800, static_cast<std::uint32_t>(text.size())});
    }
    std::uint32_t error_number() { return request(0x13).result; }

    TargetSim::Target target;
    Gdb_remote remote;
    std::unique_ptr<Processor_plain> cpu;
    RecordingHandler handler;
    std::filesystem::path directory;
    std::string files;
};

} // namespace quiver::test
