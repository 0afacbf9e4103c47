// The image's main: board bring-up, asset segments, the GUI task, the scheduler.
#include "platform/board/board_boot.h"
#include "standins/mcu/mcu_board.h"

int main()
{
    using namespace Oru::Platform;
    bootBoard();
    createGuiTask();
    startScheduler();
    // Only on the host: the run reached its end.
    Mcu::halt();
}
