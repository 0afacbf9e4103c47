/*
 * Moves one packet each way over a PacketChannel, for HID and for bulk devices. The two classes
 * differ in whether the report-ID byte is sent and in how they treat a short answer.
 */
#include "probeserver/drivers/report_io_pair.h"

namespace quiver::drivers {

bool HidReportIoPair::write(std::span<const std::uint8_t> command, std::size_t packetSize)
{
    if (packetSize + 1 > command.size())
        return false;
    const int written = channel_.write(command.first(packetSize + 1));
    // A partial write counts as a failure.
    return written == static_cast<int>(packetSize + 1);
}

std::size_t HidReportIoPair::read(std::span<std::uint8_t> answer, std::size_t packetSize)
{
    if (packetSize > answer.size())
        return 0;
    const int got = channel_.read(answer.first(packetSize), kAnswerTimeoutMs);
    // Time-out, error and short report all become 0.
    return got == static_cast<int>(packetSize) ? packetSize : 0;
}

bool BulkReportIoPair::write(std::span<const std::uint8_t> command, std::size_t packetSize)
{
    if (packetSize + 1 > command.size())
        return false;
    const int written = channel_.write(command.subspan(1, packetSize));
    return written == static_cast<int>(packetSize);
}

std::size_t BulkReportIoPair::read(std::span<std::uint8_t> answer, std::size_t packetSize)
{
    if (packetSize > answer.size())
        return 0;
    const int got = channel_.read(answer.first(packetSize), kAnswerTimeoutMs);
    // A short answer keeps its real length here; Report::exchange still rejects it because it
    // wants a full packet.
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

} // namespace quiver::drivers
