/*
 * Holds the tables that drive TestReader: element names, allowed nesting and one copy rule for
 * each way of storing an attribute. The first two share an index, so they must change together.
 * The rules write into Item by offset.
 */
#include "tests/gdbserver/chip/test_reader.h"

#include <cstddef>

namespace chiptest {

const char *const TestReader::el_names[] = {"", "root", "item", nullptr};
// Bit n allows element n as the parent: root only at the top (0), item only inside root (1).
const std::uint32_t TestReader::el_nest[] = {0, 1u << 0, 1u << 1};

// For masked, the mask has bits 1, 2 and 4 set, so just those values pass; the last column gives
// its default, 4.
COPY_RULE TestReader::rules[] = {
    {"text", -1, offsetof(Item, text), kCopyText, 0, 0},
    {"ignored", -1, 0, kCopyIgnore, 0, 0},
    {"inplace", -1, offsetof(Item, in_place), kCopyTextInPlace, 0, sizeof(Item::in_place)},
    {"u8", -1, offsetof(Item, u8), kCopyU8, 0, 9},
    {"masked", -1, offsetof(Item, masked), kCopyU8, (1u << 1) | (1u << 2) | (1u << 4), 4},
    {"bits", -1, offsetof(Item, bits), kCopyBitRange, 0, 0x0302},
    {"flag", -1, offsetof(Item, flag), kCopyBool, 0, 0},
    {"u32", -1, offsetof(Item, u32), kCopyU32, 0, 0x1234},
    {"list", -1, offsetof(Item, list), kCopyU32List, 0, 3},
    {"format", -1, offsetof(Item, format), kCopyFormat, 0, 0},
    {"enum", -1, offsetof(Item, enum_position), kCopyEnumName, 0, 0},
    {"constant", -1, offsetof(Item, constant), kCopyEnumConst, 0, 0},
    {"required", -1, offsetof(Item, required), kCopyText, 1, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

// The enum rule also writes the word just before its target, so these two fields must stay
// adjacent.
static_assert(offsetof(Item, enum_position) == offsetof(Item, format_before_enum) + 4);

} // namespace chiptest
