/*
 * Feeds a line reader through a local socket pair and checks where it cuts the byte stream into
 * lines. The test writes to one end and the reader takes from the other, with a limit of 512
 * bytes. Closing the writing end gives the end of input, and clearing the shared flag plays a
 * server that stops.
 */
#include "probeserver/server/line_reader.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using quiver::server::LineReader;

namespace {

class LineReaderTest : public ::testing::Test
{
protected:
    LineReaderTest() { socketpair(AF_UNIX, SOCK_STREAM, 0, fds_); }
    ~LineReaderTest() override
    {
        close(fds_[0]);
        if (fds_[1] >= 0)
            close(fds_[1]);
    }
    void send(const std::string &text) { ASSERT_EQ(write(fds_[1], text.data(), text.size()), ssize_t(text.size())); }
    void hangUp()
    {
        close(fds_[1]);
        // Marks the descriptor as closed so that the destructor does not close it again.
        fds_[1] = -1;
    }

    int fds_[2] = {-1, -1};
    std::atomic<bool> running_{true};
};

TEST_F(LineReaderTest, LinesKeepTheirTerminatorAndWaitForIt)
{
    LineReader reader(fds_[0], 512);
    send("PRI");
    send("NT 1\r\nLIST\n");
    std::string line;
    ASSERT_EQ(reader.next(line, running_), LineReader::Result::Line);
    EXPECT_EQ(line, "PRINT 1\r\n");
    ASSERT_EQ(reader.next(line, running_), LineReader::Result::Line);
    EXPECT_EQ(line, "LIST\n");
}

TEST_F(LineReaderTest, FullLineKeepsTerminatorAndLongerRunsAreCut)
{
    LineReader reader(fds_[0], 512);
    // 511 letters and the newline fill the limit exactly and stay one line. 513 letters exceed it:
    // the first 512 come back without a terminator, and the remaining "b" with its newline is the
    // next line.
    send(std::string(511, 'a') + "\n" + std::string(513, 'b') + "\n");
    std::string line;
    ASSERT_EQ(reader.next(line, running_), LineReader::Result::Line);
    EXPECT_EQ(line, std::string(511, 'a') + "\n");
    ASSERT_EQ(reader.next(line, running_), LineReader::Result::Line);
    EXPECT_EQ(line, std::string(512, 'b'));
    ASSERT_EQ(reader.next(line, running_), LineReader::Result::Line);
    EXPECT_EQ(line, "b\n");
}

TEST_F(LineReaderTest, UnterminatedTextAtTheEndIsALastLine)
{
    LineReader reader(fds_[0], 512);
    send("exit");
    hangUp();
    std::string line;
    ASSERT_EQ(reader.next(line, running_), LineReader::Result::Line);
    EXPECT_EQ(line, "exit");
    EXPECT_EQ(reader.next(line, running_), LineReader::Result::EndOfInput);
}

TEST_F(LineReaderTest, StoppedServerEndsTheWait)
{
    LineReader reader(fds_[0], 512);
    // Nothing is sent and the other end stays open, so the flag alone can end this wait.
    running_ = false;
    std::string line;
    EXPECT_EQ(reader.next(line, running_), LineReader::Result::Stopped);
}

} // namespace
