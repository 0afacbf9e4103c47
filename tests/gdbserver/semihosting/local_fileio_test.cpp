// The local back end: descriptors, telnet-like sockets (socketpairs), the
// interrupt byte, closed streams and rebinding.
#include "gdbserver/session/semihosting/local_fileio.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

bool is_open(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

class LocalFileioTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0); }
    void TearDown() override
    {
        if (pair[1] >= 0)
            ::close(pair[1]);
    }
    int pair[2] = {-1, -1}; // [0] is given to the back end (owned)
    Local_fileio io;
};

TEST_F(LocalFileioTest, UnboundEntriesAndBadIndexesGiveErrorNine)
{
    char buffer[8];
    for (int index : {5, 16, -1}) {
        EXPECT_EQ(io.ShReadFileStdin(index, buffer, 8), -1);
        EXPECT_EQ(io.error_number, 9);
        io.error_number = 0;
        EXPECT_EQ(io.ShWriteFileStdout(index, buffer, 1), -1);
        EXPECT_EQ(io.error_number, 9);
    }
    EXPECT_EQ(io.ShWriteFileStdout(5, buffer, 0), 0);
    EXPECT_FALSE(io.SetRemoteFd(16, pair[0], false, true, false));
    EXPECT_EQ(io.ShPromptCmdLine(buffer, 8), -1);
}

TEST_F(LocalFileioTest, SocketReadWaitsWithTheIdleCallbackAndSeesTheInterruptByte)
{
    ASSERT_TRUE(io.SetRemoteFd(0, pair[0], true, true, true));
    struct Idle {
        int calls = 0;
        int peer = -1;
    } idle{0, pair[1]};
    io.SetIdleCallback(
        [](void *data) {
            auto *i = static_cast<Idle *>(data);
            if (++i->calls == 3)
                (void)::write(i->peer, "line\n", 5);
            return true;
        },
        &idle);
    char buffer[16] = {};
    EXPECT_EQ(io.ShReadFileStdin(0, buffer, 16), 5);
    EXPECT_EQ(std::string(buffer, 5), "line\n");
    EXPECT_GE(idle.calls, 3);

    ASSERT_EQ(::write(pair[1], "\x03x", 2), 2);
    EXPECT_EQ(io.ShReadFileStdin(0, buffer, 16), -1);
    EXPECT_EQ(io.error_number, 4);

    // Without the check the byte is data.
    ASSERT_TRUE(io.SetRemoteFd(0, pair[0], false, true, false));
    ASSERT_EQ(::write(pair[1], "\x03", 1), 1);
    EXPECT_EQ(io.ShReadFileStdin(0, buffer, 16), 1);
    ::close(pair[0]);
}

TEST_F(LocalFileioTest, ClosedStreamIsReportedOnce)
{
    ASSERT_TRUE(io.SetRemoteFd(0, pair[0], true, true, true));
    ::close(pair[1]);
    pair[1] = -1;
    char buffer[8];
    CaptureStderr();
    EXPECT_EQ(io.ShReadFileStdin(0, buffer, 8), -1);
    EXPECT_EQ(io.error_number, 28);
    EXPECT_EQ(io.ShReadFileStdin(0, buffer, 8), -1);
    EXPECT_EQ(io.error_number, 28);
    EXPECT_EQ(GetCapturedStderr(), "Ni: stream used for remote FD 0 was closed\n");
}

TEST_F(LocalFileioTest, IdleCallbackCanGiveUpTheWait)
{
    ASSERT_TRUE(io.SetRemoteFd(3, pair[0], true, true, true));
    io.SetIdleCallback([](void *) { return false; }, nullptr);
    char buffer[8];
    CaptureStderr();
    EXPECT_EQ(io.ShReadFileStdin(3, buffer, 8), -1);
    EXPECT_EQ(io.error_number, 28);
    EXPECT_EQ(GetCapturedStderr(), "Ni: stream used for remote FD 3 was closed\n");
}

TEST_F(LocalFileioTest, WritesEverythingThenCallsIdleOnce)
{
    ASSERT_TRUE(io.SetRemoteFd(1, pair[0], true, true, true));
    int calls = 0;
    io.SetIdleCallback(
        [](void *data) {
            ++*static_cast<int *>(data);
            return true;
        },
        &calls);
    std::string text(100000, 'w');
    std::string received;
    // The peer drains while the back end sends.
    EXPECT_EQ(io.ShWriteFileStdout(1, text.data(), 50), 50);
    char buffer[64];
    EXPECT_EQ(::read(pair[1], buffer, sizeof buffer), 50);
    EXPECT_EQ(calls, 1);

    ::shutdown(pair[1], SHUT_RD);
    ::close(pair[1]);
    pair[1] = -1;
    EXPECT_EQ(io.ShWriteFileStdout(1, text.data(), 10), -1);
    EXPECT_EQ(io.error_number, EPIPE);
}

TEST_F(LocalFileioTest, RebindingClosesTheOwnedDescriptor)
{
    int pipe_a[2], pipe_b[2];
    ASSERT_EQ(::pipe(pipe_a), 0);
    ASSERT_EQ(::pipe(pipe_b), 0);
    ASSERT_TRUE(io.SetRemoteFd(1, pipe_a[1], false, false, true));
    ASSERT_TRUE(io.SetRemoteFd(1, pipe_b[1], false, false, false));
    EXPECT_FALSE(is_open(pipe_a[1]));
    ASSERT_TRUE(io.SetRemoteStream(1, stderr, true, false));
    EXPECT_TRUE(is_open(pipe_b[1])) << "a descriptor the back end does not own stays open";
    EXPECT_EQ(io.entry(1).fd, 2);
    for (int fd : {pipe_a[0], pipe_b[0], pipe_b[1]})
        ::close(fd);
    ::close(pair[0]);
}

TEST_F(LocalFileioTest, StubStreamsStayClearOfGdbInPipeMode)
{
    io.SetGdbOnStandardStreams(true);
    io.AttachDescriptor(0, STDIN_FILENO, 1, false, true);
    io.AttachDescriptor(1, STDOUT_FILENO, 2, false, true);
    io.AttachDescriptor(2, STDERR_FILENO, 2, false, true);
    EXPECT_EQ(io.entry(0).fd, -1);
    EXPECT_EQ(io.entry(1).fd, STDERR_FILENO);
    EXPECT_EQ(io.entry(2).fd, STDERR_FILENO);
    EXPECT_FALSE(io.entry(1).owned);
    EXPECT_TRUE(io.entry(1).interrupt_check);
    char buffer[4];
    EXPECT_EQ(io.ShReadFileStdin(0, buffer, 4), -1);
    EXPECT_EQ(io.error_number, 9);

    Local_fileio tcp;
    tcp.AttachDescriptor(1, STDOUT_FILENO, 2, false, true);
    tcp.AttachDescriptor(4, pair[0], 3, true, false);
    EXPECT_EQ(tcp.entry(1).fd, STDOUT_FILENO);
    EXPECT_TRUE(tcp.entry(4).socket);
    EXPECT_FALSE(tcp.entry(4).owned) << "the telnet service closes its connection";
}

} // namespace
