// The devices behind the library's handles: real FTDI chips through
// libftdi1, or simulated ones over the test socket.
#pragma once

#include "standins/d2xx/ftd2xx_api.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace d2xx {

struct Node {
    std::uint32_t flags = 0;
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    std::uint32_t location = 0;
    std::string serial;
    std::string description;
};

// One opened channel: a byte stream both ways plus the chip's settings.
class Device
{
public:
    virtual ~Device() = default;
    virtual FT_STATUS write(const std::uint8_t *data, std::uint32_t size, std::uint32_t &written) = 0;
    // Moves whatever the chip has sent into `received`.
    virtual FT_STATUS fetch(std::deque<std::uint8_t> &received) = 0;
    virtual FT_STATUS setBitMode(std::uint8_t mask, std::uint8_t mode) = 0;
    virtual FT_STATUS getBitMode(std::uint8_t &mode) = 0;
    virtual FT_STATUS reset() = 0;
    // Clears the chip's own queues (the library clears its receive buffer).
    virtual FT_STATUS purge(std::uint32_t mask) = 0;
    virtual FT_STATUS setLatency(std::uint8_t ms) = 0;
    virtual FT_STATUS setTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
    virtual FT_STATUS setUsbParameters(std::uint32_t inSize, std::uint32_t outSize) = 0;
};

class Backend
{
public:
    virtual ~Backend() = default;
    virtual FT_STATUS list(std::vector<Node> &nodes) = 0;
    virtual FT_STATUS open(const Node &node, std::unique_ptr<Device> &device) = 0;
};

// Simulated devices on the socket named by QUIVER_SIM_SOCKET.
std::unique_ptr<Backend> makeSimBackend(const std::string &socketPath);
// Real chips of vendor 0x0403 through libftdi1 (none in builds without it).
std::unique_ptr<Backend> makeUsbBackend();

} // namespace d2xx
