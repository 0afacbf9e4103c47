// A debug-mailbox access port (AP 2 when enabled): a host writes 0x21 to
// register 0x00 to resynchronise, a request to 0x04 and reads the answer at
// 0x08. Register 0x00 and 0x08 read 0 in their low 16 bits when idle or
// successful. Request 7 starts a debug session: it enables the MEM-AP of a
// target that keeps debug access locked until then.
#pragma once

#include "tests/targetsim/access_port.h"

#include <functional>
#include <vector>

namespace TargetSim {

class DebugMailboxAp : public AccessPort
{
public:
    static constexpr uint32_t kIdr = 0x002A0000;
    static constexpr uint32_t kStartDebugSession = 7;

    // Answers a request: 0 in the low 16 bits is success.
    std::function<uint32_t(uint32_t request)> onRequest;

    bool read(uint8_t address, uint32_t &value) override
    {
        switch (address) {
        case 0x00:
            value = status_;
            return true;
        case 0x08:
            value = answer_;
            return true;
        case 0xFC:
            value = kIdr;
            return true;
        default:
            value = 0;
            return true;
        }
    }
    bool write(uint8_t address, uint32_t value) override
    {
        if (address == 0x00 && value == 0x21) {
            status_ = 0;
            answer_ = 0;
        } else if (address == 0x04) {
            requests_.push_back(value);
            answer_ = onRequest ? onRequest(value) : 1; // 1: unknown command
        }
        return true;
    }
    const std::vector<uint32_t> &requests() const { return requests_; }

private:
    uint32_t status_ = 0;
    uint32_t answer_ = 0;
    std::vector<uint32_t> requests_;
};

} // namespace TargetSim
