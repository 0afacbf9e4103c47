#pragma once

#include <cstdint>

namespace quiver::api {

// The short name of a core part number ("M7"), or nullptr.
const char *corePartShortName(std::uint32_t partNumber);
// Auto-increment wrap of a core part's MEM-AP: 1 KB for the small cores, else 4 KB.
std::uint32_t addressWrapForPart(std::uint32_t partNumber);

} // namespace quiver::api
