#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quiver::transports {

// What a HID report descriptor says about report sizes.
struct ReportLengths {
    std::size_t input = 0;  // longest input report in bytes, report-ID byte included
    std::size_t output = 0; // the same for output reports
    bool numbered = false;  // the device uses report IDs
};

// Sums Report Size x Report Count of the Input and Output items per report
// ID. A descriptor without input items gives input 0.
ReportLengths reportLengths(std::span<const std::uint8_t> descriptor);

} // namespace quiver::transports
