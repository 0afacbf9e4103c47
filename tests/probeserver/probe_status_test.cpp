/*
 * Checks the text given for a status number: known numbers have fixed texts, and the others tested
 * get a formatted one with the number in hex. The last test keeps a formatted text while a second
 * thread asks for another, which must leave the first unchanged.
 */
#include "probeserver/common/probe_status.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using quiver::probe::statusText;

TEST(ProbeStatusTextTest, KnownValuesHaveTheirOwnText)
{
    EXPECT_STREQ(statusText(5), "Wire Ack Fault - target connected?");
    EXPECT_STREQ(statusText(7), "Wire Ack Wait Fault");
    EXPECT_STREQ(statusText(162), "Probe not open");
    EXPECT_STREQ(statusText(181), "Invalid AP Limit - Forced to 256");
    EXPECT_STREQ(statusText(255), "Probe failure");
}

TEST(ProbeStatusTextTest, OtherValuesGetTheFormattedFallback)
{
    EXPECT_STREQ(statusText(0x40), "Server error: #0x40 (report to Torvane)");
    // Zero has no text of its own, and its hex is filled up to two digits.
    EXPECT_STREQ(statusText(0), "Server error: #0x00 (report to Torvane)");
    EXPECT_STREQ(statusText(192), "Server error: #0xC0 (report to Torvane)");
}

TEST(ProbeStatusTextTest, FallbackTextOfOneThreadIsNotOverwrittenByAnother)
{
    const char *mine = statusText(0x40);
    // The join makes sure that the other thread's call is over before the text is compared.
    std::thread([] { (void)statusText(0xD1); }).join();
    EXPECT_STREQ(mine, "Server error: #0x40 (report to Torvane)");
}
