// The command-line flash operations of a session whose chip is set up.
#pragma once

#include "gdbserver/session/main/stub_main.h"

class Chip_supp;

namespace gdbstub {

// The operation of a set-up session (operation codes 1-9, 11); true on success.
bool run_flash_operation(SessionRequest &request, Chip_supp &chip);

} // namespace gdbstub
