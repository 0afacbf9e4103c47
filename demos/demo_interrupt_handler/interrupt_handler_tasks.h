// The interrupt handler image's start after the board's asset steps: the
// GUI task "OruExec", then the scheduler.
#pragma once

namespace InterruptHandler {

// Returns only on the host, when the run ends.
void startGuiTask();

} // namespace InterruptHandler
