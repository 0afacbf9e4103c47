// --flash-load-exec with local I/O: the real program loads semihost_io into
// the simulated flash, starts it and serves its console on a file and the
// stub's input, or on a telnet client.
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the stub from a subfolder of the test's folder, so that a test can look both at the files
// the target leaves there and at what it may have put one level up.
class SemihostLoadExecTest : public StubChainTest
{
protected:
    // The target's files live in the stub's directory: the test's folder.
    stubtest::RunResult run_in_folder(const std::vector<std::string> &operation, const std::string &input = "")
    {
        // The working directory belongs to the whole test process, so it is saved here and put
        // back once the stub has ended; later tests would otherwise start in this test's folder.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::create_directories(folder.path() / "files");
        std::filesystem::current_path(folder.path() / "files");
        std::vector<std::string> args = chip_options();
        // The operation follows the chip options, so every run in this class names the same part,
        // chip data and port.
        args.insert(args.end(), operation.begin(), operation.end());
        stubtest::RunOptions options;
        options.environment = environment;
        options.environment.emplace_back("LD_LIBRARY_PATH", CLIENT_LIBRARY_DIR);
        options.environment.emplace_back("VYR_DEBUG_FLASHPOLL_MS", "1");
        // As in the chain fixture: a loaded host slows the simulated core past
        // the driver's own time limits.
        options.environment.emplace_back("VYR_DEBUG_PROGRAM_MS", program_ms);
        options.environment.emplace_back("VYR_DEBUG_ERASE_MS", "10000");
        options.unset_environment.emplace_back("VYR_DEBUG_TRACE");
        options.input = input;
        const stubtest::RunResult result = stubtest::run_stub(args, options);
        std::filesystem::current_path(previous);
        return result;
    }
    std::string elf() const { return std::string(TARGETSIM_FIRMWARE_DIR) + "/semihost_io.elf"; }
};

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Connects (retrying while the stub loads), answers the prompt, and reads
// until the stub closes or, with leave_after_answer, right after answering.
std::string telnet_client(std::uint16_t port, const std::string &answer, bool leave_after_answer)
{
    int fd = -1;
    // At least 30 s of attempts: 3000 with a 10 ms sleep after each refusal. The loop also ends as
    // soon as fd holds a connected socket.
    for (int attempt = 0; attempt < 3000 && fd < 0; ++attempt) {
        // Each attempt takes a new socket, since one whose connect() failed is not portably usable
        // for another try.
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            // Back to -1 so that the loop goes on, and so that running out of attempts is told
            // apart from a connection below.
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (fd < 0)
        return "<no connection>";
    // A recv() that waits 30 s without data fails, which ends the read loop, so a silent stub
    // cannot block the client thread and the join() in the test for ever.
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string seen;
    bool answered = false;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the stub closed the connection; a negative value is an error or the timeout.
        // Both end the reading, and the text received so far is still returned for the checks.
        if (n <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(n));
        // The search covers the whole text so far, not the last chunk, because TCP may split the
        // prompt between two reads. The flag keeps the answer from being sent again, as the prompt
        // stays in the text.
        if (!answered && seen.find("type a line: ") != std::string::npos) {
            answered = true;
            (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            if (leave_after_answer)
                break;
        }
    }
    ::close(fd);
    return seen;
}

// Takes the console's input from the stub's stdin and its output from the --stdout file, while the
// session messages are checked on stderr.
TEST_F(SemihostLoadExecTest, ConsoleTextGoesToTheStdoutFile)
{
    const std::string out = path("console.txt");
    const auto result = run_in_folder({"--flash-load-exec", elf(), "--local-io", "--stdout", out}, "typed on stdin\n");
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Ns: local I/O session started\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Ns: local I/O session complete\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Application exit"), std::string::npos) << result.err;
    const std::string text = read_file(out);
    // The echo line proves the input path, as its text is what the test passed as stdin. The lines
    // are looked for separately, so their order is not checked.
    for (const char *line : {"hello from semihost_io\n", "file length 20\n", "echo: typed on stdin\n",
                             "escape open -1\n", "escape errno 13\n", "mailbox text\n", "done\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "files"));
    // The escape file is looked for in the parent of the stub's working directory, which is why
    // the stub runs in a subfolder: the refused open must leave nothing there either.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "semihost_escape.txt"));
}

TEST_F(SemihostLoadExecTest, TelnetClientSeesTheTextAndTypesTheLine)
{
    const std::uint16_t telnet_port = quiver::test::freeLoopbackPort();
    std::string seen;
    // The client must run beside the stub, since run_in_folder() returns after the stub has ended.
    // It starts first and retries until the port is open.
    std::thread client([&] { seen = telnet_client(telnet_port, "over telnet\n", false); });
    const auto result = run_in_folder({"--flash-load-exec", elf(), "--telnet", std::to_string(telnet_port)});
    // Joining comes before the first ASSERT: a failed ASSERT returns from the test, and destroying
    // a thread that is still joinable ends the whole process. It also makes seen complete and
    // readable here.
    client.join();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Ns: local I/O session complete\n"), std::string::npos) << result.err;
    EXPECT_NE(seen.find("hello from semihost_io\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("echo: over telnet\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("done\n"), std::string::npos) << seen;
}

TEST_F(SemihostLoadExecTest, InterruptByteFromTelnetStopsTheTarget)
{
    const std::uint16_t telnet_port = quiver::test::freeLoopbackPort();
    std::string seen;
    // The answer is the single byte 0x03 (Ctrl-C) in place of a line, and the client closes its
    // socket right after sending it.
    std::thread client([&] { seen = telnet_client(telnet_port, "\x03", true); });
    const auto result = run_in_folder({"--flash-load-exec", elf(), "--telnet", std::to_string(telnet_port)});
    client.join();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // The halt must be reported on stderr, and the session must still end as complete with exit
    // code 0, although the program was stopped at its prompt.
    EXPECT_NE(result.err.find(": Halt\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Ns: local I/O session complete"), std::string::npos) << result.err;
    EXPECT_EQ(seen.find("line left"), std::string::npos) << seen;
}

} // namespace
