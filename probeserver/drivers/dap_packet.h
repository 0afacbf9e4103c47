#pragma once

#include "probeserver/common/probe_result.h"
#include "probeserver/drivers/probe_record.h"

#include <cstdint>
#include <span>

namespace quiver::drivers {

using probe::ProbeResult;
using probe::Status;

// Builds one command packet in the record's command buffer, sends it and
// reads the answer, which must echo the command ID.
class DapPacket
{
public:
    DapPacket(ProbeRecord &record, std::uint8_t commandId);

    void put8(std::uint32_t value);
    void put16(std::uint32_t value);
    void put32(std::uint32_t value);
    void putBytes(std::span<const std::uint8_t> bytes);
    // Overwrites a byte already put (offset counts from the command ID).
    void set8(std::size_t offset, std::uint32_t value);
    // Bytes of the packet so far, command ID included.
    std::size_t size() const { return length_; }
    // False once something did not fit the packet.
    bool fits() const { return fits_; }

    // 131 for a transport failure, a wrong echo or a packet that did not fit.
    // After an answer that did not come, came short or did not match, the
    // next packet first puts the answers back in step: a DAP_Info question
    // goes out and answers are dropped until its own comes back.
    ProbeResult exchange();
    // The two halves of exchange(), for packets in flight: send() puts the
    // packet out, receive() reads the next answer into the record's answer
    // buffer (answers come back in the order the packets went out).
    ProbeResult send();
    ProbeResult receive();

    // Answer access, bounded by the bytes received.
    std::size_t answerSize() const { return record_.answerLength; }
    bool has(std::size_t bytes) const { return record_.answerLength >= bytes; }
    std::uint8_t byte(std::size_t at) const;
    std::uint16_t u16(std::size_t at) const;
    std::uint32_t u32(std::size_t at) const;
    std::span<const std::uint8_t> answerBytes(std::size_t from, std::size_t count) const;
    std::uint8_t commandId() const { return id_; }
    ProbeRecord &record() { return record_; }

private:
    ProbeRecord &record_;
    std::uint8_t id_;
    std::size_t length_ = 1;
    bool fits_ = true;
    // The answers could not be put back in step before this command: it is
    // not sent, so that it cannot take an earlier command's answer.
    bool outOfStep_ = false;
};

// ProbeResult-only commands: 0 when the answer's status byte is 0, else 255.
ProbeResult statusAnswer(DapPacket &packet);

} // namespace quiver::drivers
