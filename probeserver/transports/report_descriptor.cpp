/*
 * Walks the items of a HID report descriptor once and works out the longest input and output
 * report. Global items update a running state, and each Input or Output item adds its bits to the
 * total of the report ID in force at that point. After the walk the largest total per direction is
 * rounded up to bytes. A descriptor cut off in the middle of an item ends the walk, and the totals
 * reached so far are used.
 */
#include "probeserver/transports/report_descriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace quiver::transports {

namespace {

enum ItemType : std::uint8_t { Main = 0, Global = 1 };
enum MainTag : std::uint8_t { Input = 8, Output = 9 };
enum GlobalTag : std::uint8_t { ReportSize = 7, ReportId = 8, ReportCount = 9, Push = 10, Pop = 11 };

struct Globals {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint32_t reportId = 0;
};

// Rounds up to whole bytes and adds the report-ID byte, which is counted even when the device does
// not number its reports: 512 bits give 65, 10 bits give 3.
std::size_t bytesWithId(std::uint64_t bits)
{
    return static_cast<std::size_t>((bits + 7) / 8) + 1;
}

} // namespace

ReportLengths reportLengths(std::span<const std::uint8_t> descriptor)
{
    ReportLengths lengths;
    Globals globals;
    std::vector<Globals> stack;
    std::map<std::uint32_t, std::uint64_t> inputBits, outputBits;

    for (std::size_t pos = 0; pos < descriptor.size();) {
        const std::uint8_t prefix = descriptor[pos];
        if (prefix == 0xFE) { // long item: size byte, tag byte, data
            if (pos + 1 >= descriptor.size())
                break;
            // Three header bytes (prefix, size, tag) plus the data are skipped. This may move pos
            // past the end, which just ends the loop.
            pos += 3 + descriptor[pos + 1];
            continue;
        }
        // A size code of 3 stands for four data bytes; 0 to 2 mean themselves.
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (pos + 1 + size > descriptor.size())
            break;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= static_cast<std::uint32_t>(descriptor[pos + 1 + i]) << (8 * i);
        // Example: 0x95 0x40 has size 1, type 1 (Global) and tag 9, so it sets the report count to
        // 64. The type must be tested before the tag, because tag 9 in a Main item is Output.
        const std::uint8_t type = (prefix >> 2) & 3;
        const std::uint8_t tag = prefix >> 4;
        pos += 1 + size;

        if (type == Global) {
            switch (tag) {
            case ReportSize:
                globals.reportSize = value;
                break;
            case ReportCount:
                globals.reportCount = value;
                break;
            case ReportId:
                globals.reportId = value;
                lengths.numbered = true;
                break;
            case Push:
                stack.push_back(globals);
                break;
            case Pop:
                if (!stack.empty()) {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        } else if (type == Main && (tag == Input || tag == Output)) {
            // Widened to 64 bits before multiplying, since both factors can be full 32-bit values.
            // The item's flags are not looked at, so constant padding counts as well.
            const std::uint64_t bits = std::uint64_t{globals.reportSize} * globals.reportCount;
            (tag == Input ? inputBits : outputBits)[globals.reportId] += bits;
        }
    }
    for (const auto &[id, bits] : inputBits)
        lengths.input = std::max(lengths.input, bytesWithId(bits));
    for (const auto &[id, bits] : outputBits)
        lengths.output = std::max(lengths.output, bytesWithId(bits));
    return lengths;
}

} // namespace quiver::transports
