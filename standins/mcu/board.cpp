// The core's recorded bring-up calls (MPU, caches, barriers, clocks), the
// panel and display driver start-up, halt, the event trace's recorder and
// the reset of the whole board.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "standins/mcu/mcu_board.h"
#include "standins/mcu/mcu_display.h"
#include "standins/mcu/mcu_state.h"
#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"

namespace {

// Clean-invalidate calls over consecutive addresses with no other event
// between them (a flush calls once per 32-byte line) share one trace line:
// its index, its text up to the byte count, the bytes so far and the
// address that extends it.
struct CleanInvalidateLine {
    std::size_t index = SIZE_MAX;
    // The saved text includes the time stamp and ends in the space before the count, so a merged
    // line keeps the time of its first call.
    std::string text;
    std::uint64_t bytes = 0;
    std::uintptr_t next = 0;
};

struct Board {
    // Zero lets the start-up succeed; any other value is the status it returns.
    std::uint32_t failPanel = 0, failDisplayDriver = 0;
    CleanInvalidateLine cleanInvalidate;
    std::uint64_t cleanInvalidateCalls = 0;
};

// The static local is built on first use, so a call made during another file's static
// initialisation still finds a complete object.
Board &board()
{
    static Board b;
    return b;
}

} // namespace

namespace Mcu {

void mpu_configure_region(unsigned region, std::uint32_t base, std::uint32_t size, const char *attributes)
{
    Detail::record("mpu %u 0x%08x 0x%x %s", region, unsigned(base), unsigned(size), attributes);
}
void mpu_enable()
{
    Detail::record("mpu on");
}
void icache_enable()
{
    Detail::record("icache on");
}
void dcache_enable()
{
    Detail::record("dcache on");
}
void dcache_clean_invalidate_by_address(const void *address, std::uint32_t bytes)
{
    Board &b = board();
    // Counted before the merge test, so calls that share a trace line still count one by one.
    ++b.cleanInvalidateCalls;
    CleanInvalidateLine &line = b.cleanInvalidate;
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    // The call extends the line only while that line is the newest event and the address carries
    // on from it. After 32 bytes at A, a call for 32 bytes at A + 32 turns "32 bytes" into "64
    // bytes"; an event in between raises recordCount() and forces a new line.
    if (line.index + 1 == Detail::recordCount() && start == line.next && bytes > 0) {
        line.bytes += bytes;
        line.next += bytes;
        std::string &text = Detail::lastRecord();
        // Cuts the old count off the stored event so that the new total replaces it.
        text.resize(line.text.size());
        text += std::to_string(line.bytes) + " bytes";
        return;
    }
    // Recorded without a count first, because the stamped text is known only once the event
    // exists. The prefix must be copied before the count is appended, or a later merge would keep
    // the old count.
    Detail::record("dcache clean-invalidate %s ", McuSim::traceAddress(address).c_str());
    line = {Detail::recordCount() - 1, Detail::lastRecord(), bytes, start + bytes};
    Detail::lastRecord() += std::to_string(bytes) + " bytes";
}
// Leaves the address out and adds one event per call, which also ends a running clean-invalidate
// line.
void dcache_clean_by_address(const void *, std::uint32_t bytes)
{
    Detail::record("dcache clean %u bytes", unsigned(bytes));
}
void data_sync_barrier()
{
    Detail::record("dsb");
}
void instruction_sync_barrier()
{
    Detail::record("isb");
}
void board_init_pins()
{
    Detail::record("pins");
}
void board_init_clocks()
{
    Detail::record("clocks");
}
void sdram_clock_init()
{
    Detail::record("sdram clock");
}
void dsi_set_clocks(std::uint32_t dpiHz, std::uint32_t escapeHz, std::uint32_t dphyReferenceHz)
{
    Detail::record("dsi clocks %u %u %u", unsigned(dpiHz), unsigned(escapeHz), unsigned(dphyReferenceHz));
}
void dsi_host_init()
{
    Detail::record("dsi host");
}
void systick_config(std::uint32_t reload)
{
    Detail::record("systick %u", unsigned(reload));
}
void basepri_set(std::uint32_t value)
{
    Detail::record("basepri 0x%02x", unsigned(value));
}
void interrupts_mask_all()
{
    Detail::record("interrupts masked");
}
void gpu_clock_enable()
{
    Detail::record("gpu clock");
}
void led_driver_init()
{
    Detail::record("led driver");
}
std::uint32_t system_core_clock()
{
    return 600000000u;
}

// Kept outside Board, so resetBoard leaves an installed handler in place.
void (*haltHandler)() = nullptr;

void halt()
{
    Detail::record("halt");
    // A handler that returns falls through to the abort, so one meant to end the program normally
    // must exit by itself.
    if (haltHandler && RtosSim::lastRun().end == RtosSim::RunEnd::TimeLimit)
        haltHandler();
    // abort() need not flush stdio buffers, so without this the last output could be lost.
    std::fflush(stdout);
    std::abort();
}

// Powers the panel, pulses its reset line low then high, and sends the commands through the
// resource's own callbacks. The first non-zero transfer status stops the sequence and is returned
// unchanged; a missing resource or timing gives 1 before a pin moves.
int panel_init(PanelModel model, const PanelDriverResource *resource, const DisplayTiming *timing)
{
    if (!resource || !timing)
        return 1;
    resource->pullPowerPin(true);
    resource->pullResetPin(false);
    resource->pullResetPin(true);
    // The RM68200 starts on command page 0; both then leave sleep and
    // switch the display on.
    static const std::uint8_t pageZero[] = {0xFE, 0x00}, exitSleep[] = {0x11}, displayOn[] = {0x29};
    if (model == PanelRm68200) {
        const DsiTransfer page{resource->virtualChannel, 0x15, pageZero, 2, nullptr, 0};
        if (int status = resource->transfer(&page))
            return status;
    }
    const DsiTransfer commands[] = {{resource->virtualChannel, 0x05, exitSleep, 1, nullptr, 0},
                                    {resource->virtualChannel, 0x05, displayOn, 1, nullptr, 0}};
    for (const DsiTransfer &c : commands)
        if (int status = resource->transfer(&c))
            return status;
    // Tested after the commands, so an injected failure still leaves the pin changes and transfers
    // of a full start-up behind.
    if (board().failPanel) {
        Detail::record("panel failed");
        return int(board().failPanel);
    }
    Detail::record("panel %s up %ux%u h %u %u %u v %u %u %u", model == PanelRm68200 ? "rm68200" : "rm68191",
                   unsigned(timing->width), unsigned(timing->height), unsigned(timing->hsync), unsigned(timing->hfp),
                   unsigned(timing->hbp), unsigned(timing->vsync), unsigned(timing->vfp), unsigned(timing->vbp));
    return 0;
}

int display_driver_init(const DisplayTiming *timing)
{
    if (!timing)
        return 1;
    // Returns before display_init, so after an injected failure this call schedules no vertical
    // blank.
    if (board().failDisplayDriver)
        return int(board().failDisplayDriver);
    Detail::record("display controller %ux%u h %u %u %u v %u %u %u polarity 0x%x", unsigned(timing->width),
                   unsigned(timing->height), unsigned(timing->hsync), unsigned(timing->hfp), unsigned(timing->hbp),
                   unsigned(timing->vsync), unsigned(timing->vfp), unsigned(timing->vbp),
                   unsigned(timing->polarityFlags));
    display_init(timing);
    return 0;
}

namespace Detail {

void record(const char *format, ...)
{
    char line[160];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 159 characters plus the terminator; event() adds the time stamp
    // afterwards, outside this limit.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    McuSim::event(line);
}

void resetBoard()
{
    resetTouch();
    resetGpio();
    resetUart();
    // Also forgets the clean-invalidate line. Its index refers to the old trace and could
    // otherwise match an unrelated event in a new one.
    board() = Board{};
}

} // namespace Detail

} // namespace Mcu

namespace McuSim {

void setHaltHandler(void (*handler)())
{
    Mcu::haltHandler = handler;
}

std::uint64_t cleanInvalidateCalls()
{
    return board().cleanInvalidateCalls;
}

// Stays in force for later panel_init calls until it is set to 0 or the board is reset.
void failPanelInit(int status)
{
    board().failPanel = std::uint32_t(status);
}
void failDisplayDriverInit(int status)
{
    board().failDisplayDriver = std::uint32_t(status);
}

} // namespace McuSim
