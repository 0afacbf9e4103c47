// gdb-multiarch runs semihost_io (preloaded in the simulated target's flash)
// through vyr_emu_cm_quiver: the target's console goes to GDB with File-I/O,
// its files live in the stub's directory, and its exit stops it.
#include "tests/gdbserver/processor/chain_fixture.h"
#include "tests/gdbserver/support/loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quiver::test;

namespace {

// The simulated chip's part description and its flash driver.
const std::string kChipOptions = std::string(" -x ") + CHIPDATA_DIR + " --flash-dir " + FLASH_DRIVER_DIR;

std::string image(const char *name)
{
    return std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name;
}

std::string read_file(const std::filesystem::path &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SemihostGdbTest : public ChainTest
{
protected:
    void SetUp() override
    {
        if (std::system("command -v gdb-multiarch >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "gdb-multiarch not installed";
        ::unsetenv("VYR_DEBUG_TRACE");
        start_chain(image("semihost_io.bin"));
        bin = folder.path() / "bin";
        files = folder.path() / "files";
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(files);
        std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
        std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
    }

    // Runs GDB in the file directory with `target` as its connection, a line
    // on its standard input, and returns what it printed.
    std::string run_gdb(const std::string &target, const std::string &extra = "")
    {
        const std::string commands = (folder.path() / "commands.gdb").string();
        std::ofstream(commands) << "set pagination off\n"
                                << "set remotetimeout 60\n"
                                << extra << "file " << image("semihost_io.elf") << "\n"
                                << target
                                << "\n"
                                // The program ran from reset before GDB came (and its
                                // first BKPT faulted without a debugger): start it again.
                                << "set $sp = *(unsigned *)0\n"
                                << "set $xpsr = 0x01000000\n"
                                << "set $pc = reset_handler\n"
                                << "continue\n"
                                << "p $pc\n"
                                << "detach\n";
        const std::string out_file = (folder.path() / "gdb.out").string();
        const std::string command = "cd " + files.string() + " && printf 'typed by the user\\n' | timeout 40 " +
                                    "gdb-multiarch -nx -batch -x " + commands + " > " + out_file + " 2>&1";
        status = std::system(command.c_str());
        return read_file(out_file);
    }

    void expect_semihosted_run(const std::string &out)
    {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        for (const char *line : {"hello from semihost_io\n",
                                 "console handles 10\n",
                                 "file handle 3\n",
                                 "file write 0\n",
                                 "file length 20\n",
                                 "file istty 0\n",
                                 "file seek 11\n",
                                 "file read left 0\n",
                                 "file text\n",
                                 "file close 0\n",
                                 "type a line: ",
                                 "line left 45\n",
                                 "echo: typed by the user\n",
                                 "clock ok 1\n",
                                 "time ok 1\n",
                                 "bad close -1\n",
                                 "errno 9\n",
                                 "errno again 0\n",
                                 "tmpnam 0\n",
                                 "tmpnam removed 0\n",
                                 "escape open -1\n",
                                 "escape errno 13\n",
                                 "mailbox open 0\n",
                                 "mailbox text\n",
                                 "mailbox result 0\n",
                                 "mailbox close 0\n",
                                 "file removed 0\n",
                                 "done\n"})
            EXPECT_NE(out.find(line), std::string::npos) << line << " in:\n" << out;
        EXPECT_NE(out.find("Program received signal SIGQUIT"), std::string::npos) << "exit stops with S03:\n" << out;
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "semihost_escape.txt"));
        EXPECT_FALSE(std::filesystem::exists(files / "semihost_io.txt")) << "removed by the target";
        EXPECT_TRUE(std::filesystem::is_empty(files)) << "the temporary file was removed too";
    }

    std::filesystem::path bin;
    std::filesystem::path files;
    int status = -1;
};

TEST_F(SemihostGdbTest, ConsoleAndFilesOverAPipe)
{
    const std::string out = run_gdb("target extended-remote | " + (bin / "vyr_emu_cm_quiver").string() +
                                        " --quiver-port " + std::to_string(port) + kChipOptions,
                                    "set debug remote 1\n");
    expect_semihosted_run(out);
    // "hello from semihost_io\n" is 23 bytes: GDB is asked to write them to its fd 1.
    EXPECT_NE(out.find("Fwrite,1,DEADBEEF,17"), std::string::npos) << out;
    EXPECT_NE(out.find("Fread,0,DEADBEEF,3F"), std::string::npos) << out;
}

TEST_F(SemihostGdbTest, ConsoleAndFilesOverTcp)
{
    const std::uint16_t gdb_port = freeLoopbackPort();
    const std::string stub = "cd " + files.string() + " && timeout 45 " + (bin / "vyr_emu_cm_quiver").string() +
                             " --server 127.0.0.1:" + std::to_string(gdb_port) + " --kill-server --quiver-port " +
                             std::to_string(port) + kChipOptions + " > " + (folder.path() / "stub.log").string() +
                             " 2>&1 &";
    ASSERT_EQ(std::system(stub.c_str()), 0);
    const std::string out = run_gdb("target extended-remote 127.0.0.1:" + std::to_string(gdb_port),
                                    "set tcp auto-retry on\nset tcp connect-timeout 30\n");
    expect_semihosted_run(out);
}

TEST_F(SemihostGdbTest, LocalIoKeepsTheConsoleOnTheStubsHost)
{
    const std::uint16_t gdb_port = freeLoopbackPort();
    const std::string console = (folder.path() / "console.txt").string();
    const std::string input = (folder.path() / "input.txt").string();
    std::ofstream(input) << "from the stub's file\n";
    const std::string stub = "cd " + files.string() + " && timeout 45 " + (bin / "vyr_emu_cm_quiver").string() +
                             " --server 127.0.0.1:" + std::to_string(gdb_port) + " --kill-server --quiver-port " +
                             std::to_string(port) + kChipOptions + " --local-io --stdout " + console + " --stdin " +
                             input + " > " + (folder.path() / "stub.log").string() + " 2>&1 &";
    ASSERT_EQ(std::system(stub.c_str()), 0);
    const std::string out = run_gdb("target extended-remote 127.0.0.1:" + std::to_string(gdb_port),
                                    "set tcp auto-retry on\nset tcp connect-timeout 30\n");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("Program received signal SIGQUIT"), std::string::npos) << out;
    EXPECT_EQ(out.find("hello from semihost_io"), std::string::npos) << "nothing through GDB:\n" << out;
    const std::string text = read_file(console);
    for (const char *line : {"hello from semihost_io\n", "file length 20\n", "echo: from the stub's file\n",
                             "escape errno 13\n", "mailbox result 0\n", "done\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
}

// How the stub ends after an interrupt typed on the target's console: a stub
// told to end with GDB (kill-server) takes the stop as GDB's request and goes
// at once, closing GDB's connection; otherwise the stop is reported to GDB and
// the console's request ends the session.
struct ConsoleStopCase {
    const char *name;
    bool tcp_kill_server;
    const char *end_line; // its text after "<level>: GDB stub (<program>) terminating - "
    const char *level;
};

void PrintTo(const ConsoleStopCase &c, std::ostream *out)
{
    *out << c.name;
}

class SemihostConsoleStopTest : public SemihostGdbTest, public ::testing::WithParamInterface<ConsoleStopCase>
{
};

TEST_P(SemihostConsoleStopTest, AnInterruptTypedOnTheConsoleEndsTheSessionAsAStopRequest)
{
    const ConsoleStopCase &c = GetParam();
    const std::vector<std::uint16_t> ports = freeLoopbackPorts(2);
    const std::string log = (folder.path() / "stub.log").string();
    const std::string stub = (bin / "vyr_emu_cm_quiver").string() + " --quiver-port " + std::to_string(port) +
                             kChipOptions + " --telnet " + std::to_string(ports[1]);
    std::string target;
    if (c.tcp_kill_server) {
        const std::string command = "cd " + files.string() + " && timeout 45 " + stub +
                                    " --server 127.0.0.1:" + std::to_string(ports[0]) + " --kill-server > " + log +
                                    " 2>&1 &";
        ASSERT_EQ(std::system(command.c_str()), 0);
        target = "target extended-remote 127.0.0.1:" + std::to_string(ports[0]);
    } else {
        target = "target extended-remote | " + stub + " 2> " + log;
    }
    // The console's user answers the prompt with the interrupt byte.
    std::string seen;
    std::thread user([&] {
        const int fd = gdbtest::connect_when_listening(ports[1]);
        if (fd < 0)
            return;
        timeval limit{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buffer[256];
        while (seen.find("type a line: ") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        (void)::send(fd, "\x03", 1, MSG_NOSIGNAL);
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    });
    const std::string out = run_gdb(target, "set tcp auto-retry on\nset tcp connect-timeout 30\n");
    user.join();
    if (c.tcp_kill_server) {
        EXPECT_NE(out.find("Remote connection closed"), std::string::npos) << out;
    } else {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        EXPECT_NE(out.find("Program received signal SIGINT"), std::string::npos) << out;
    }
    EXPECT_NE(seen.find("hello from semihost_io"), std::string::npos) << seen;
    std::string text;
    for (int i = 0; i < 600 && text.find("terminating") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        text = read_file(log);
    }
    const std::string end_line = std::string(c.level) + ": GDB stub (" + (bin / "vyr_emu_cm_quiver").string() +
                                 ") terminating - " + c.end_line + "\n";
    EXPECT_NE(text.find(end_line), std::string::npos) << text << "\nGDB:\n" << out;
}

INSTANTIATE_TEST_SUITE_P(
    EndLines, SemihostConsoleStopTest,
    ::testing::Values(ConsoleStopCase{"PipeSession", false, "requested in semihosting session", "Wc"},
                      ConsoleStopCase{"TcpWithKillServer", true, "suicide requested by GDB", "Wi"}),
    [](const ::testing::TestParamInfo<ConsoleStopCase> &info) { return std::string(info.param.name); });

} // namespace
