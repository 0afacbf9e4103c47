/*
 * Turns a probe's raw answer into what the host receives: it is fitted to the packet size, then
 * changed or dropped by the next scripted fault, and logged last.
 */
#include "tests/targetsim/sim_probe.h"

#include <algorithm>

namespace TargetSim {

std::optional<Bytes> SimProbe::deliver(const Bytes &command, Bytes answer)
{
    if (config_.transport == ProbeTransport::Hid && answer.size() < config_.packetSize)
        answer.resize(config_.packetSize, 0);
    if (answer.size() > config_.packetSize)
        answer.resize(config_.packetSize);

    std::optional<Bytes> result = answer;
    switch (target_.faults().nextCommand()) {
    case AnswerFault::None:
        break;
    case AnswerFault::NoAnswer:
        result.reset();
        break;
    case AnswerFault::Unplug:
        result.reset();
        unplug();
        break;
    case AnswerFault::WrongEcho:
        (*result)[0] ^= 0x5A;
        break;
    case AnswerFault::ShortAnswer:
        // Faults act after the padding, so a 64-byte HID report shrinks to 32 bytes.
        result->resize(std::max<size_t>(1, result->size() / 2));
        break;
    }
    AccessLog &log = target_.log();
    // The log keeps the answer after the fault, with empty bytes for a lost one.
    if (log.enabled)
        log.packets.push_back({command, result ? *result : Bytes{}});
    return result;
}

} // namespace TargetSim
