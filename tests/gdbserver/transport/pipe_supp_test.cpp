/*
 * Exercises Pipe_supp over descriptors handed in by the test and over a TCP port that it listens
 * on. The test plays GDB: it writes packets into its own end, then checks what the status, read
 * and write calls report. Having no data yet and having lost the peer are separate outcomes: after
 * a loss failed() turns true and message() holds the reason. In the socket cases the client
 * connects from a second thread, and PipeReAccept later takes a new client and clears the failure.
 */
#include "gdbserver/session/transport/pipe_supp.h"
#include "tests/gdbserver/support/loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using gdbtest::connect_when_listening;
using gdbtest::free_loopback_port;

// The pipes are named from the stub's side: to_stub_ carries GDB's bytes in and from_stub_ carries
// the replies out. Pipe_supp is given to_stub_[0] and from_stub_[1], and the test keeps the other
// two ends.
class PipeTransport : public testing::Test
{
protected:
    void SetUp() override
    {
        // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process.
        // Ignored, the write returns an error instead, and WriteToAClosedReaderFails can check it.
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(::pipe(to_stub_), 0);
        ASSERT_EQ(::pipe(from_stub_), 0);
    }
    void TearDown() override
    {
        for (int fd : {to_stub_[0], to_stub_[1], from_stub_[0], from_stub_[1]}) {
            // An end that a test has already closed is -1. Closing its old number again could hit
            // a descriptor opened since.
            if (fd >= 0)
                ::close(fd);
        }
    }
    // Closes the only write end, so the read end sees end of input once the bytes still in the
    // pipe are used up.
    void close_writer()
    {
        ::close(to_stub_[1]);
        to_stub_[1] = -1;
    }
    // -1 stands for not open, so TearDown also copes with a SetUp that stopped at a failing pipe()
    // call.
    int to_stub_[2] = {-1, -1};
    int from_stub_[2] = {-1, -1};
};

TEST_F(PipeTransport, NoDataIsNotAFailure)
{
    Pipe_supp pipe(to_stub_[0], from_stub_[1]);
    ASSERT_FALSE(pipe.failed());
    // Nothing has been written, so false here means no data yet; only failed() tells it from a
    // broken pipe.
    EXPECT_FALSE(pipe.PipeCheckIncomingStatus(false, false));
    EXPECT_FALSE(pipe.PipeCheckIncomingStatus(false, true));
    EXPECT_FALSE(pipe.failed());
}

TEST_F(PipeTransport, DataIsReadyAndRead)
{
    Pipe_supp pipe(to_stub_[0], from_stub_[1]);
    ASSERT_EQ(::write(to_stub_[1], "$g#67", 5), 5);
    EXPECT_TRUE(pipe.PipeCheckIncomingStatus(false, false));
    char buffer[16];
    // The read asks for 16 bytes and returns the 5 that are there instead of waiting for a full
    // buffer. The buffer gets no terminator, hence the explicit length in the next check.
    EXPECT_EQ(pipe.PipeReadIncoming(buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), "$g#67");
    EXPECT_TRUE(pipe.PipeWriteOutgoing("+$OK#9a", 7));
    char reply[16];
    EXPECT_EQ(::read(from_stub_[0], reply, sizeof reply), 7);
}

TEST_F(PipeTransport, ClosedWriterEndsTheSession)
{
    Pipe_supp pipe(to_stub_[0], from_stub_[1]);
    close_writer();
    // With no bytes left in the pipe the status check finds the closure by itself, without a read.
    EXPECT_FALSE(pipe.PipeCheckIncomingStatus(false, false));
    EXPECT_TRUE(pipe.failed());
    EXPECT_STREQ(pipe.message(), "Pipe has been closed by GDB.");
    EXPECT_FALSE(pipe.PipeCheckIncomingStatus(true, false)); // a failed transport answers at once
    char buffer[4];
    EXPECT_EQ(pipe.PipeReadIncoming(buffer, sizeof buffer), 0u);
    EXPECT_FALSE(pipe.PipeWriteOutgoing("+", 1));
}

TEST_F(PipeTransport, DataLeftByAClosedWriterIsStillRead)
{
    Pipe_supp pipe(to_stub_[0], from_stub_[1]);
    // The byte has to go in before the writer closes. It stays in the pipe, so data is reported
    // first and only the second read, which returns 0, records the closure.
    ASSERT_EQ(::write(to_stub_[1], "+", 1), 1);
    close_writer();
    EXPECT_TRUE(pipe.PipeCheckIncomingStatus(false, false));
    char buffer[4];
    EXPECT_EQ(pipe.PipeReadIncoming(buffer, sizeof buffer), 1u);
    EXPECT_EQ(pipe.PipeReadIncoming(buffer, sizeof buffer), 0u);
    EXPECT_STREQ(pipe.message(), "Pipe has been closed by GDB.");
}

TEST_F(PipeTransport, SocketPairAtEndOfInputIsClosed)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // One descriptor serves both directions, as a socket allows.
    Pipe_supp pipe(pair[0], pair[0]);
    EXPECT_FALSE(pipe.PipeCheckIncomingStatus(false, true));
    EXPECT_FALSE(pipe.failed());
    ::close(pair[1]);
    // A closed peer leaves the socket readable with nothing to read, so readiness alone would look
    // like data; the check has to answer false.
    EXPECT_FALSE(pipe.PipeCheckIncomingStatus(false, false));
    EXPECT_STREQ(pipe.message(), "Pipe has been closed by GDB.");
    ::close(pair[0]);
}

TEST_F(PipeTransport, WaitReturnsWhenDataArrivesOrThePipeBreaks)
{
    {
        Pipe_supp pipe(to_stub_[0], from_stub_[1]);
        // The write may land before or during the wait; the result must be true either way.
        std::thread gdb([this] { (void)!::write(to_stub_[1], "$", 1); });
        EXPECT_TRUE(pipe.PipeCheckIncomingStatus(true, false));
        gdb.join();
        char buffer[4];
        // Takes the byte out again, so that the second half starts with an empty pipe and can only
        // end its wait through the closure.
        EXPECT_EQ(pipe.PipeReadIncoming(buffer, sizeof buffer), 1u);
    }
    Pipe_supp pipe(to_stub_[0], from_stub_[1]);
    std::thread gdb([this] { close_writer(); });
    EXPECT_FALSE(pipe.PipeCheckIncomingStatus(true, false));
    // close_writer changes to_stub_[1] in the other thread; after the join TearDown sees the -1.
    gdb.join();
    EXPECT_TRUE(pipe.failed());
}

TEST_F(PipeTransport, WriteToAClosedReaderFails)
{
    Pipe_supp pipe(to_stub_[0], from_stub_[1]);
    ::close(from_stub_[0]);
    from_stub_[0] = -1;
    EXPECT_FALSE(pipe.PipeWriteOutgoing("+$#00", 5));
    EXPECT_STREQ(pipe.message(), "Pipe has been closed by GDB.");
}

// No client thread runs here, so a constructor that went on to wait for a connection would hang
// the test.
TEST(SocketTransport, RefusesBadAddressesWithoutListening)
{
    struct Case {
        const char *address;
        const char *message;
    };
    const Case cases[] = {
        {"localhost:0", "Invalid port number, must be non-0 valid value\n"},
        {"localhost:", "Invalid port number, must be non-0 valid value\n"},
        {"nocolon", "Missing hostname:port for socket connection\n"},
        {"", "Missing hostname:port for socket connection\n"},
    };
    for (const Case &c : cases) {
        Pipe_supp pipe(c.address);
        EXPECT_TRUE(pipe.failed());
        EXPECT_STREQ(pipe.message(), c.message) << c.address;
        EXPECT_FALSE(pipe.PipeCheckIncomingStatus(false, false));
    }
}

TEST(SocketTransport, EmptyHostListensOnLoopbackAndReAccepts)
{
    const int port = free_loopback_port();
    int gdb = -1;
    // join() below has to come before gdb is used, as the thread assigns it.
    std::thread client([&] { gdb = connect_when_listening(port); });
    const std::string address = std::string(":").append(std::to_string(port));
    Pipe_supp pipe(address.c_str());
    client.join();
    ASSERT_FALSE(pipe.failed()) << pipe.message();
    EXPECT_TRUE(pipe.socket_mode());
    EXPECT_EQ(pipe.local_port(), port);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    ASSERT_EQ(::getpeername(gdb, reinterpret_cast<sockaddr *>(&peer), &length), 0);
    // Seen from the client, the peer is the stub's end of the connection. s_addr is in network
    // byte order, hence htonl.
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    EXPECT_FALSE(pipe.PipeCheckIncomingStatus(false, true));
    ASSERT_EQ(::write(gdb, "$?#3f", 5), 5);
    EXPECT_TRUE(pipe.PipeCheckIncomingStatus(true, false));
    char buffer[16];
    EXPECT_EQ(pipe.PipeReadIncoming(buffer, sizeof buffer), 5u);
    ::close(gdb);
    // GDB went away: readable, then a read of nothing ends the session.
    EXPECT_TRUE(pipe.PipeCheckIncomingStatus(true, false));
    EXPECT_EQ(pipe.PipeReadIncoming(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(pipe.failed());

    // The same port is used again, and the new client's descriptor replaces the closed one in gdb.
    std::thread next([&] { gdb = connect_when_listening(port); });
    EXPECT_TRUE(pipe.PipeReAccept());
    next.join();
    EXPECT_FALSE(pipe.failed());
    EXPECT_TRUE(pipe.PipeWriteOutgoing("+", 1));
    char reply = 0;
    EXPECT_EQ(::read(gdb, &reply, 1), 1);
    EXPECT_EQ(reply, '+');
    ::close(gdb);
}

TEST(SocketTransport, NamedHostIsUsed)
{
    const int port = free_loopback_port();
    int gdb = -1;
    std::thread client([&] { gdb = connect_when_listening(port); });
    Pipe_supp pipe(("127.0.0.1:0x" +
                    [&] {
                        char hex[16];
                        std::snprintf(hex, sizeof hex, "%x", port);
                        return std::string(hex);
                    }())
                       .c_str());
    client.join();
    EXPECT_FALSE(pipe.failed()) << pipe.message();
    EXPECT_EQ(pipe.local_port(), port);
    ::close(gdb);
}

} // namespace
