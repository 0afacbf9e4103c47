/*
 * Runs a test body inside one scheduler task, which ends the scheduler when the body returns. The
 * body is passed by address, which works because runOnBoard stays in vTaskStartScheduler until
 * then.
 */
#include "tests/platform/board/display/board_run.h"

#include <gtest/gtest.h>

#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"
#include "standins/rtos/task.h"

namespace BoardTest {

namespace {

void taskBody(void *context)
{
    (*static_cast<const std::function<void()> *>(context))();
    vTaskEndScheduler();
}

} // namespace

void runOnBoard(const std::function<void()> &body)
{
    // The limit is an absolute simulated time, so 60 seconds are added to the present time.
    RtosSim::setRunLimitMs(RtosSim::nowUs() / 1000 + 60000);
    ASSERT_EQ(xTaskCreate(taskBody, "test", 4096, const_cast<std::function<void()> *>(&body), 2, nullptr), pdPASS);
    vTaskStartScheduler();
}

void waitVerticalBlanks(unsigned blanks)
{
    const std::uint64_t target = McuSim::verticalBlankCount() + blanks;
    while (McuSim::verticalBlankCount() < target)
        vTaskDelay(1);
}

} // namespace BoardTest
