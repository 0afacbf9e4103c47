// The steps of an image's main: the board's bring-up with the image's
// runtime allocations and asset segments, and the scheduler's start.
// Images with their own main (the app switch image) call them in turn.
#pragma once

namespace Oru::Platform {

// Hardware, platform, the runtime allocations, then the asset segments.
void bootBoard();
// The GUI task "Oru_Thread" (0x8000 words, priority 4); when it cannot be
// created, logs "Task creation failed!.\r\n" and stops the board.
void createGuiTask();
// SysTick, the interrupt mask for system calls, the scheduler; returns
// only on the host, when the run ends.
void startScheduler();
// After a failure at start-up: masks interrupts for system calls and stops.
[[noreturn]] void stopBoard();

} // namespace Oru::Platform
