// Direct-to-task notification: overwrite, wait with timeout, clear on exit.
#include "tests/standins/rtos/task_helpers.h"

using namespace RtosTest;
using ::testing::ElementsAre;

namespace {

class Notifications : public RtosFixture
{
};

TEST_F(Notifications, OverwriteKeepsTheNewestValue)
{
    // The task bodies capture nothing, so whatever they share with the test is static and has to
    // be cleared in case the test is repeated in one process.
    static TaskHandle_t waiter;
    static std::vector<std::uint32_t> got;
    got.clear();
    waiter = spawn("Waiter", 1, [] {
        // Lets the notifier make all its calls before the first wait.
        vTaskDelay(10);
        std::uint32_t value = 0;
        // The value is copied out before the exit mask clears it, so this wait yields 2 and the
        // next one 0.
        EXPECT_EQ(xTaskNotifyWait(0, 0xFFFFFFFF, &value, 0), pdTRUE);
        got.push_back(value);
        EXPECT_EQ(xTaskNotifyWait(0, 0, &value, 0), pdFALSE);
        got.push_back(value); // cleared on exit
    });
    spawn("Notifier", 2, [] {
        xTaskNotify(waiter, 1, eSetValueWithOverwrite);
        xTaskNotify(waiter, 2, eSetValueWithOverwrite);
        // The earlier notification is still unread, so this call is refused and the value stays 2.
        EXPECT_EQ(xTaskNotify(waiter, 3, eSetValueWithoutOverwrite), pdFAIL);
    });
    vTaskStartScheduler();
    EXPECT_THAT(got, ElementsAre(2u, 0u));
}

TEST_F(Notifications, ATimedWaitEndsAtItsTimeoutOrAtTheNotification)
{
    static TaskHandle_t waiter;
    static std::vector<std::string> log;
    log.clear();
    waiter = spawn("Waiter", 2, [] {
        // Starts at 99 to show that a wait that times out also writes the value.
        std::uint32_t value = 99;
        EXPECT_EQ(xTaskNotifyWait(0, 0, &value, 40), pdFALSE);
        log.push_back("timeout at " + std::to_string(RtosSim::nowUs()) + " value " + std::to_string(value));
        // The exit mask 0xF0 applies after the copy: 0xAB is reported as 171, and 0x0B, which is
        // 11, stays behind for the last wait.
        EXPECT_EQ(xTaskNotifyWait(0xFFFFFFFF, 0xF0, &value, 1000), pdTRUE);
        log.push_back("woken at " + std::to_string(RtosSim::nowUs()) + " value " + std::to_string(value));
        EXPECT_EQ(xTaskNotifyWait(0, 0, &value, 0), pdFALSE);
        log.push_back("left " + std::to_string(value));
    });
    // Falls between two ticks, so the log shows that the waiter wakes at the interrupt's own time
    // and not at the next tick.
    RtosSim::addTimedInterrupt(123456, 60, [] {
        BaseType_t woken = pdFALSE;
        xTaskNotifyFromISR(waiter, 0xAB, eSetBits, &woken);
        EXPECT_EQ(woken, pdTRUE);
    });
    vTaskStartScheduler();
    EXPECT_THAT(log, ElementsAre("timeout at 40000 value 0", "woken at 123456 value 171", "left 11"));
}

TEST_F(Notifications, GiveAndTakeCount)
{
    static TaskHandle_t taker;
    static std::vector<std::uint32_t> got;
    got.clear();
    taker = spawn("Taker", 1, [] {
        // With pdFALSE a take returns the count and lowers it by one: 3 is returned and 2 remains.
        // With pdTRUE it returns 2 and resets the count to 0.
        got.push_back(ulTaskNotifyTake(pdFALSE, portMAX_DELAY));
        got.push_back(ulTaskNotifyTake(pdTRUE, 0));
        got.push_back(ulTaskNotifyTake(pdTRUE, 0));
    });
    spawn("Giver", 2, [] {
        // Gives the taker time to block first. The giver has the higher priority, so all three
        // gives are made before the taker runs again.
        vTaskDelay(1);
        xTaskNotifyGive(taker);
        xTaskNotifyGive(taker);
        xTaskNotifyGive(taker);
    });
    vTaskStartScheduler();
    EXPECT_THAT(got, ElementsAre(3u, 2u, 0u));
}

} // namespace
