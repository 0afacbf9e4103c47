/*
 * Turns the text of option values into settings. The reset-pair parser runs parse_reset_method on
 * each half. parse_fd_spec checks its target before set_fd_mapping stores it, and
 * parse_region_spec splits its text and leaves the limits and the storing to add_region. Failure
 * is reported in different ways: a null or false result, an invalid flag, a returned message, or a
 * warning on standard error. The debug level is the one value that goes into flags reached through
 * a global accessor instead of a caller's object.
 */
#include "gdbserver/session/main/option_values.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "gdbserver/common/number_text.h"

namespace gdbstub {

namespace {

// Tests whether the first length characters start with word, ignoring case. The length is checked
// first, so a match cannot run into text after the part being parsed, such as the comma and second
// half of "core,soft".
bool begins_with(const char *text, std::size_t length, const char *word)
{
    const std::size_t word_length = std::strlen(word);
    return length >= word_length && strncasecmp(text, word, word_length) == 0;
}

// Needs equal lengths as well as equal letters, so "softer" is not taken for "soft".
bool is_exactly(const char *text, std::size_t length, const char *word)
{
    return length == std::strlen(word) && strncasecmp(text, word, length) == 0;
}

bool is_region_separator(char c)
{
    return c == ',' || c == ':' || c == ' ' || c == '\t';
}

void region_format_warning(const char *text)
{
    std::fprintf(stderr, "Wc: flash region spec (%s) not formatted <name>,<addr>,<length>[,<cfx_file>]\n", text);
}

} // namespace

// Returns one of a fixed set of string literals, so the result stays valid after text is gone.
// Longer text that starts with a known core, vectreset or system word is accepted too, while the
// soft and romstall words must match whole.
const char *parse_reset_method(const char *text, std::size_t length)
{
    if (text == nullptr)
        return nullptr;
    // Must come before the "core" test: "corevc" also begins with "core" and "vectresetcatch" with
    // "vectreset", so in the other order both would come out as "core".
    if ((length > 3 && begins_with(text, length, "corevc")) ||
        (length > 8 && begins_with(text, length, "vectresetcatch"))) {
        return "corevc";
    }
    if ((length > 3 && begins_with(text, length, "core")) || (length > 8 && begins_with(text, length, "vectreset"))) {
        return "core";
    }
    if ((length > 5 && begins_with(text, length, "system")) ||
        (length > 10 && begins_with(text, length, "sysresetreq"))) {
        return "system";
    }
    if (is_exactly(text, length, "soft"))
        return "soft";
    if (is_exactly(text, length, "bootromstall") || is_exactly(text, length, "sysromstall") ||
        is_exactly(text, length, "romstall")) {
        return "romstall";
    }
    return nullptr;
}

// Text without a comma sets both methods: "system" gives system for flash and RAM. An empty half
// becomes null, so "core," sets flash_run to "core" and ram_run to null.
bool parse_reset_pair(RunMethods &methods, const char *text)
{
    const char *comma = std::strchr(text, ',');
    if (comma == nullptr) {
        const char *method = parse_reset_method(text, std::strlen(text));
        if (method == nullptr)
            return false;
        methods.flash_run = method;
        methods.ram_run = method;
        return true;
    }
    const std::size_t flash_length = static_cast<std::size_t>(comma - text);
    const char *ram_text = comma + 1;
    const char *flash = nullptr;
    const char *ram = nullptr;
    if (flash_length > 0 && (flash = parse_reset_method(text, flash_length)) == nullptr)
        return false;
    if (*ram_text != '\0' && (ram = parse_reset_method(ram_text, std::strlen(ram_text))) == nullptr)
        return false;
    // Stored only after both halves have parsed, so a bad half leaves the earlier methods
    // untouched.
    methods.flash_run = flash;
    methods.ram_run = ram;
    return true;
}

namespace {
// A number for a 32-bit field: up to 0xFFFFFFFF, or a negative offset down to
// -0xFFFFFFFF (which wraps); anything larger is not silently cut.
bool fits_32_bits(long long value)
{
    return value >= -0xFFFFFFFFll && value <= 0xFFFFFFFFll;
}
} // namespace

RomStallValue parse_romstall_value(const char *text)
{
    RomStallValue result;
    if (text == nullptr || *text == '\0' || equals_nocase(text, "default"))
        return result;
    long long value = 0;
    // An invalid result still carries the default address, so the caller has to look at the flag
    // to notice the error.
    if (!read_whole_number(text, &value) || !fits_32_bits(value)) {
        result.invalid = true;
        return result;
    }
    // The cast wraps negative numbers: -1 becomes 0xFFFFFFFF and so keeps the default address,
    // while -4 becomes 0xFFFFFFFC and is used.
    const auto address = static_cast<std::uint32_t>(value);
    if (address != 0 && address != 0xFFFFFFFFu)
        result.address = address;
    return result;
}

namespace {
constexpr char kTelnetPrefix[] = ":telnet:";
} // namespace

bool valid_port_text(const char *text)
{
    long long port = 0;
    return read_whole_decimal(text, &port) && port >= 1 && port <= 65535;
}

bool valid_fd_target(const char *text)
{
    // sizeof counts the terminating zero, hence the - 1: the comparison covers the 8 characters of
    // the prefix. Targets without it are accepted unchecked here.
    if (std::strncmp(text, kTelnetPrefix, sizeof kTelnetPrefix - 1) != 0)
        return true;
    return valid_port_text(text + sizeof kTelnetPrefix - 1);
}

// Does not check fd or the port. The caller must pass an index inside the table and, for a telnet
// target, text that valid_fd_target has accepted.
void set_fd_mapping(FdMapping *table, int fd, const char *text, std::uint8_t access)
{
    FdMapping &mapping = table[fd];
    if (std::strncmp(text, kTelnetPrefix, sizeof kTelnetPrefix - 1) == 0) {
        mapping.kind = kFdTelnet;
        mapping.text = text + sizeof kTelnetPrefix - 1;
    } else {
        mapping.kind = kFdFile;
        mapping.text = text;
    }
    mapping.access = access;
}

// Example: "1:w::telnet:4444" gives descriptor 1, access "w" and target ":telnet:4444". Only the
// first two colons separate fields, so the target may contain more of them.
const char *parse_fd_spec(const char *text, bool *local_io, FdMapping *table)
{
    const char *p = text;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return "Ea: invalid file descriptor syntax\n";
    long long fd = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Stops adding digits once the value reaches 1000, so a long run of digits cannot
        // overflow. The remaining digits are still skipped, and the value stays far above the
        // limit of 15.
        if (fd < 1000)
            fd = fd * 10 + (*p - '0');
        ++p;
    }
    if (fd > 15)
        return "Ea: file descriptor number too large\n";
    if (*p != ':')
        return "Ea: ':' expected after FD number\n";
    ++p;
    const char *access_end = std::strchr(p, ':');
    if (access_end == nullptr)
        return "Ea: expected ':' after file access designation\n";
    std::uint8_t access = 0;
    bool stray_letter = false;
    for (; p < access_end; ++p) {
        switch (std::tolower(static_cast<unsigned char>(*p))) {
        case 'r':
            access |= kAccessRead;
            break;
        case 'w':
            access |= kAccessWrite;
            break;
        case 'a':
            access |= kAccessAppend;
            break;
        case '+':
            access |= kAccessPlus;
            break;
        case 'b':
            access |= kAccessBinary;
            break;
        default:
            // Remembered instead of returned at once: the mapping is still stored and *local_io
            // set, and the message is returned afterwards. A non-null result therefore does not
            // always mean that nothing was stored.
            stray_letter = true;
            break;
        }
    }
    // At least one of r, w or a is needed; "+" or "b" alone is refused.
    if ((access & (kAccessRead | kAccessWrite | kAccessAppend)) == 0)
        return "Ea: invalid file access designation\n";
    if (!valid_fd_target(access_end + 1))
        return "Ea: invalid telnet port (1 to 65535)\n";
    set_fd_mapping(table, static_cast<int>(fd), access_end + 1, access);
    *local_io = true;
    if (stray_letter)
        return "Ea: expected only r,w,a,b or + in file access designation\n";
    return nullptr;
}

// All checks come before the count is raised, so a refused region leaves the list as it was. The
// name is given by pointer and length because it may be the front part of a longer text.
bool add_region(RegionList &list, const char *name, std::size_t name_length, const char *driver, std::uint32_t start,
                std::uint32_t length)
{
    if (name == nullptr || name_length == 0) {
        std::fprintf(stderr, "Wc: new flash regions must be named\n");
        return false;
    }
    if (list.count >= kMaxRegions) {
        std::fprintf(stderr, "Wc: sorry, a maximum of %d new flash regions can be defined (%.*s)\n", kMaxRegions,
                     static_cast<int>(name_length), name);
        return false;
    }
    if (name_length >= static_cast<std::size_t>(kRegionNameLimit)) {
        std::fprintf(stderr, "Wc: sorry, new flash regions names must have fewer than %d characters (%.*s)\n",
                     kRegionNameLimit, static_cast<int>(name_length), name);
        return false;
    }
    RegionSpec &region = list.regions[list.count++];
    std::memcpy(region.name, name, name_length);
    region.name[name_length] = '\0';
    region.driver_path[0] = '\0';
    region.driver = driver;
    region.start = start;
    region.length = length;
    return true;
}

// Example: "ext=0x30000000,0x8000,my.cfx" gives the name "ext", start 0x30000000, length 0x8000
// and driver "my.cfx". The separators may be mixed, but "=" is accepted only after the name.
bool parse_region_spec(RegionList &list, const char *text)
{
    const char *p = text;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')
        ++p;
    const std::size_t name_length = static_cast<std::size_t>(p - text);
    if (name_length == 0) {
        std::fprintf(stderr, "Wc: flash region spec (%s) must start with an alphanumeric name\n", text);
        region_format_warning(text);
        return false;
    }
    long long start = 0;
    long long length = 0;
    const char *end = nullptr;
    // The separator is tested before p + 1 is read, so text that ends right after the name is
    // refused without reading past its terminator.
    if (!(*p == '=' || is_region_separator(*p)) || !read_number(p + 1, &start, &end) || !fits_32_bits(start)) {
        std::fprintf(stderr, "Wc: flash region spec (%s) must include a numeric start address\n", text);
        region_format_warning(text);
        return false;
    }
    if (!is_region_separator(*end)) {
        std::fprintf(stderr, "Wc: flash region spec (%s) must include a numeric length\n", text);
        region_format_warning(text);
        return false;
    }
    p = end + 1;
    if (!read_number(p, &length, &end) || !fits_32_bits(length)) {
        std::fprintf(stderr, "Wc: flash region spec (%s) must include a numeric length\n", text);
        region_format_warning(text);
        return false;
    }
    if (*end != '\0' && !is_region_separator(*end)) {
        std::fprintf(stderr, "Wc: flash region spec (%s) has unparseable end '%s'\n", text, end);
        region_format_warning(text);
        return false;
    }
    const char *driver = nullptr;
    // The driver is all the remaining text, including further separators. A separator with nothing
    // after it counts as no driver.
    if (*end != '\0' && end[1] != '\0')
        driver = end + 1;
    return add_region(list, text, name_length, driver, static_cast<std::uint32_t>(start),
                      static_cast<std::uint32_t>(length));
}

// Levels are cumulative: 2 turns on comms and target and turns off parse_errors and commands. A
// level out of range changes no flag.
bool apply_debug_level(int level)
{
    if (level < 0 || level > 4)
        return false;
    DebugLevelFlags &flags = debug_level_flags();
    flags.comms = level >= 1;
    flags.target = level >= 2;
    flags.parse_errors = level >= 3;
    flags.commands = level >= 4;
    return true;
}

} // namespace gdbstub
