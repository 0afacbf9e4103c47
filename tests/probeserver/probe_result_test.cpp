/*
 * Checks how a failed probe call is put into words and how a result carries either a value or that
 * failure. The text is built from the fields the error has filled in, and an error with a status
 * alone falls back to the number and its status text. The result tests pass one failure from a
 * value result on to a plain one and show that a command name is added where none is set.
 */
#include "probeserver/common/probe_result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quiver::probe {
namespace {

using namespace status;

std::string text(const ProbeError &error)
{
    char buffer[160];
    error.describe(buffer, sizeof buffer);
    return buffer;
}

TEST(ProbeError, DescribesWhatItKnows)
{
    ProbeError full{kWireAckWait, "DAP_Transfer", "DRW", 0, true, true, 0x20000010, ack::kWait};
    EXPECT_EQ(text(full), "WAIT on DAP_Transfer AP0 read DRW, TAR=0x20000010");
    ProbeError dp{kWireAckFault, "DAP_Transfer", "CTRL/STAT", -1, false, false, 0, ack::kFault};
    EXPECT_EQ(text(dp), "FAULT on DAP_Transfer DP write CTRL/STAT");
    ProbeError bare{kProbeNotOpen};
    EXPECT_EQ(text(bare), std::string("status 162 (") + statusText(kProbeNotOpen) + ")");
}

TEST(ProbeError, ATooSmallBufferIsCutAndTerminated)
{
    ProbeError full{kWireAckWait, "DAP_Transfer", "DRW", 0, true, true, 0x20000010, ack::kWait};
    char small[8];
    // The return value is the length of the full text, as with snprintf, so a caller can tell that
    // it was cut: 8 bytes hold 7 characters and the terminator.
    const std::size_t length = full.describe(small, sizeof small);
    EXPECT_EQ(length, std::strlen("WAIT on DAP_Transfer AP0 read DRW, TAR=0x20000010"));
    EXPECT_STREQ(small, "WAIT on");
}

TEST(Expected, CarriesAValueOrTheError)
{
    Expected<std::uint32_t> value(7u);
    EXPECT_TRUE(value.ok());
    EXPECT_EQ(value.value(), 7u);
    // A result can be compared with a bare status, and one that holds a value equals kOk.
    EXPECT_EQ(value, kOk);
    Expected<std::uint32_t> failed(ProbeError{kWireAckFault, "DAP_Transfer"});
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed, kWireAckFault);
    EXPECT_EQ(failed.valueOr(9u), 9u);

    const ProbeResult fromValue = value;
    EXPECT_TRUE(fromValue.ok());
    ProbeResult fromFailure = failed;
    EXPECT_EQ(fromFailure, kWireAckFault);
    EXPECT_STREQ(fromFailure.within("readDpAp").error().command, "DAP_Transfer") << "the lower layer's name stays";
    ProbeResult bare = kProbeNotOpen;
    EXPECT_STREQ(bare.within("open").error().command, "open");
    EXPECT_EQ(ProbeResult(kOk), kOk);
    EXPECT_TRUE(ProbeResult(kOk).ok());
}

} // namespace
} // namespace quiver::probe
