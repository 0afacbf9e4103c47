/*
 * Encodes frames and texts for the socket and decodes them again; the reader collects stream bytes
 * and gives out one whole frame per call, however the bytes were split on arrival.
 */
#include "tests/targetsim/sim_protocol.h"

namespace TargetSim::Protocol {

Bytes encode(const Frame &frame)
{
    Bytes out;
    // The length counts the type byte: a 3-byte payload is announced as 4.
    putLe32(out, static_cast<uint32_t>(frame.payload.size() + 1));
    out.push_back(frame.type);
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    return out;
}

void putString(Bytes &out, const std::string &text)
{
    const size_t n = text.size() > 0xFFFF ? 0xFFFF : text.size();
    putLe16(out, static_cast<uint32_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

bool getString(const Bytes &in, size_t &pos, std::string &text)
{
    if (pos + 2 > in.size())
        return false;
    const size_t n = getLe16(in.data() + pos);
    if (pos + 2 + n > in.size())
        return false;
    text.assign(in.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                in.begin() + static_cast<std::ptrdiff_t>(pos + 2 + n));
    // Moves only on success, so consecutive calls read consecutive texts.
    pos += 2 + n;
    return true;
}

std::optional<Frame> FrameReader::next()
{
    if (error_ || buffer_.size() < 4)
        return std::nullopt;
    const uint32_t length = getLe32(buffer_.data());
    // A bad length leaves no way to find the next frame's start, so the error stays set.
    if (length == 0 || length > kMaxFrame) {
        error_ = true;
        return std::nullopt;
    }
    if (buffer_.size() < 4 + size_t(length))
        return std::nullopt;
    Frame f;
    f.type = buffer_[4];
    f.payload.assign(buffer_.begin() + 5, buffer_.begin() + 4 + length);
    // With length 4 this drops 8 bytes and keeps the start of the next frame.
    buffer_.erase(buffer_.begin(), buffer_.begin() + 4 + length);
    return f;
}

} // namespace TargetSim::Protocol
