// The app switch image's main: the board's bring-up and asset steps, then
// the application the boot word names.
#include "demos/demo_appswitch/app_select.h"
#include "platform/board/board_boot.h"
#include "standins/mcu/mcu_board.h"

int main()
{
    Oru::Platform::bootBoard();
    AppSwitch::startSelectedApplication();
    // Only on the host: the run reached its end.
    Mcu::halt();
}
