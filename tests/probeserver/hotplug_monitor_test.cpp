// The hot-plug monitor over a scripted notice source: one notice per pump
// under the server lock, the warning of a source that cannot start, and the
// row limit.
#include "probeserver/probes/usb_hotplug_monitor.h"
#include "probeserver/transports/sim_hid_backend.h"
#include "tests/probeserver/server_process.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace quiver::probes;

// Stands in for the system's notice source. Tests fill the queue and the flag directly and read
// the counters to see what the monitor asked for.
class ScriptedSource final : public HotplugSource
{
public:
    bool start(std::string &why) override
    {
        ++starts;
        // The reason is filled in even when the start succeeds, so the empty `warned_` in the
        // first test shows that the monitor goes by the return value and not by this text.
        why = "scripted refusal";
        return available;
    }
    std::optional<HotplugNotice> next() override
    {
        if (notices.empty())
            return std::nullopt;
        // The notice is copied out before the pop, which destroys the queue's element.
        HotplugNotice notice = notices.front();
        notices.pop_front();
        return notice;
    }
    void stop() override { ++stops; }

    bool available = true;
    int starts = 0;
    int stops = 0;
    std::deque<HotplugNotice> notices;
};

class HotplugMonitorTest : public ::testing::Test
{
protected:
    void load(const std::string &table)
    {
        folder_.write("probetable.csv", table);
        std::string errors;
        manager_.loadTable(folder_.path() / "probetable.csv", errors);
    }

    // Declaration order matters here: the backend's path comes from the folder, the manager refers
    // to the backend, and the monitor refers to the manager, the source and both texts. Each must
    // exist before its user and go after it.
    quiver::test::TempFolder folder_;
    quiver::transports::SimHidBackend backend_{folder_.path() / "no-daemon.sock"};
    ProbeManager manager_{backend_, ProbeDrivers{}};
    ScriptedSource source_;
    std::string printed_;
    std::string warned_;
    UsbHotplugMonitor monitor_{manager_, source_, [this](const std::string &t) { printed_ += t; },
                               [this](const std::string &t) { warned_ += t; }};
    quiver::server::ServerLock lock_;
};

constexpr const char *kRow = "0x1209, 0xDA42, 64, 1, 1, 1, 0, 0, \"CMSIS-DAP\", 0xFF00, -1, 0xFFFF\n";

TEST_F(HotplugMonitorTest, OneNoticePerPumpAndTheSourcesWarning)
{
    load(kRow);
    bool told = false;
    monitor_.onNotices = [&](bool on) { told = on; };
    ASSERT_TRUE(monitor_.start());
    EXPECT_TRUE(told);
    EXPECT_TRUE(warned_.empty());
    // Both notices are queued before the first pump, so a monitor that drained its source would
    // print the detach too early.
    source_.notices = {{true, "usb#vid_1209&pid_da42#1-4"}, {false, "usb#vid_1209&pid_da42#1-4"}};
    monitor_.dispatchOne(lock_);
    EXPECT_EQ(printed_, "\nDEVICE ATTACH  1209:DA42  usb#vid_1209&pid_da42#1-4\n");
    EXPECT_EQ(source_.notices.size(), 1u) << "the second waits for the next pump";
    monitor_.dispatchOne(lock_);
    EXPECT_NE(printed_.find("\nDEVICE DETACH  1209:DA42  usb#vid_1209&pid_da42#1-4\n"), std::string::npos);
    monitor_.stop();
    EXPECT_EQ(source_.stops, 1);

    ScriptedSource refusing;
    refusing.available = false;
    std::string warned;
    UsbHotplugMonitor without(
        manager_, refusing, [](const std::string &) {}, [&](const std::string &t) { warned += t; });
    // Preset to the opposite value, so that false below proves the callback was really called on a
    // refused start.
    told = true;
    without.onNotices = [&](bool on) { told = on; };
    ASSERT_TRUE(without.start()) << "the server runs without notices";
    EXPECT_FALSE(told);
    EXPECT_EQ(warned, "Ws: server - no USB hot-plug notices (scripted refusal); PROBELIST enumerates every time\n");
    refusing.notices = {{true, "usb#vid_1209&pid_da42#1-4"}};
    without.dispatchOne(lock_);
    EXPECT_EQ(refusing.notices.size(), 1u) << "nothing is taken from a source that did not start";
}

TEST_F(HotplugMonitorTest, MoreRowsThanEntriesStopTheStart)
{
    // 65 equal rows are one more than the 64 entries of the list. The limit is checked before the
    // source is touched, which is why its start count stays 0.
    std::string table;
    for (int i = 0; i < 65; ++i)
        table += kRow;
    load(table);
    EXPECT_FALSE(monitor_.start());
    EXPECT_EQ(printed_, "\nToo many probetable.csv entries.\n");
    EXPECT_EQ(source_.starts, 0);
}

} // namespace
