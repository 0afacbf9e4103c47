// Tasks from lambdas, and a fixture that gives each test a fresh simulation.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "standins/rtos/semphr.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"

namespace RtosTest {

TaskHandle_t spawn(const char *name, UBaseType_t priority, std::function<void()> body, std::uint32_t depth = 512);

// Frees the bodies of earlier spawns; only between runs.
void forgetBodies();

// The notes of the trace, without the scheduler's own lines.
std::vector<std::string> notes();

class RtosFixture : public ::testing::Test
{
protected:
    void SetUp() override { RtosSim::reset(); }
    void TearDown() override
    {
        RtosSim::reset();
        forgetBodies();
    }
};

} // namespace RtosTest
