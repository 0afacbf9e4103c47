/*
 * Decodes the reply to the version command. The word at byte 2 decides between two layouts, and
 * that choice fixes where time and date are found. Reads past the end of the reply count as 0 or
 * end the text, so a short reply gives empty fields, not an error.
 */
#include "probeserver/drivers/quiver_driver.h"

namespace quiver::drivers {

namespace {

constexpr std::uint32_t kNumberBits = 0x000F0000; // a number version uses only bits 19..16
constexpr std::size_t kWordAt = 2;
constexpr std::size_t kTextLength = 9;
constexpr std::size_t kStampLength = 16;

// The probe sends fixed fields without a terminator: take at most `length`
// characters and stop at a 0.
std::string field(std::span<const std::uint8_t> reply, std::size_t from, std::size_t length)
{
    std::string text;
    for (std::size_t i = from; i < from + length && i < reply.size() && reply[i] != 0; ++i)
        text.push_back(static_cast<char>(reply[i]));
    return text;
}

std::uint32_t word(std::span<const std::uint8_t> reply, std::size_t at)
{
    std::uint32_t value = 0;
    // Little-endian; bytes missing from the reply count as 0.
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(at + i < reply.size() ? reply[at + i] : 0) << (8 * i);
    return value;
}

} // namespace

QuiverVersion parseQuiverVersion(std::span<const std::uint8_t> reply)
{
    QuiverVersion version;
    const std::uint32_t v = word(reply, kWordAt);
    // A text puts character codes in the low bytes: '1' is 0x31 and sets bits outside 19..16.
    // 0x00030000 has none there and is taken as a number.
    if ((v & ~kNumberBits) != 0) {
        version.text = field(reply, kWordAt, kTextLength);
        version.time = field(reply, kWordAt + kTextLength, kStampLength);
        version.date = field(reply, kWordAt + kTextLength + kStampLength, kStampLength);
        return version;
    }
    version.number = v;
    // The number takes 4 bytes where the text takes 9, so time starts at 6 and date at 22, not at
    // 11 and 27.
    version.time = field(reply, kWordAt + 4, kStampLength);
    version.date = field(reply, kWordAt + 4 + kStampLength, kStampLength);
    return version;
}

} // namespace quiver::drivers
