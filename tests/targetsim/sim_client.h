// Client side of the targetsim socket protocol, for tests (the product's
// simulated-device transports implement the same protocol on their own).
#pragma once

#include "tests/targetsim/sim_protocol.h"

#include <optional>
#include <string>
#include <vector>

namespace TargetSim {

class SimClient
{
public:
    SimClient() = default;
    ~SimClient();
    SimClient(const SimClient &) = delete;
    SimClient &operator=(const SimClient &) = delete;

    bool connect(const std::string &path);
    std::optional<std::vector<Protocol::DeviceListing>> list(int timeoutMs = 2000);
    // Answers the OPEN status, or BadRequest when no reply came.
    Protocol::OpenStatus open(uint8_t transport, const std::string &serial, uint16_t *packetSize = nullptr,
                              int timeoutMs = 2000);
    // One command packet; no value on time-out or a closed connection.
    std::optional<Bytes> transact(const Bytes &command, int timeoutMs = 2000);
    std::optional<std::string> control(const std::string &line, int timeoutMs = 2000);
    bool connected() const { return fd_ >= 0; }

private:
    bool sendFrame(uint8_t type, const Bytes &payload);
    std::optional<Protocol::Frame> receive(uint8_t type, int timeoutMs);

    int fd_ = -1;
    Protocol::FrameReader reader_;
};

} // namespace TargetSim
