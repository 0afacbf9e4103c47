// File-I/O through the packet server: the F request goes out, GDB's m and M
// packets reach the pending request's buffer whatever their address, and
// GDB's F reply ends the wait.
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/semihosting/gdb_fileio.h"
#include "gdbserver/session/transport/pipe_supp.h"
#include "tests/gdbserver/gdb/fake_target.h"
#include "tests/gdbserver/gdb/packet_text.h"
#include "tests/gdbserver/gdb/server_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// GDB answers each read request only once it was sent (when a test gives
// answers; otherwise the wire only records).
struct ScriptedGdb {
    // GDB's end of the socket pair. SetUp clears answers but leaves this alone, so a test that
    // fills answers must set it to its own fds[1] first.
    static inline int fd = -1;
    static inline std::vector<std::string> answers;
    // The request is recorded before the answer is written. The answer is therefore already in the
    // socket when the server starts to wait, and one thread can play both sides. A failed
    // recording or a short write is reported as a failed send.
    static bool send(void *, const char *data, unsigned length)
    {
        if (!Wire::send(nullptr, data, length))
            return false;
        if (std::string(data, length).find("$Fread") != std::string::npos && !answers.empty()) {
            // Copied, because erase would leave a reference to the front element dangling.
            const std::string next = answers.front();
            answers.erase(answers.begin());
            return ::write(fd, next.data(), next.size()) == static_cast<ssize_t>(next.size());
        }
        return true;
    }
};

class FileioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Wire::reset();
        ScriptedGdb::answers.clear();
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // The same socket end is passed for both descriptors, since a socket carries both
        // directions. The tests act as GDB on fds[1].
        transport = std::make_unique<Pipe_supp>(fds[0], fds[0]);
        server.MsgRegisterChipSupp(&target);
        server.commsDown = false;
        server.logging.target = true;
        fileio = std::make_unique<Gdb_fileio>(&server, transport.get());
        server.MsgRegisterGdbFileio(fileio.get());
    }
    // The file-I/O object goes first: it was built on raw pointers to the transport and the
    // server, and both must outlive it. Descriptors are closed last, skipping those a test has set
    // to -1.
    void TearDown() override
    {
        fileio.reset();
        transport.reset();
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    // What GDB sends, queued before the request that waits for it.
    void gdb_sends(const std::string &bytes)
    {
        ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Looks for the framed body anywhere inside a single send, so a leading '+' does not matter
    // and the checksum is not compared. The '$' and '#' keep a body from matching as part of a
    // longer one.
    bool sent(const std::string &body) const
    {
        const std::string framed = "$" + body + "#";
        return std::any_of(Wire::sends.begin(), Wire::sends.end(),
                           [&](const std::string &s) { return s.find(framed) != std::string::npos; });
    }

    int fds[2] = {-1, -1};
    FakeTarget target;
    Gdb_sp_rem server{GdbServerLinks{&ScriptedGdb::send, nullptr, &Wire::output}};
    std::unique_ptr<Pipe_supp> transport;
    std::unique_ptr<Gdb_fileio> fileio;
};

TEST_F(FileioTest, ConsoleWriteSendsTheTextWhenGdbReadsIt)
{
    // Both packets are queued before the request exists. The memory read asks for c, 12 in hex,
    // bytes at the address the request will name, and Fc then reports 12 bytes written.
    gdb_sends(packet("mdeadbeef,c") + packet("Fc"));
    char text[16] = "hello world\n";
    EXPECT_EQ(fileio->ShWriteFileStdout(1, text, 12), 12);
    EXPECT_TRUE(sent("Fwrite,1,DEADBEEF,C"));
    EXPECT_TRUE(sent("68656c6c6f20776f726c640a"));
    EXPECT_FALSE(server.fileio.pending);
    EXPECT_NE(Wire::log.find("Lg: Fileio request: write,1,DEADBEEF,C\n"), std::string::npos);

    // GDB may read past the text or elsewhere: it gets the text's bytes only.
    Wire::sends.clear();
    // deadbef1 lies two bytes past deadbeef, so the first read skips "12" and gets "345", 333435
    // in hex. The second starts at the text and asks for 0x40 bytes, but gets just the five.
    gdb_sends(packet("mdeadbef1,40") + packet("mdeadbeef,40") + packet("F5"));
    char five[8] = "12345";
    EXPECT_EQ(fileio->ShWriteFileStdout(2, five, 5), 5);
    EXPECT_TRUE(sent("Fwrite,2,DEADBEEF,5"));
    EXPECT_TRUE(sent("333435"));
    EXPECT_TRUE(sent("3132333435"));
}

TEST_F(FileioTest, ConsoleReadAsksAgainUntilTheNewline)
{
    ScriptedGdb::fd = fds[1];
    // The first answer stores "hi" without a newline, so a second request follows for the 14 bytes
    // left of 16, hence the E. Its six bytes are addressed to deadbeef again and still land behind
    // "hi", making 8 in all.
    ScriptedGdb::answers = {packet("Mdeadbeef,2:6869") + packet("F2"),
                            packet("Mdeadbeef,6:74686572650a") + packet("F6")};
    char buffer[17] = {};
    EXPECT_EQ(fileio->ShReadFileStdin(0, buffer, 16), 8);
    EXPECT_STREQ(buffer, "hithere\n");
    EXPECT_TRUE(sent("Fread,0,DEADBEEF,10"));
    EXPECT_TRUE(sent("Fread,0,DEADBEEF,E"));
    EXPECT_NE(Wire::log.find("S+: Waiting on Stdin\n"), std::string::npos);
    EXPECT_NE(Wire::log.find("S-: Done with Stdin\n"), std::string::npos);
}

TEST_F(FileioTest, StoredBytesNeverPassThePendingRequest)
{
    // GDB stores eight bytes into a request for four. "ABCD" is kept, a terminator follows at
    // index 4, and the '#' at index 5 shows that nothing was written beyond it.
    gdb_sends(packet("Mdeadbeef,8:4142434445464748") + packet("F4"));
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(fileio->ShReadFileStdin(0, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "ABCD");
    EXPECT_EQ(buffer[4], '\0');
    EXPECT_EQ(buffer[5], '#');
}

TEST_F(FileioTest, CtrlCDuringAReadGivesTheInterruptByte)
{
    // The reply carries result -1, error number 4 and the C flag for Ctrl-C. The flag is what puts
    // 0x03 in the buffer; the later reply without it is checked for its error number alone.
    gdb_sends(packet("F-1,4,C"));
    char buffer[17] = {};
    EXPECT_EQ(fileio->ShReadFileStdin(0, buffer, 16), -1);
    EXPECT_EQ(fileio->error_number, 4);
    EXPECT_EQ(buffer[0], 0x03);

    gdb_sends(packet("F-1,9"));
    EXPECT_EQ(fileio->ShReadFileStdin(0, buffer, 16), -1);
    EXPECT_EQ(fileio->error_number, 9);
}

TEST_F(FileioTest, NonStopModeSendsNothing)
{
    server.nonStop.mode = true;
    char text[8] = "abcde";
    // No reply is queued, so the call has to come back without waiting for one. Zero tells the
    // caller that nothing was written, and the log still shows the request.
    EXPECT_EQ(fileio->ShWriteFileStdout(1, text, 5), 0);
    EXPECT_TRUE(Wire::sends.empty());
    EXPECT_NE(Wire::log.find("Lg: Fileio request ignored in non-stop mode: write,1,DEADBEEF,5\n"), std::string::npos);
}

TEST_F(FileioTest, ClosedConnectionEndsTheWait)
{
    ::close(fds[1]);
    // Keeps TearDown from closing the descriptor a second time.
    fds[1] = -1;
    char text[8] = "abc";
    EXPECT_EQ(fileio->ShWriteFileStdout(1, text, 3), -1);
    EXPECT_FALSE(fileio->waiting());
}

TEST_F(FileioTest, OtherPacketsAreServedWhileWaitingAndTheBackEndUnregisters)
{
    // The command sits in front of the F reply, so the wait must serve it to get to the result of
    // 12.
    gdb_sends(packet("qRcmd," + std::string("7374646f7574")) + packet("Fc"));
    char text[16] = "hello world\n";
    EXPECT_EQ(fileio->ShWriteFileStdout(1, text, 12), 12);
    fileio->direct_console = true;
    EXPECT_EQ(fileio->ShPromptCmdLine(text, 4), -1);
    // Destroying the back end while the server lives must clear the server's pointer, or it would
    // dangle.
    fileio.reset();
    EXPECT_EQ(server.fileio.backEnd, nullptr);
}

} // namespace
