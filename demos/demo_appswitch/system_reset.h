// The app switch demo's restart: the boot word for the next boot, then a
// system reset.
#pragma once

#include <cstdint>

namespace AppSwitch {

// The boot word's value that starts application #2; any other starts #1.
constexpr std::uint32_t kLedToggleApp = 2;

// Stores app in the boot word (written through to SDRAM) and resets the
// system; never returns.
[[noreturn]] void reset(int app);

} // namespace AppSwitch
