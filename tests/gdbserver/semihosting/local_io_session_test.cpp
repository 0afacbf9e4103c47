// The local I/O session after a load-and-start, in process: semihost_io runs
// on the simulated target with its console on a file or on a telnet client.
#include "gdbserver/common/timers.h"
#include "gdbserver/session/main/option_records.h"
#include "gdbserver/session/main/semihosting_session.h"
#include "gdbserver/session/semihosting/local_fileio.h"
#include "gdbserver/session/semihosting/semihoster.h"
#include "gdbserver/session/transport/telnet_service.h"
#include "gdbserver/target/processor/processor.h"
#include "tests/gdbserver/processor/sim_emu.h"
#include "tests/probeserver/test_ports.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quiver::test;
using namespace gdbstub;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::string read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LocalIoSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gdbstub::start_program_clock();
        std::ifstream in(std::string(TARGETSIM_FIRMWARE_DIR) + "/semihost_io.bin", std::ios::binary);
        const TargetSim::Bytes image(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(image.empty());
        ASSERT_TRUE(target.loadImage(0, image));
        target.reset(true);
        emu = new SimEmu(target);
        ASSERT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
        CaptureStderr();
        cpu = std::make_unique<Processor_plain>(emu, &remote, std::make_unique<Semihoster>());
        const char *text = cpu->MemConnectToAP(kMemApNone, -2, nullptr);
        GetCapturedStderr();
        ASSERT_EQ(text, nullptr) << text;
        cpu->connected_to_processor = true;
        ASSERT_EQ(cpu->MemWrite1Word(Processor_registers::DHCSR, 0xA05F0003), nullptr);
        ASSERT_EQ(cpu->MemCompleteReadWrite1(nullptr), nullptr);
        bool halted = false;
        ASSERT_EQ(cpu->PrcGetExecutionState(&halted, nullptr, true, false), nullptr);
        ASSERT_TRUE(halted);
        directory = std::filesystem::temp_directory_path() /
                    ("local-io-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory / "files");
        files = (directory / "files").string();
        local.file_directory = files.c_str();
        gdbstub::telnet_service_init(telnet);
    }
    void TearDown() override
    {
        gdbstub::telnet_service_release(telnet);
        cpu.reset();
        std::filesystem::remove_all(directory);
    }

    // Starts the image in flash from its vector table, as a load-and-start does.
    static const char *start_image(void *context)
    {
        auto *cpu = static_cast<Processor_plain *>(context);
        std::uint32_t vectors[2] = {};
        if (const char *text = cpu->MemReadN(0, 2, 4, reinterpret_cast<unsigned char *>(vectors)))
            return text;
        return cpu->PrcWriteSpLrPcPsr(vectors[1] & ~1u, vectors[0], 0x01000000, true);
    }

    std::string run()
    {
        CaptureStderr();
        EXPECT_TRUE(gdbstub::local_io_session(*cpu, &local, stub, telnet, start_image, cpu.get()));
        return GetCapturedStderr();
    }

    TargetSim::Target target;
    Gdb_remote remote;
    SimEmu *emu = nullptr;
    std::unique_ptr<Processor_plain> cpu;
    Local_fileio local;
    gdbstub::StubOptions stub;
    gdbstub::TelnetService telnet;
    std::filesystem::path directory;
    std::string files;
};

TEST_F(LocalIoSessionTest, ConsoleGoesToFilesUntilTheExit)
{
    const std::string out = (directory / "out.txt").string();
    const std::string in = (directory / "in.txt").string();
    std::ofstream(in) << "from the input file\n";
    stub.local_io = true;
    stub.fd_mappings[0] = FdMapping{kFdFile, in.c_str(), kAccessRead};
    stub.fd_mappings[1] = FdMapping{kFdFile, out.c_str(), kAccessWrite};
    const std::string log = run();
    EXPECT_NE(log.find("Ns: local I/O session started\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Application exit"), std::string::npos) << log;
    EXPECT_NE(log.find("Ns: local I/O session complete\n"), std::string::npos) << log;
    const std::string text = read_file(out);
    for (const char *line : {"hello from semihost_io\n", "file length 20\n", "echo: from the input file\n",
                             "escape errno 13\n", "mailbox text\n", "mailbox result 0\n", "done\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
    EXPECT_TRUE(std::filesystem::is_empty(directory / "files"));
    EXPECT_FALSE(std::filesystem::exists(directory / "semihost_escape.txt"));
}

// A telnet client: connects, answers the prompt with `answer`, and collects
// everything until the stub closes or `until` arrives (an empty `until`:
// it leaves right after answering).
std::string telnet_client(std::uint16_t port, const std::string &answer, const std::string &until)
{
    int fd = -1;
    for (int attempt = 0; attempt < 500 && fd < 0; ++attempt) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (fd < 0)
        return "<no connection>";
    timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string seen;
    bool answered = false;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(n));
        if (!answered && seen.find("type a line: ") != std::string::npos) {
            answered = true;
            (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            if (until.empty())
                break;
        }
        if (!until.empty() && seen.find(until) != std::string::npos)
            break;
    }
    ::close(fd);
    return seen;
}

TEST_F(LocalIoSessionTest, TelnetClientSeesTheTextAndTypesTheLine)
{
    const std::uint16_t port = freeLoopbackPort();
    const std::string port_text = std::to_string(port);
    stub.local_io = true;
    const std::uint8_t access[3] = {kAccessRead, kAccessWrite, kAccessWrite};
    for (int fd = 0; fd < 3; ++fd)
        stub.fd_mappings[fd] = FdMapping{kFdTelnet, port_text.c_str(), access[fd]};
    std::string seen;
    std::thread client([&] { seen = telnet_client(port, "over telnet\n", "done\n"); });
    const std::string log = run();
    client.join();
    EXPECT_NE(log.find("Ns: Awaiting telnet connection to port " + port_text), std::string::npos) << log;
    EXPECT_NE(log.find("Ns: local I/O session complete\n"), std::string::npos) << log;
    EXPECT_NE(seen.find("hello from semihost_io\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("echo: over telnet\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("done\n"), std::string::npos) << seen;
}

TEST_F(LocalIoSessionTest, InterruptByteFromTelnetStopsTheTarget)
{
    const std::uint16_t port = freeLoopbackPort();
    const std::string port_text = std::to_string(port);
    stub.local_io = true;
    const std::uint8_t access[3] = {kAccessRead, kAccessWrite, kAccessWrite};
    for (int fd = 0; fd < 3; ++fd)
        stub.fd_mappings[fd] = FdMapping{kFdTelnet, port_text.c_str(), access[fd]};
    std::string seen;
    std::thread client([&] { seen = telnet_client(port, "\x03", ""); });
    const std::string log = run();
    client.join();
    EXPECT_NE(log.find(": Halt\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Ns: local I/O session complete"), std::string::npos) << log;
    EXPECT_EQ(seen.find("line left"), std::string::npos) << seen;
    bool halted = false;
    ASSERT_EQ(cpu->PrcGetExecutionState(&halted, nullptr, true, false), nullptr);
    EXPECT_TRUE(halted);
    EXPECT_FALSE(cpu->semihosting_stop_request);
}

} // namespace
