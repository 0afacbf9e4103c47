/*
 * Checks that log() formats its arguments and hands the complete result to the test platform's
 * console, emptied first.
 */
#include "runtime/platforminterface/log.h"

#include <gtest/gtest.h>

#include "tests/runtime/support/testplatform.h"

using Oru::Testing::TestPlatform;

TEST(Log, SendsEveryFormattedCharacterToThePlatformConsole)
{
    TestPlatform::instance().clearConsole();
    Oru::PlatformInterface::log("x=%d %s|%-4b|%c", -5, "ok", 5u, 'z');
    EXPECT_EQ(TestPlatform::instance().console(), "x=-5 ok|101 |z");
}
