/*
 * Stands in for the DSI link and the pin expander by remembering what was sent and which pins are
 * high. Transfers go into a list that tests can read back, and one failure can be armed to strike
 * after a chosen number of successes. Expander changes go to the shared event trace instead.
 */
#include <cstdio>
#include <mutex>

#include "standins/mcu/mcu_dsi.h"
#include "standins/mcu/mcu_state.h"
#include "standins/mcu/sim.h"

namespace {

std::vector<McuSim::RecordedDsi> transfers;
int failStatus = 0;
unsigned failAfter = 0;
bool failArmed = false;
std::uint32_t expander = 0;

} // namespace

namespace Mcu {

int dsi_transfer_blocking(const DsiTransfer *transfer)
{
    if (!transfer)
        return -1;
    McuSim::RecordedDsi r{transfer->virtualChannel, transfer->dataType, {}};
    if (transfer->txData)
        r.tx.assign(transfer->txData, transfer->txData + transfer->txSize);
    transfers.push_back(r);
    if (failArmed) {
        // With failAfter at 2, two transfers succeed and the third returns failStatus and disarms.
        // That third one is already in the list, but its receive buffer is left untouched.
        if (failAfter == 0) {
            failArmed = false;
            return failStatus;
        }
        --failAfter;
    }
    if (transfer->rxData)
        for (std::size_t i = 0; i < transfer->rxSize; ++i)
            transfer->rxData[i] = 0;
    return 0;
}

void expander_write_pins(std::uint32_t mask, bool high)
{
    const std::uint32_t before = expander;
    expander = high ? (expander | mask) : (expander & ~mask);
    if (before != expander) {
        char line[64];
        std::snprintf(line, sizeof line, "expander 0x%04x", unsigned(expander));
        McuSim::event(line);
    }
}

std::uint32_t expander_pins()
{
    return expander;
}

namespace Detail {

void resetDsi()
{
    transfers.clear();
    // Disarming is enough, since failDsiTransfer sets the status and the count anew before arming.
    failArmed = false;
    expander = 0;
}

} // namespace Detail

} // namespace Mcu

namespace McuSim {

const std::vector<RecordedDsi> &dsiTransfers()
{
    return transfers;
}

void failDsiTransfer(int status, unsigned successes)
{
    failStatus = status;
    failAfter = successes;
    failArmed = true;
}

} // namespace McuSim
