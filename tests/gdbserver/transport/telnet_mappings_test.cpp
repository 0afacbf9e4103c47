/*
 * Drives open_fd_mappings with a table of target descriptors and a sink that records what gets
 * attached. Each test fills slots with set_fd_mapping, then checks the sink, the captured stderr
 * and the TelnetService that the mappings share. With the last argument true, the call takes a
 * telnet client and opens files; with false it only starts listening and attaches the stub's own
 * streams. The service has to be initialised before use and released afterwards, which the fixture
 * does.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "gdbserver/session/main/option_values.h"
#include "gdbserver/session/transport/fd_mappings.h"
#include "gdbserver/session/transport/socket_library.h"
#include "tests/gdbserver/support/loopback.h"

namespace gdbstub {
namespace {

using gdbtest::connect_when_listening;
using gdbtest::free_loopback_port;
using gdbtest::try_connect;

// One AttachDescriptor call. The fields keep the order of its arguments because the sink fills
// them by position.
struct Attached {
    int target_fd;
    int local_fd;
    std::uint8_t access;
    bool is_telnet;
    bool is_stub_stream;
};

class RecordingSink : public FdMappingSink
{
public:
    void AttachDescriptor(int target_fd, int local_fd, std::uint8_t access, bool is_telnet,
                          bool is_stub_stream) override
    {
        attached.push_back({target_fd, local_fd, access, is_telnet, is_stub_stream});
    }
    // Returns the first record for the descriptor, or null when it was not attached. The pointer
    // leads into the vector, so a later attach can invalidate it.
    const Attached *find(int target_fd) const
    {
        for (const Attached &a : attached) {
            if (a.target_fd == target_fd)
                return &a;
        }
        return nullptr;
    }
    std::vector<Attached> attached;
};

class TelnetMappings : public testing::Test
{
protected:
    void SetUp() override { telnet_service_init(service_); }
    void TearDown() override
    {
        telnet_service_release(service_);
        for (const Attached &a : sink_.attached) {
            // Stub streams belong to the process, and two telnet records can share one descriptor,
            // so only descriptors opened for files are closed here.
            if (!a.is_stub_stream && !a.is_telnet)
                ::close(a.local_fd);
        }
    }
    TelnetService service_;
    RecordingSink sink_;
    FdMapping table_[kFdMappingCount];
};

TEST_F(TelnetMappings, TwoMappingsShareOnePortAndAThirdIsRefused)
{
    const int port = free_loopback_port();
    const std::string port_text = std::to_string(port);
    const std::string other_text = std::to_string(free_loopback_port());
    // Mapping texts point into the option words: they must outlive the table.
    const std::string target = ":telnet:" + port_text;
    const std::string other_target = ":telnet:" + other_text;
    set_fd_mapping(table_, 0, target.c_str(), kAccessRead);
    set_fd_mapping(table_, 1, target.c_str(), kAccessWrite);
    // Names a second port while slots 0 and 1 share the first; this is the mapping that gets
    // refused.
    set_fd_mapping(table_, 3, other_target.c_str(), kAccessWrite);

    int client = -1;
    std::thread user([&] { client = connect_when_listening(port); });
    // The capture has to start before the mappings are opened, since the messages are printed
    // during that call.
    testing::internal::CaptureStderr();
    const bool ok = open_fd_mappings(sink_, table_, service_, true);
    const std::string err = testing::internal::GetCapturedStderr();
    user.join();

    // One refused mapping makes the whole result false, yet the mappings that worked stay
    // attached.
    EXPECT_FALSE(ok);
    const Attached *in = sink_.find(0);
    const Attached *out = sink_.find(1);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(in->is_telnet);
    EXPECT_EQ(in->local_fd, out->local_fd);
    EXPECT_EQ(sink_.find(3), nullptr);
    // Slot 2 was not set, but it is attached to the stub's stderr once other mappings exist. With
    // an empty table nothing is attached, as NoMappingsNeedNothing shows.
    const Attached *error_stream = sink_.find(2);
    ASSERT_NE(error_stream, nullptr);
    EXPECT_TRUE(error_stream->is_stub_stream);
    EXPECT_EQ(error_stream->local_fd, 2);
    EXPECT_NE(err.find("Ns: Awaiting telnet connection to port " + port_text + " ...\n"), std::string::npos) << err;
    EXPECT_NE(
        err.find("Ns: sorry (" + other_text + ") - currently no more telnet services can be used for semihosting\n"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("Ea: Permanent problem connecting to ':telnet:" + other_text + "'\n"), std::string::npos) << err;

    // The one client talks to the target's descriptors.
    ASSERT_EQ(::write(client, "hi", 2), 2);
    char buffer[4] = {};
    EXPECT_EQ(::read(in->local_fd, buffer, sizeof buffer), 2);
    // A second client finds nobody listening.
    EXPECT_EQ(try_connect(port), -ECONNREFUSED);
    ::close(client);
}

TEST_F(TelnetMappings, PreparingListensWithoutWaitingAndOpensNoFiles)
{
    const int port = free_loopback_port();
    const std::string port_text = std::to_string(port);
    const std::string file = (std::filesystem::temp_directory_path() / "telnet_prepare_unused.txt").string();
    const std::string target = ":telnet:" + port_text;
    set_fd_mapping(table_, 0, target.c_str(), kAccessRead);
    set_fd_mapping(table_, 1, "-", kAccessWrite);
    set_fd_mapping(table_, 4, file.c_str(), kAccessWrite);
    // No client exists yet, so a call that waited for one would hang here.
    EXPECT_TRUE(open_fd_mappings(sink_, table_, service_, false));
    // The telnet slot has no connection to attach yet, while "-" with write access needs none and
    // becomes the stub's stdout.
    EXPECT_EQ(sink_.find(0), nullptr);
    ASSERT_NE(sink_.find(1), nullptr);
    EXPECT_EQ(sink_.find(1)->local_fd, 1);
    EXPECT_TRUE(sink_.find(1)->is_stub_stream);
    EXPECT_EQ(sink_.find(4), nullptr);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_GE(service_.listener, 0);
    // The count is not tied to this service, so it is 1 only if earlier tests have given their
    // references back.
    EXPECT_EQ(socket_library_references(), 1);

    // A client that is already waiting is taken on the next pass.
    const int client = try_connect(port);
    // try_connect returns a descriptor or a negative errno. The kernel completes the connection
    // for a listening socket, so this succeeds before the service has accepted it.
    ASSERT_GE(client, 0);
    testing::internal::CaptureStderr();
    int connection = -1;
    // False again means no waiting: the queued client is enough for kTelnetOk.
    EXPECT_EQ(telnet_service_open(service_, port_text.c_str(), false, &connection), kTelnetOk);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(connection, 0);
    ::close(client);
}

TEST_F(TelnetMappings, FilesOpenWithTheirModeOrReportWhy)
{
    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("mappings_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "out.txt").string();
    // The directory "missing" is not created, so opening this file has to fail.
    const std::string bad = (dir / "missing" / "x.txt").string();
    set_fd_mapping(table_, 5, good.c_str(), kAccessWrite | kAccessBinary);
    set_fd_mapping(table_, 6, bad.c_str(), kAccessRead);
    set_fd_mapping(table_, 0, "-", kAccessRead);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(open_fd_mappings(sink_, table_, service_, true));
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(sink_.find(5), nullptr);
    EXPECT_EQ(::write(sink_.find(5)->local_fd, "ok", 2), 2);
    EXPECT_TRUE(std::filesystem::exists(good));
    EXPECT_EQ(sink_.find(6), nullptr);
    // Access read appears as mode r. The system's reason after the dash is left out of the
    // comparison.
    EXPECT_NE(err.find("Ea: couldn't open fd 6 '" + bad + "' in mode r - "), std::string::npos) << err;
    // With read access "-" means the stub's stdin, where write access gave stdout.
    EXPECT_EQ(sink_.find(0)->local_fd, 0);
    // Descriptor 5 is still open here; POSIX allows removing an open file, and TearDown closes it
    // later.
    std::filesystem::remove_all(dir);
}

TEST_F(TelnetMappings, NoMappingsNeedNothing)
{
    EXPECT_TRUE(open_fd_mappings(sink_, table_, service_, true));
    EXPECT_TRUE(sink_.attached.empty());
    // Without a telnet mapping the socket library is not started at all.
    EXPECT_FALSE(service_.library_started);
}

TEST_F(TelnetMappings, BadAccessIsRefused)
{
    // Plus on its own, with neither read nor write, gives no usable mode.
    FdMapping mapping{kFdFile, "x", kAccessPlus};
    bool stub_stream = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_one_mapping(7, mapping, service_, true, &stub_stream), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Ea: bad access specification for fd 7 'x'\n");
}

} // namespace
} // namespace gdbstub
