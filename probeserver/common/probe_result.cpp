/*
 * Turns acknowledges and probe errors into readable text. The stream operator formats through
 * describe, which takes its leading word from ack::name and falls back to the status text when
 * there is no acknowledge.
 */
#include "probeserver/common/probe_result.h"

#include <cstdio>
#include <ostream>

namespace quiver::probe {

const char *ack::name(std::uint8_t value)
{
    // The flag bits are tested before the mask drops them: 0x11 reads as "value mismatch", not
    // "OK".
    if (value & kValueMismatch)
        return "value mismatch";
    if (value & kProtocolError)
        return "protocol error";
    switch (value & kMask) {
    case kOk:
        return "OK";
    case kWait:
        return "WAIT";
    case kFault:
        return "FAULT";
    case kNone:
        return nullptr;
    default:
        return "NO_ACK";
    }
}

std::size_t ProbeError::describe(char *out, std::size_t size) const
{
    std::size_t length = 0;
    // Counts on after the buffer is full, as snprintf does: with size 8, "WAIT on DAP_Transfer"
    // leaves "WAIT on" and a length of 20.
    auto add = [&](const char *format, auto... values) {
        const int n = std::snprintf(length < size ? out + length : nullptr, length < size ? size - length : 0, format,
                                    values...);
        if (n > 0)
            length += static_cast<std::size_t>(n);
    };
    if (const char *acknowledge = ack::name(ack))
        add("%s", acknowledge);
    else
        add("status %u (%s)", static_cast<unsigned>(status), statusText(status));
    if (command)
        add(" on %s", command);
    if (registerName) {
        if (ap >= 0)
            add(" AP%d", static_cast<int>(ap));
        else
            add(" DP");
        add(" %s %s", read ? "read" : "write", registerName);
    }
    if (hasAddress)
        add(", TAR=0x%08X", static_cast<unsigned>(address));
    if (size > 0 && length >= size)
        out[size - 1] = '\0';
    return length;
}

std::ostream &operator<<(std::ostream &out, const ProbeError &error)
{
    if (error.status == status::kOk)
        return out << "OK";
    // Longer texts are cut to 159 characters.
    char text[160];
    error.describe(text, sizeof text);
    return out << text;
}

} // namespace quiver::probe
