// The multitask image's main: the board's bring-up and asset steps, then the
// LED, the GUI and LED tasks and the scheduler.
#include "demos/demo_freertos_multitask/led_thread.h"
#include "platform/board/board_boot.h"
#include "standins/mcu/mcu_board.h"

int main()
{
    Oru::Platform::bootBoard();
    Multitask::startTasks();
    // Only on the host: the run reached its end.
    Mcu::halt();
}
