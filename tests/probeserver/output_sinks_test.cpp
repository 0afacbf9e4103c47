#include "probeserver/server/output_sinks.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using quiver::server::BufferedOutput;

namespace {

std::string drain(int fd)
{
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
        text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

TEST(BufferedOutputTest, WithoutSocketKeepsOnlyTextAfterTheLastFlush)
{
    BufferedOutput output(16);
    output.write("0123456789");
    output.write("abcdef"); // 10 + 6 reaches the capacity: the first text goes
    EXPECT_EQ(output.text(), "abcdef");
    output.write(std::string(40, 'z'));
    EXPECT_EQ(output.text(), std::string(15, 'z')); // text and terminator fit
}

TEST(BufferedOutputTest, WithSocketSendsInsteadOfDropping)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    {
        BufferedOutput output(16, fds[0]);
        output.write("0123456789");
        output.write("abcdef");
        output.write(std::string(20, 'z'));
        output.write("end");
        EXPECT_EQ(drain(fds[1]), "0123456789abcdef" + std::string(20, 'z'));
        output.flush();
        EXPECT_EQ(drain(fds[1]), "end");
        EXPECT_FALSE(output.sendFailed());
    }
    close(fds[0]);
    close(fds[1]);
}

} // namespace
