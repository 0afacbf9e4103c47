/*
 * Runs the daemon as a real child process and drives it through a Unix socket, so that start-up,
 * exit statuses and connection handling are tested along with the probe commands. The fixture
 * picks a socket path in a fresh directory, spawns the daemon, waits until it accepts, and
 * afterwards stops it and removes the directory. Tests then connect SimClient objects, some owning
 * a device and some sending text commands that inspect or disturb a device owned by another
 * connection. Where a client object would not produce the needed state or bytes, a test opens a
 * raw socket itself.
 */
#include "tests/targetsim/sim_client.h"
#include "tests/targetsim/cmsis_dap_probe.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace TargetSim {
namespace {

using namespace Protocol;

class DaemonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        // The full socket path is 30 characters, which fits sun_path.
        char dir[] = "/tmp/targetsim-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        socket_ = dir_ + "/sim.sock";
    }
    // Starts the daemon; with viaEnvironment the socket path is passed in
    // QUIVER_SIM_SOCKET instead of --socket.
    void start(std::vector<std::string> args, bool viaEnvironment = false)
    {
        args.insert(args.begin(), TARGETSIM_DAEMON);
        if (!viaEnvironment) {
            args.push_back("--socket");
            args.push_back(socket_);
        }
        std::vector<char *> argv;
        // The argv pointers reach into the strings of args, so args must not change from here
        // until posix_spawn has returned. The same holds for env and envp below.
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        // An inherited QUIVER_SIM_SOCKET is dropped in both modes; otherwise a value from the
        // caller's shell could decide the outcome of a test.
        for (char **e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("QUIVER_SIM_SOCKET=", 0) != 0)
                env.push_back(*e);
        if (viaEnvironment)
            env.push_back("QUIVER_SIM_SOCKET=" + socket_);
        std::vector<char *> envp;
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // posix_spawn returns an error number instead of setting errno. A failed assertion here
        // leaves only this helper, not the calling test.
        ASSERT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
        // The socket file appears at bind(), before listen(): wait until a
        // connection is accepted, allowing for slow start-up under load.
        for (int i = 0; i < 2000 && !accepting(); ++i) {
            // With WNOHANG, waitpid answers 0 while the child runs and its pid once it has ended,
            // which also reaps it. The pid is then no longer ours, so pid_ goes back to -1 and
            // TearDown sends no signal.
            if (::waitpid(pid_, &exitStatus_, WNOHANG) == pid_) {
                pid_ = -1; // it ended instead of serving
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Tests readiness by really connecting. The daemon sees a connection that closes again without
    // sending a byte, possibly several times during start-up.
    bool accepting() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }
    void startTwoDevices() { start({"--device", "hid:HID-A", "--device", "bulk:BULK-B"}); }
    // Runs a daemon on the test's socket that is expected to end by itself;
    // its exit status (-1 when it had to be stopped), standard error in err.
    int runToEnd(std::string &err)
    {
        // Standard error goes to a file, not a pipe, so the daemon cannot block on a full pipe
        // while it is only being polled for its end.
        const std::string errFile = dir_ + "/run.err";
        std::string program = TARGETSIM_DAEMON, option = "--socket", path = socket_;
        char *argv[] = {program.data(), option.data(), path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // -2 keeps a failed spawn apart from -1, a daemon that had to be stopped or died from a
        // signal.
        if (spawned != 0)
            return -2;
        int status = 0;
        bool ended = false;
        // 1000 polls of 10 ms give the daemon about ten seconds to end.
        for (int i = 0; i < 1000 && !ended; ++i) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
        }
        // Read only after the process has been reaped, so that its output is complete. The file is
        // removed afterwards because rmdir in TearDown needs an empty directory.
        std::ifstream in(errFile);
        err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ::unlink(errFile.c_str());
        // ended stays false after the SIGTERM above, so a daemon that exits cleanly on that signal
        // still yields -1.
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void TearDown() override
    {
        // The guard matters: kill with pid -1 would signal every process this user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            // The daemon has to catch SIGTERM and exit by itself; being killed by the signal fails
            // the test.
            EXPECT_TRUE(WIFEXITED(status));
        }
        ::unlink(socket_.c_str());
        ::rmdir(dir_.c_str());
    }

    // Connect sequence and DPIDR read over the socket.
    static uint32_t dpidr(SimClient &c)
    {
        // A missing answer becomes an empty one, which the size check at the end turns into a
        // result of 0.
        auto run = [&c](const Bytes &cmd) { return c.transact(cmd).value_or(Bytes{}); };
        run({CmsisDapProbe::Connect, 1});
        // In a CMSIS-DAP sequence command a bit count of 0 means 256, hence the 32 data bytes. At
        // least 50 ones make a line reset.
        Bytes ones{CmsisDapProbe::SwjSequence, 0};
        ones.insert(ones.end(), 32, 0xFF);
        run(ones);
        // Sent least significant bit first, these bytes form 0xE79E, the JTAG-to-SWD switch.
        run({CmsisDapProbe::SwjSequence, 16, 0x9E, 0xE7});
        run(ones);
        run({CmsisDapProbe::SwjSequence, 8, 0x00});
        // DAP index 0, one transfer, request 0x02: a debug port read of address 0.
        Bytes r = run({CmsisDapProbe::Transfer, 0, 1, 0x02});
        // The answer holds the command, the transfer count, the acknowledge (1 is OK) and then the
        // data, so one word needs 3 + 4 = 7 bytes.
        if (r.size() < 7 || r[2] != 1)
            return 0;
        return getLe32(&r[3]);
    }

    std::string dir_, socket_;
    pid_t pid_ = -1;
    // Raw wait status, to be read with WIFEXITED and WEXITSTATUS. It is filled only when the
    // daemon ends while start is still waiting for it.
    int exitStatus_ = -1;
};

TEST_F(DaemonTest, ServesTwoClientsTheirOwnDevices)
{
    startTwoDevices();
    SimClient a, b, c;
    ASSERT_TRUE(a.connect(socket_));
    ASSERT_TRUE(b.connect(socket_));
    ASSERT_TRUE(c.connect(socket_));

    auto listing = a.list();
    ASSERT_TRUE(listing.has_value());
    ASSERT_EQ(listing->size(), 2u);
    EXPECT_EQ((*listing)[0].serial, "HID-A");
    EXPECT_EQ((*listing)[0].transport, 1);
    EXPECT_EQ((*listing)[0].packetSize, 64);
    EXPECT_EQ((*listing)[1].serial, "BULK-B");
    EXPECT_EQ((*listing)[1].packetSize, 512);
    EXPECT_EQ((*listing)[1].product, "Simulated CMSIS-DAP");

    uint16_t size = 0;
    EXPECT_EQ(a.open(1, "HID-A", &size), Opened);
    EXPECT_EQ(size, 64);
    EXPECT_EQ(b.open(2, "BULK-B", &size), Opened);
    EXPECT_EQ(size, 512);
    // The serial exists but a holds it. On the next line the same serial with the other transport
    // matches nothing, so transport and serial must agree.
    EXPECT_EQ(c.open(1, "HID-A"), Busy);
    EXPECT_EQ(c.open(2, "HID-A"), NoSuchDevice);

    EXPECT_EQ(dpidr(a), 0x2BA01477u);
    EXPECT_EQ(dpidr(b), 0x2BA01477u);
    // Both opens of c failed, yet it may still query HID-A: text commands need no device of their
    // own.
    auto accesses = c.control("accesses HID-A 1");
    ASSERT_TRUE(accesses.has_value());
    EXPECT_EQ(*accesses, "ok\nDP0 R 0x00 0x2BA01477 1");
    // Empties the log so that the Info exchange below is the first packet listed.
    EXPECT_EQ(c.control("clear-log HID-A"), "ok");
    auto report = a.transact({CmsisDapProbe::Info, 0xFF});
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->size(), 64u); // whole HID report
    auto bulk = b.transact({CmsisDapProbe::Info, 0xFF});
    ASSERT_TRUE(bulk.has_value());
    // The unpadded answer: command, length 2 and a 16-bit packet size.
    EXPECT_EQ(bulk->size(), 4u);
    auto packets = c.control("packets HID-A");
    ASSERT_TRUE(packets.has_value());
    // The 13 characters cover the request 00 ff and the start of the answer 00 02 40 00. The 4 is
    // the first digit of 0x40, the low byte of packet size 64.
    EXPECT_EQ(packets->substr(0, 13), "ok\n00ff 00024");
}

TEST_F(DaemonTest, LostAnswerTimesOutAndUnplugClosesTheOwner)
{
    startTwoDevices();
    SimClient a, control;
    ASSERT_TRUE(a.connect(socket_));
    ASSERT_TRUE(control.connect(socket_));
    ASSERT_EQ(a.open(1, "HID-A"), Opened);
    // Count 1 loses a single answer, so the second Info must succeed on the same connection.
    EXPECT_EQ(control.control("answer-fault HID-A no-answer 1"), "ok");
    EXPECT_FALSE(a.transact({CmsisDapProbe::Info, 0xFF}, 200).has_value());
    EXPECT_TRUE(a.transact({CmsisDapProbe::Info, 0xFF}).has_value());
    EXPECT_EQ(control.control("bogus HID-A"), "error: unknown command bogus");
    EXPECT_EQ(control.control("swo HID-A zz"), "error: swo SERIAL HEXBYTES");
    EXPECT_EQ(control.control("swo HID-A 0102"), "ok 0"); // capture not started
    ASSERT_TRUE(a.transact({CmsisDapProbe::SwoControl, 1}).has_value());
    // The number in the reply is how many bytes were taken: 0 before the capture was started, 2
    // now.
    EXPECT_EQ(control.control("swo HID-A 0102"), "ok 2");
    EXPECT_EQ(control.control("wire-fault HID-A sometimes 1 1"),
              "error: wire-fault SERIAL wait|fault|noack FIRST COUNT");

    EXPECT_EQ(control.control("unplug HID-A"), "ok");
    EXPECT_FALSE(a.transact({CmsisDapProbe::Info, 0xFF}, 500).has_value());
    EXPECT_FALSE(a.connected());
    auto listing = control.list();
    ASSERT_TRUE(listing.has_value());
    ASSERT_EQ(listing->size(), 1u);
    EXPECT_EQ((*listing)[0].serial, "BULK-B");
}

TEST_F(DaemonTest, LoadsAnImageIntoItsDeviceTarget)
{
    start({"--device", std::string("hid:FW:") + TARGETSIM_FIRMWARE_DIR + "/breakpoint.bin@0"});
    SimClient c;
    ASSERT_TRUE(c.connect(socket_));
    ASSERT_EQ(c.open(1, "FW"), Opened);
    ASSERT_EQ(dpidr(c), 0x2BA01477u);
    // Power up, then read the word the program wrote before its BKPT.
    Bytes cmd{CmsisDapProbe::Transfer, 0, 5, 0x04};
    // Five requests in one packet: CTRL/STAT with both power-up requests, CSW for word access, TAR
    // with the address, then reads of DRW and CTRL/STAT. The two reads carry no data.
    putLe32(cmd, 0x50000000);
    cmd.push_back(0x01);
    putLe32(cmd, 0x23000002);
    cmd.push_back(0x05);
    putLe32(cmd, 0x20000000);
    cmd.push_back(0x0F);
    cmd.push_back(0x06);
    auto r = c.transact(cmd);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ((*r)[2], 1);
    EXPECT_EQ(getLe32(&(*r)[3]), 0x600DF00Du);
    // The second value read is CTRL/STAT. Its top four bits are the two power-up requests and
    // their two acknowledges.
    EXPECT_EQ(getLe32(&(*r)[7]) & 0xF0000000, 0xF0000000u);
}

TEST_F(DaemonTest, SocketFromTheEnvironmentAndDefaultDevices)
{
    start({}, true);
    SimClient c;
    ASSERT_TRUE(c.connect(socket_));
    auto listing = c.list();
    ASSERT_TRUE(listing.has_value());
    ASSERT_EQ(listing->size(), 2u);
    EXPECT_EQ((*listing)[0].serial, "SIM00001");
    EXPECT_EQ((*listing)[1].serial, "SIM00002");
    EXPECT_EQ((*listing)[1].transport, 2);
}

TEST_F(DaemonTest, BadDeviceOptionIsRefused)
{
    start({"--device", "usb:X"});
    // start saw the process end and reaped it, so pid_ is -1 and exitStatus_ holds the result.
    // Status 2 differs from the 1 given when the socket cannot be used.
    EXPECT_EQ(pid_, -1);
    EXPECT_TRUE(WIFEXITED(exitStatus_));
    EXPECT_EQ(WEXITSTATUS(exitStatus_), 2);
}

// The socket path never costs a file: only a stale socket is replaced.
TEST_F(DaemonTest, SocketPathReplacesOnlyAStaleSocket)
{
    const std::string prefix = "targetsim: cannot listen on " + socket_ + ": ";
    std::string err;
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the daemon starts.
        std::ofstream(socket_) << "keep me";
        EXPECT_EQ(runToEnd(err), 1);
        EXPECT_EQ(err, prefix + "a file that is not a socket is there (left as it is)\n");
        std::ifstream kept(socket_);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "keep me");
        ::unlink(socket_.c_str());
    }
    {
        // A socket left behind by a server that is gone.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
        // bind creates the socket file and close does not remove it. With nobody listening, a
        // connect to it is refused, which is how a stale socket differs from a live one.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::close(fd);
        startTwoDevices();
        ASSERT_GT(pid_, 0) << "a stale socket is replaced";
    }
    // A second daemon leaves the live one its socket.
    EXPECT_EQ(runToEnd(err), 1);
    EXPECT_EQ(err, prefix + "another server answers on this socket\n");
    SimClient c;
    ASSERT_TRUE(c.connect(socket_));
    auto listing = c.list();
    ASSERT_TRUE(listing.has_value());
    EXPECT_EQ(listing->size(), 2u);
}

TEST_F(DaemonTest, MalformedFrameClosesOnlyThatConnection)
{
    startTwoDevices();
    SimClient good;
    ASSERT_TRUE(good.connect(socket_));
    ASSERT_EQ(good.open(1, "HID-A"), Opened);

    const int raw = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
    ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // A length field of four zero bytes, followed by one more byte.
    const uint8_t zeroLength[5] = {0, 0, 0, 0, 0x01};
    ASSERT_EQ(::write(raw, zeroLength, sizeof zeroLength), 5);
    uint8_t byte = 0;
    // read answers 0 at the end of the stream, so this waits for the server to close its side.
    EXPECT_EQ(::read(raw, &byte, 1), 0); // the server hung up
    ::close(raw);

    SimClient other;
    ASSERT_TRUE(other.connect(socket_));
    // A refused open leaves the connection usable: the next one on it succeeds.
    EXPECT_EQ(other.open(9, ""), NoSuchDevice);
    EXPECT_EQ(other.open(2, "BULK-B"), Opened);
    EXPECT_EQ(other.open(2, "BULK-B"), BadRequest); // one device per connection
    EXPECT_TRUE(good.transact({CmsisDapProbe::Info, 0xFF}).has_value());
}

// In the timing mode the core runs by the modelled clock, not one slice per
// command: between two reads two frames apart in modelled time the counter
// firmware runs far more than the slice the command line gives.
TEST_F(DaemonTest, TimingModeRunsTheCoreByTheModelledClock)
{
    // One instruction a command outside the timing mode.
    start({"--device", std::string("hid:TIMED:") + TARGETSIM_FIRMWARE_DIR + "/counter.bin@0", "--link-timing",
           "--slice", "1"});
    SimClient c;
    ASSERT_TRUE(c.connect(socket_));
    ASSERT_EQ(c.open(1, "TIMED"), Opened);
    ASSERT_EQ(dpidr(c), 0x2BA01477u);
    auto readCounter = [&c]() -> uint32_t {
        Bytes cmd{CmsisDapProbe::Transfer, 0, 5, 0x04};
        putLe32(cmd, 0x50000000);
        cmd.push_back(0x01);
        putLe32(cmd, 0x23000002);
        cmd.push_back(0x05);
        putLe32(cmd, 0x20000000);
        cmd.push_back(0x0F);
        cmd.push_back(0x06);
        const auto r = c.transact(cmd);
        // Two values are read, so a full answer has 3 + 2 * 4 = 11 bytes. The counter comes first;
        // 0 stands for failure.
        return r && r->size() >= 11 && (*r)[2] == 1 ? getLe32(&(*r)[3]) : 0;
    };
    SimClient control;
    ASSERT_TRUE(control.connect(socket_));
    auto clock = [&control]() -> uint64_t {
        const std::string answer = control.control("clock").value_or("");
        return answer.rfind("ok ", 0) == 0 ? std::stoull(answer.substr(3)) : 0;
    };
    // The clock is read on a second connection, before and after both counter reads, so the
    // difference covers both exchanges entirely.
    const uint64_t before = clock();
    const uint32_t first = readCounter();
    const uint32_t second = readCounter();
    const uint64_t after = clock();
    // Two exchanges of two frames each; the first may begin inside a frame,
    // so at least three whole frames lie between the two clock readings.
    EXPECT_GE(after - before, 3 * 1000u) << "two HID exchanges, two frames each";
    // A slice would be one instruction a command: at most a count or two.
    EXPECT_GT(second - first, 100u);
}

} // namespace
} // namespace TargetSim
