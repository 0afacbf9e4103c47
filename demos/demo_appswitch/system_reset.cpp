#include "demos/demo_appswitch/system_reset.h"

#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_video.h"

namespace AppSwitch {

void reset(int app)
{
    Mcu::interrupts_mask_all();
    volatile std::uint32_t *word = Mcu::boot_word();
    *word = static_cast<std::uint32_t>(app);
    // The word must reach SDRAM: the reset drops the cache.
    Mcu::dcache_clean_by_address(const_cast<const std::uint32_t *>(word), sizeof *word);
    Mcu::data_sync_barrier();
    Mcu::instruction_sync_barrier();
    const std::uint32_t keep = Mcu::aircr_read() & Mcu::kAircrPriorityGroupMask;
    Mcu::aircr_write(Mcu::kAircrKey | keep | Mcu::kAircrSystemResetRequest);
    for (;;) {
        // Waiting for the reset to take the core.
    }
}

} // namespace AppSwitch
