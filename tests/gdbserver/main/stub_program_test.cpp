// The real program as GDB and an IDE meet it: the pipe, the TCP server, the
// message port and time-stamped messages.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "tests/gdbserver/main/run_stub.h"
#include "tests/gdbserver/support/loopback.h"

namespace stubtest {
namespace {

// Takes the three variables out of the program's environment, so that values set in the shell
// running the tests cannot change the options or the output. StubTrace also adds VYR_DEBUG_TRACE
// through options.environment, so it depends on that addition winning over the removal made here.
RunOptions clean_environment()
{
    RunOptions options;
    options.unset_environment = {"ZNQSTUB_OPTS", "VYR_DEBUG_TRACE", "ZNQSTUB_FLASHDIR"};
    return options;
}

// Without -x the stub looks for part descriptions beside itself, where there
// are none: a session that got that far ends with this line.
const std::string kNoChipData = "Et:52: Fatal error: no XML chip information available, cannot continue.\n";

using gdbtest::connect_when_listening;
using gdbtest::free_loopback_port;

// Returns a listening IPv4 socket on the loopback address, which the caller has to close. The
// checks are EXPECT because gtest's ASSERT macros need a function returning void, so the
// descriptor comes back even when a check has failed.
int listen_on(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = gdbtest::loopback_address(port);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 1), 0);
    return fd;
}

// Blocks until the other side closes the connection. A read error (-1) ends the loop just like end
// of stream (0), so callers cannot tell the two apart and get whatever text came before.
std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TEST(StubPipe, ClosedBeforeTheFirstMessage)
{
    const RunResult result = run_stub({}, clean_environment());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, ""); // standard output carries protocol bytes only
    EXPECT_NE(result.err.find(std::string("Ec: (") + STUB_PROGRAM +
                              ") exiting before 1st message: Pipe has been closed by GDB.\n"),
              std::string::npos)
        << result.err;
}

// Standard input that is no pipe: the byte-count query fails on /dev/null and
// a directory, and an empty file holds nothing; none of them is GDB.
TEST(StubPipe, InputThatCannotBeGdbEndsBeforeTheFirstMessage)
{
    // mkdtemp writes the generated name over the six X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char folder[] = "/tmp/stub_input_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string empty_file = std::string(folder) + "/empty";
    ::close(::open(empty_file.c_str(), O_CREAT | O_WRONLY, 0600));
    // The folder itself serves as the directory case. It can only be removed after the loop, and
    // after the file inside it, because rmdir refuses a folder that is not empty.
    for (const std::string &input : {std::string("/dev/null"), std::string(folder), empty_file}) {
        RunOptions options = clean_environment();
        options.input_file = input;
        const RunResult result = run_stub({}, options);
        EXPECT_EQ(result.exit_code, 1) << input;
        EXPECT_EQ(result.out, "") << input;
        EXPECT_NE(result.err.find(std::string("Ec: (") + STUB_PROGRAM +
                                  ") exiting before 1st message: Pipe has been closed by GDB.\n"),
                  std::string::npos)
            << input << ": " << result.err;
    }
    ::unlink(empty_file.c_str());
    ::rmdir(folder);
}

TEST(StubPipe, FirstMessageStartsASession)
{
    RunOptions options = clean_environment();
    // The leading + acknowledges, and the two digits after # are the sum of the packet's
    // characters modulo 256: qSupported adds up to 1079, which leaves 55, or 0x37.
    options.input = "+$qSupported#37";
    const RunResult result = run_stub({"-g"}, options);
    EXPECT_EQ(result.exit_code, 1);
    // Even with a valid packet waiting, nothing reaches standard output, because the session ends
    // on the missing chip data before any reply is written.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Ns: Quellwork"), std::string::npos);
    EXPECT_NE(result.err.find("Pc: (  0) Reading remote configuration\n"), std::string::npos);
    EXPECT_NE(result.err.find(kNoChipData), std::string::npos) << result.err;
}

TEST(StubOneShot, OperationsAndResetHardDoNotOpenTheTransport)
{
    // No probe server answers on the port and none can be started: each
    // operation fails, and it fails without waiting for GDB.
    const std::string port = std::to_string(free_loopback_port());
    // The words are taken by value because the port option is appended to them below.
    for (std::vector<std::string> words :
         {std::vector<std::string>{"--reset", "hard"}, {"--info-paths"}, {"--flash-regions"}, {"--connect"}}) {
        RunOptions options = clean_environment();
        options.environment = {{"QUIVERCLIENT_SERVER", "/nonexistent/quiverserv"}};
        options.keep_input_open = true; // a transport would wait here for GDB
        words.insert(words.end(), {"--quiver-port", port});
        const RunResult result = run_stub(words, options);
        EXPECT_NE(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err.find("exiting before 1st message"), std::string::npos) << result.err;
    }
}

TEST(StubServer, RefusedAddresses)
{
    struct Case {
        const char *address;
        const char *reason;
    };
    // With a colon, the text behind it has to be a whole number from 1 to 65535, so 0, 3333x and
    // 70000 share one reason. Without a colon the address is refused for its missing part, even if
    // it is a number such as 3333.
    const Case cases[] = {
        {"localhost:0", "Invalid port number, must be non-0 valid value\n"},
        {":3333x", "Invalid port number, must be non-0 valid value\n"},
        {":70000", "Invalid port number, must be non-0 valid value\n"},
        {"3333", "Missing hostname:port for socket connection\n"},
        {"", "Missing hostname:port for socket connection\n"},
    };
    for (const Case &c : cases) {
        const RunResult result = run_stub({"--server", c.address}, clean_environment());
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(
            result.err.find(std::string("Ec: (") + STUB_PROGRAM + ") Unable to setup '" + c.address + "': " + c.reason),
            std::string::npos)
            << result.err;
    }
}

TEST(StubServer, ListensOnLoopbackAndServesTheFirstConnection)
{
    const int port = free_loopback_port();
    RunResult result;
    // run_stub returns only when the program has ended, so it runs on its own thread while this
    // one plays GDB. That thread writes result, which may be read only after the join.
    std::thread program([&] {
        result = run_stub({"--server", std::string(":").append(std::to_string(port))}, clean_environment());
    });
    const int gdb = connect_when_listening(port);
    if (gdb < 0) {
        program.detach();
        FAIL() << "the program never listened on port " << port;
    }
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // Seen from this client socket the peer is the program's end of the connection. The address is
    // held in network byte order, hence htonl in the comparison.
    ASSERT_EQ(::getpeername(gdb, reinterpret_cast<sockaddr *>(&peer), &length), 0);
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    const char packet[] = "$?#3f";
    // The - 1 leaves out the terminating zero, so five bytes are sent. The packet has one
    // character, whose code 0x3f is also its checksum.
    ASSERT_EQ(::write(gdb, packet, sizeof packet - 1), static_cast<ssize_t>(sizeof packet - 1));
    read_all(gdb); // until the program closes the connection
    ::close(gdb);
    program.join();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find(kNoChipData), std::string::npos) << result.err;
}

TEST(StubMessagePort, MessagesGoToTheIdeAndTheLog)
{
    const int port = free_loopback_port();
    // The socket listens before the program starts, so the connection can be made even if the
    // other thread has not reached accept yet.
    const int listener = listen_on(port);
    // The process id keeps test runs that share a temporary directory from using the same log.
    const std::string log = ::testing::TempDir() + "msgport_" + std::to_string(::getpid()) + ".log";
    std::string received;
    // Accepting and reading both block, and so does run_stub, so the IDE's side needs a thread of
    // its own.
    std::thread ide([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        received = read_all(fd);
        ::close(fd);
    });
    const RunResult result = run_stub({"-v", "--msg-port", std::to_string(port), "--log", log}, clean_environment());
    // read_all ends when the program's side of the connection is closed, and received may be read
    // only after this join.
    ide.join();
    ::close(listener);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(received.find("Ns: Quellwork IDE QuiverMulti Driver"), std::string::npos) << received;
    // With a message port the title no longer appears on standard error; it goes to the port and
    // to the log.
    EXPECT_EQ(result.err.find("Quellwork"), std::string::npos) << result.err;
    FILE *file = std::fopen(log.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char line[256] = {};
    // Only the first line is read, so the title has to open the log.
    ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
    std::fclose(file);
    std::remove(log.c_str());
    EXPECT_NE(std::string(line).find("Ns: Quellwork"), std::string::npos);
}

TEST(StubMessagePort, NobodyListening)
{
    const int port = free_loopback_port();
    const RunResult result = run_stub({"-v", "--msg-port", std::to_string(port)}, clean_environment());
    EXPECT_EQ(result.exit_code, 1);
    // The text compared stops before the return code, whose value is left open.
    EXPECT_NE(result.err.find("Ea: Cannot open GDB connection on localhost:" + std::to_string(port) +
                              " - connect failed - rc "),
              std::string::npos)
        << result.err;
}

TEST(StubTrace, TimeStampsWithTheTraceBit)
{
    RunOptions options = clean_environment();
    // Bit 30 alone is set. It puts a time of five digits, a point and three digits straight behind
    // the Ns: prefix, as in Ns:00012.345.
    options.environment = {{"VYR_DEBUG_TRACE", "0x40000000"}};
    const RunResult result = run_stub({"-v", "--args"}, options);
    EXPECT_TRUE(std::regex_search(result.err, std::regex("\nNs:[0-9]{5}\\.[0-9]{3} Quellwork IDE"))) << result.err;
    EXPECT_TRUE(std::regex_search(result.err, std::regex("^Ns:[0-9]{5}\\.[0-9]{3} Effective options"))) << result.err;
}

} // namespace
} // namespace stubtest
