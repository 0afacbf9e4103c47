/*
 * Two independent lookups keyed by a core's part number: a linear scan of a constant table for its
 * short name, and a switch for its wrap size in bytes.
 */
#include "probeserver/api/core_parts.h"

#include <array>

namespace quiver::api {

namespace {

struct PartName {
    std::uint32_t part;
    const char *name;
};

constexpr std::array<PartName, 17> kParts = {{
    {0xC05, "A5"},
    {0xC07, "A7"},
    {0xC08, "A8"},
    {0xC09, "A9"},
    {0xC0E, "A17"},
    {0xC0F, "A15"},
    {0xC20, "M0"},
    {0xC21, "M1"},
    {0xC23, "M3"},
    {0xC24, "M4"},
    {0xC27, "M7"},
    {0xC60, "M0+"},
    {0xD03, "A53"},
    {0xD07, "A57"},
    {0xD08, "A72"},
    {0xD20, "M23"},
    {0xD21, "M33"},
}};

} // namespace

const char *corePartShortName(std::uint32_t partNumber)
{
    // The result points at a string literal, so it stays valid and the caller must not free it.
    for (const PartName &p : kParts)
        if (p.part == partNumber)
            return p.name;
    return nullptr;
}

std::uint32_t addressWrapForPart(std::uint32_t partNumber)
{
    switch (partNumber) {
    case 0xC20:
    case 0xC60:
    case 0xC27:
    case 0xD20:
    case 0xD21:
        return 1024;
    // Listed parts such as 0xC24 and unknown numbers both end here.
    default:
        return 4096;
    }
}

} // namespace quiver::api
