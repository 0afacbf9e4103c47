// MPSSE link of the FTDI driver: speed table, SWD request bytes and the
// write-then-read exchange with the driver library.
#include "probeserver/drivers/ftdi_driver.h"

#include <bitset>
#include <cstdio>
#include <thread>

namespace quiver::drivers::mpsse {

namespace {
// Both the spacing and the floor of the table: rates off this grid are skipped, and the first one
// below it ends the table.
constexpr std::uint32_t kStepKHz = 50;
constexpr std::uint32_t kDivideBy5KHz = 12'000;
constexpr std::uint32_t kDivideBy5BelowKHz = 150;
constexpr int kExchangeAttempts = 1500;
} // namespace

// Walks the divisors upwards, each giving clock / (2 * (i + 1)), so entries run from fastest to
// slowest. For an H chip at 60,000 kHz the first is {0, 1, 30000}, 150 kHz comes at i = 199, and
// the 12 MHz clock then adds {59, 5, 100} and {119, 5, 50}.
std::vector<SpeedEntry> speedTable(std::uint32_t masterKHz, bool highSpeedChip)
{
    std::vector<SpeedEntry> table;
    std::uint32_t clockKHz = masterKHz;
    std::uint8_t flag = 1;
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t twice = 2 * (i + 1);
        const std::uint32_t kHz = clockKHz / twice;
        if (kHz < kStepKHz || (!table.empty() && kHz == table.back().kHz))
            break;
        // Only exact rates are kept: 60,000 / 14 leaves a remainder, and 12,000 / 100 gives 120,
        // which is off the grid.
        if (clockKHz % twice != 0 || kHz % kStepKHz != 0)
            continue;
        table.push_back({static_cast<std::uint8_t>(i), flag, kHz});
        // H chips go on with the 12 MHz clock once 150 kHz is in the table,
        // from its first divisor below 150 kHz.
        if (highSpeedChip && flag == 1 && kHz == kDivideBy5BelowKHz) {
            clockKHz = kDivideBy5KHz;
            flag = 5;
            std::uint32_t next = 0;
            // Ends with next = 40, since 12,000 / 80 is still 150 but 12,000 / 82 gives 146.
            // Resuming at 39 would repeat 150 kHz, and the repeat check above would end the table
            // there.
            while (kDivideBy5KHz / (2 * (next + 1)) >= kDivideBy5BelowKHz)
                ++next;
            i = next - 1; // the loop's step lands on it
        }
    }
    return table;
}

// Only bits 0 to 3 count; option bits above them are ignored. Parity makes the count of ones even
// over those four: a DP read of address 0 (0x02) has one bit set, so parity is added and the byte
// is 0xA5.
std::uint8_t swdRequest(std::uint8_t request)
{
    const bool ap = request & 1, read = request & 2, a2 = request & 4, a3 = request & 8;
    const bool parity = (ap + read + a2 + a3) & 1;
    return static_cast<std::uint8_t>(0x80 | (ap ? 0x40 : 0) | (read ? 0x20 : 0) | (a2 ? 0x10 : 0) | (a3 ? 0x08 : 0) |
                                     (parity ? 0x04 : 0) | 0x01);
}

const char *exchange(DriverLibrary &library, DeviceSlot &slot, const std::vector<std::uint8_t> &out,
                     std::vector<std::uint8_t> &in, std::size_t count)
{
    const DriverFunctions &fn = library.fn;
    if (!fn.write || !fn.read)
        return d2xxStatusName(FT_NOT_SUPPORTED);
    std::size_t sent = 0;
    // A write may take only part of the bytes, so the rest is offered again; zero bytes taken is
    // an error, or this loop might never end.
    while (sent < out.size()) {
        std::uint32_t written = 0;
        const FT_STATUS status = fn.write(slot.handle, const_cast<std::uint8_t *>(out.data() + sent),
                                          static_cast<std::uint32_t>(out.size() - sent), &written);
        if (status != FT_OK)
            return d2xxStatusName(status);
        if (written == 0)
            return "Ee(A1). Unable to write to emulator.";
        sent += written;
    }
    in.assign(count, 0);
    std::size_t got = 0;
    int attempts = 0;
    // Each read call uses up an attempt, whether or not it brings data. A count of 0 skips the
    // loop and succeeds.
    for (; got < count && attempts < kExchangeAttempts; ++attempts) {
        std::uint32_t n = 0;
        const FT_STATUS status = fn.read(slot.handle, in.data() + got, static_cast<std::uint32_t>(count - got), &n);
        if (status != FT_OK)
            return d2xxStatusName(status);
        got += n;
        if (got < count) {
            if (n > 0) {
                std::uint8_t flush = 0x87; // what arrived was partial: ask for the rest now
                std::uint32_t written = 0;
                (void)fn.write(slot.handle, &flush, 1, &written); // the next read tells
            }
            std::this_thread::yield();
        }
    }
    slot.mpsse.mostAttempts = std::max<std::uint32_t>(slot.mpsse.mostAttempts, static_cast<std::uint32_t>(attempts));
    if (got < count) {
        // The text must outlive the call, so it is kept per thread; the next traced timeout on the
        // same thread overwrites it.
        static thread_local char text[128];
        std::uint32_t rx = 0, tx = 0, event = 0;
        if (library.debugTrace && fn.getStatus && fn.getStatus(slot.handle, &rx, &tx, &event) == FT_OK) {
            std::snprintf(text, sizeof text, "%s - InRxQ: %d InTxQ: %d Event: %d",
                          "Ee(A0). Timed out waiting for device.", static_cast<int>(rx), static_cast<int>(tx),
                          static_cast<int>(event));
            return text;
        }
        return "Ee(A0). Timed out waiting for device.";
    }
    return nullptr;
}

} // namespace quiver::drivers::mpsse
