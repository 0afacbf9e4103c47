// The timing mode's link model, by modelled time alone (nothing here waits):
// a host that keeps k packets in flight sees the exchange period the USB
// frame rules give, and timed flash commands hold BUSY for their durations.
#include "tests/targetsim/link_timing.h"
#include "tests/targetsim/target.h"

#include <gtest/gtest.h>

#include <deque>

namespace TargetSim {
namespace {

// Modelled microseconds per exchange for a host that sends up to `hostInFlight`
// packets ahead (5 us of host time per packet) and a new one per answer.
double exchangePeriod(ProbeTransport transport, unsigned packetCount, unsigned hostInFlight, size_t bytes)
{
    constexpr int kExchanges = 400;
    LinkSchedule link(transport, packetCount);
    std::deque<uint64_t> due;
    uint64_t now = 0;
    int sent = 0;
    for (int done = 0; done < kExchanges; ++done) {
        while (sent < kExchanges && due.size() < hostInFlight) {
            due.push_back(link.answerAt(now, bytes, bytes));
            ++sent;
            now += 5;
        }
        now = std::max(now, due.front());
        due.pop_front();
    }
    return static_cast<double>(now) / kExchanges;
}

TEST(LinkTiming, ExchangePeriodsFollowTheFrameRules)
{
    struct Case {
        const char *name;
        ProbeTransport transport;
        unsigned packetCount, hostInFlight;
        size_t bytes;
        double micros;
    };
    const Case cases[] = {
        {"HID, one in flight: two frames", ProbeTransport::Hid, 4, 1, 64, 2000},
        {"HID, four in flight: one frame", ProbeTransport::Hid, 4, 4, 64, 1000},
        {"HID, the probe holds one", ProbeTransport::Hid, 1, 4, 64, 2000},
        {"bulk, one in flight: one frame", ProbeTransport::Bulk, 4, 1, 64, 1000},
        {"bulk, four in flight", ProbeTransport::Bulk, 4, 4, 64, 250},
        {"bulk, eight in flight", ProbeTransport::Bulk, 8, 8, 64, 125},
        {"bulk, the probe's 100 us per command", ProbeTransport::Bulk, 16, 16, 64, 100},
        {"bulk, 19 packets a frame", ProbeTransport::Bulk, 16, 16, 512, 1000.0 * 8 / 19},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(exchangePeriod(c.transport, c.packetCount, c.hostInFlight, c.bytes), c.micros, c.micros * 0.05)
            << c.name;
}

TEST(LinkTiming, TimedFlashCommandsHoldBusyAndQueue)
{
    constexpr uint32_t kCtl = 0x40022000;
    Target target;
    uint64_t now = 1000;
    target.flash().setTiming(kTimedFlash, [&now] { return now; });
    auto status = [&] {
        uint32_t v = 0;
        EXPECT_TRUE(target.memory().read(kCtl + 0x04, 4, v));
        return v;
    };
    auto command = [&](uint32_t cmd, uint32_t address) {
        EXPECT_TRUE(target.memory().write(kCtl + 0x08, 4, address));
        EXPECT_TRUE(target.memory().write(kCtl + 0x10, 4, cmd));
    };
    ASSERT_TRUE(target.memory().write(kCtl, 4, FlashController::kUnlockKey));
    EXPECT_EQ(status() & FlashController::Busy, 0u);
    command(FlashController::EraseSector, 0x1000);
    command(FlashController::EraseSector, 0x2000); // queues behind the first
    EXPECT_EQ(target.flash().busyUntil(), 1000u + 2 * kTimedFlash.sectorEraseMicros);
    now += 2 * kTimedFlash.sectorEraseMicros - 1;
    EXPECT_NE(status() & FlashController::Busy, 0u);
    now += 1;
    EXPECT_EQ(status() & FlashController::Busy, 0u);
    command(FlashController::MassErase, 0);
    command(0x77, 0); // a bad command takes no time
    EXPECT_EQ(target.flash().busyUntil(), now + kTimedFlash.massEraseMicros);
}

} // namespace
} // namespace TargetSim
