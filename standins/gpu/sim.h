// Controls of the GPU stand-in for tests: the command log, record-only
// mode, failure injection and the command buffer's size.
#pragma once

#include <string>
#include <vector>

#include "standins/gpu/vexa.h"

namespace VexaSim {

// One line per API call, with the values copied at the call, and one per
// command that fails when it runs. Kept until clearLog or the next init.
const std::vector<std::string> &log();
void clearLog();

// Record commands without rendering (for the engine's benchmark).
void setRecordOnly(bool recordOnly);

// Logging off: no API call is formatted or logged (for the engine's
// benchmark, where formatting would cost more than the engine). On by default.
void setLogging(bool logging);

// The next vexa_init or vexa_enable_premultiply fails with this error.
void failNextInit(vexa_error_t error);
void failNextPremultiply(vexa_error_t error);

// Commands the buffer holds before it runs them on its own (64 by default).
constexpr unsigned kDefaultCommandCapacity = 64;
void setCommandCapacity(unsigned commands);

// Commands recorded and not yet run.
unsigned pendingCommands();

} // namespace VexaSim
