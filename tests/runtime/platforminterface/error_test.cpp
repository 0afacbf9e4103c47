/*
 * Calls the fatal error function in a child process and matches what it prints before halting. The
 * code selects the category: 13 reports Core, 100005 Platform and 200001 Custom.
 */
#include "runtime/platforminterface/log.h"

#include <gtest/gtest.h>

using Oru::PlatformInterface::error;

TEST(FatalErrorDeathTest, ReportNamesCategoryCodeLineAndParameters)
{
    EXPECT_DEATH(error(856, 13, 0, 0, 0), "Orvia error: Core::13, line: 856, params: 0, 0, 0\\.\r\nSee .* for more "
                                          "information\\.\r\nHalting execution\\.");
    EXPECT_DEATH(error(49, 100000, 1, -2, 3), "Orvia error: Platform:Platform:100000, line: 49, params: 1, -2, 3\\.");
    EXPECT_DEATH(error(1, 100005), "Orvia error: Platform::100005, line: 1");
    EXPECT_DEATH(error(1, 200001), "Orvia error: Custom::200001, line: 1");
    // A code exactly at the base of its category repeats the category name in the second field.
    EXPECT_DEATH(error(1, 200000), "Orvia error: Custom:Custom:200000, line: 1");
    EXPECT_DEATH(error(1, 0), "Orvia error: Core:Core:0, line: 1");
}

TEST(FatalErrorDeathTest, ReportIsExactlyTheTwoConsoleTexts)
{
    EXPECT_DEATH(error(856, 13, 0, 0, 0), "^Orvia error: Core::13, line: 856, params: 0, 0, 0\\.\r\n"
                                          "See https://docs\\.orvia\\.dev/runtime/errors for more information\\.\r\n"
                                          "Halting execution\\.\r\n$");
    // The code prints as unsigned, so -1 becomes 4294967295, while the parameters keep their sign.
    EXPECT_DEATH(error(7, -1, -2147483647 - 1, 2147483647, 0),
                 "Orvia error: Core::4294967295, line: 7, params: -2147483648, 2147483647, 0\\.");
}
