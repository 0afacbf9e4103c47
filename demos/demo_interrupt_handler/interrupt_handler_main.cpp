// The interrupt handler image's main: the board's bring-up and asset steps,
// the GUI task and the scheduler. Nothing posts to HWButtonInput here: the
// user button's interrupt keeps its default handler.
#include "demos/demo_interrupt_handler/interrupt_handler_tasks.h"
#include "platform/board/board_boot.h"
#include "standins/mcu/mcu_board.h"

int main()
{
    Oru::Platform::bootBoard();
    InterruptHandler::startGuiTask();
    // Only on the host: the run reached its end.
    Mcu::halt();
}
