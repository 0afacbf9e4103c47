// Records shared by the description-file readers: the attribute copy rules
// and the enumerations (built-in ones and those read from register files).
#pragma once

#include <cstddef>
#include <cstdint>

// How one attribute is copied into a record. Tables end with a null name.
struct COPY_RULE {
    const char *name;
    int id;             // interned name; filled by COPY_RULEs_AddHash, -1 in the static tables
    std::size_t offset; // byte offset of the destination field in the record
    int type;           // see the kCopy constants
    std::uint32_t aux;  // required flag, allowed-value mask or enumeration position
    std::uint32_t def;  // default, array length (text in place) or list capacity (number list)
};

// Attribute kinds of COPY_RULE::type.
enum : int {
    kCopyIgnore = 0,      // accepted and ignored
    kCopyText = 1,        // heap copy; aux 1 = required
    kCopyTextInPlace = 2, // char array of def bytes
    kCopyU8 = 3,          // number; aux = allowed-value mask
    kCopyBitRange = 4,    // "[0]" or "[2:1]": low bit, high bit
    kCopyBool = 5,        // true/false or 0/1
    kCopyU32 = 6,         // number; aux = allowed-value mask
    kCopyU32List = 7,     // numbers separated by commas or spaces; def = capacity in words
    kCopyEnumName = 8,    // enumeration position; the u32 before the field becomes 4 (enum format)
    kCopyFormat = 9,      // hex, hex0x, decimal, binary, enum
    kCopyEnumConst = 10,  // constant of the built-in enumeration at position aux
};

inline constexpr std::uint32_t kFormatHex = 0;
inline constexpr std::uint32_t kFormatHex0x = 1;
inline constexpr std::uint32_t kFormatDecimal = 2;
inline constexpr std::uint32_t kFormatBinary = 3;
inline constexpr std::uint32_t kFormatEnum = 4;

struct ENUM_CONST {
    char name[128];
    std::uint32_t value;
    bool display;
    char description[1024];
};

struct STD_ENUM {
    STD_ENUM *next;
    char id[128];
    std::uint32_t count;
    ENUM_CONST *constants;
    std::uint32_t capacity; // room in constants
};

namespace gdbstub {

// A new enumeration with the given constants (name, value), or null.
struct EnumConstInit {
    const char *name;
    std::uint32_t value;
};
STD_ENUM *StdEnumCreate(const char *id, const EnumConstInit *constants, std::size_t count);
// Appends a zeroed constant, growing the array; null when out of memory.
ENUM_CONST *StdEnumAddConst(STD_ENUM *e);
void StdEnumFreeList(STD_ENUM *list);
// Position of the named enumeration (case-insensitive), -1 when absent.
int StdEnumFind(const STD_ENUM *list, const char *id);
const STD_ENUM *StdEnumAt(const STD_ENUM *list, std::uint32_t position);

// Reads a number as strtoul with base 0, and "0b"/"0B" as binary.
std::uint32_t XmlParseNumber(const char *text, const char **end = nullptr);

} // namespace gdbstub
