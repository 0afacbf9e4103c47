/*
 * Defines the option table and the handlers that check a value and store it in the option records.
 * A handler returns true to go on, or false after writing a message, which ends the parse.
 * Handlers run in the order of the words, so a later option can replace an earlier one, and some
 * refuse a value because of what was set before. Many store the pointer to the argument word
 * itself, so the words must outlive the records. Matching depends on the order of the table.
 */
#include "gdbserver/session/main/option_table.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>

#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/number_text.h"
#include "gdbserver/session/main/option_values.h"
#include "gdbserver/session/main/program_paths.h"

namespace gdbstub::options {

// The message is the printf format and gets the option word as its argument, so it may contain at
// most one %s. The result is false in each case, which lets handlers return the call directly.
bool fail(const Context &c, const char *format)
{
    std::fprintf(stderr, format, c.word);
    return false;
}

namespace {

// Valid only after parse_options has made sure that the list exists; the pointer is not checked
// here.
DirPath_Impl &flash_dirs(Context &c)
{
    return *static_cast<DirPath_Impl *>(c.remote.flash_directories);
}
DirPath_Impl &part_dirs(Context &c)
{
    return *static_cast<DirPath_Impl *>(c.remote.part_directories);
}

// An empty value names the default directory, which is then not added again
// after the options are read. The default is looked up only when needed.
bool add_search_directory(DirPath_Impl &dirs, const char *value, const char *(*default_directory)(),
                          bool *default_added)
{
    if (*value == '\0') {
        dirs.Add(default_directory());
        *default_added = true;
    } else {
        dirs.Add(value);
    }
    return true;
}

// Whether number fits the option's type: signed types by their range,
// unsigned ones also as a negative offset down to -max (which wraps as before).
template <typename Number>
bool fits(long long number)
{
    // For a 32-bit unsigned type the range is -4294967295 to 4294967295, for int -2147483648 to
    // 2147483647. Number must be narrower than long long if unsigned, or its maximum would not fit
    // in max.
    constexpr long long max = static_cast<long long>(std::numeric_limits<Number>::max());
    constexpr long long min = std::numeric_limits<Number>::is_signed
                                  ? static_cast<long long>(std::numeric_limits<Number>::min())
                                  : -max;
    return number >= min && number <= max;
}

// Numbers too large for the option (the reader saturates instead of
// wrapping) are errors, never a different value.
template <typename Number>
bool set_number_option(Context &c, const char *value, Number *out, const char *error)
{
    long long number = 0;
    // Both checks come before the store, so a refused value leaves *out as it was.
    if (!read_whole_number(value, &number) || !fits<Number>(number))
        return fail(c, error);
    *out = static_cast<Number>(number);
    return true;
}

// Accepts 0 up to the largest int. Unlike set_number_option it uses the decimal reader and refuses
// negative numbers.
bool set_decimal_ms(Context &c, const char *value, int *out, const char *error)
{
    long long number = 0;
    if (!read_whole_decimal(value, &number) || number < 0 || number > 0x7FFFFFFF)
        return fail(c, error);
    *out = static_cast<int>(number);
    return true;
}

// Stores the pointer that parse_reset_method returns instead of the user's text, and leaves *out
// alone when the name is unknown.
bool set_reset_method(Context &c, const char *value, const char **out, const char *error)
{
    const char *method = parse_reset_method(value, std::strlen(value));
    if (method == nullptr)
        return fail(c, error);
    *out = method;
    return true;
}

// Shared by --stdin, --stdout and --stderr. The target is checked before the mapping changes, and
// a successful mapping also switches local I/O on, so a --no-local-io has to come later on the
// line to have effect.
bool map_standard_stream(Context &c, int fd, const char *target, std::uint8_t access)
{
    if (!valid_fd_target(target))
        return fail(c, "Ea: invalid telnet port (1 to 65535): %s\n");
    set_fd_mapping(c.stub.fd_mappings, fd, target, access);
    c.stub.local_io = true;
    return true;
}

// Waits until the user confirms, so that a debugger can be attached first.
// The terminal is used because standard input may be GDB's pipe.
void wait_for_user()
{
    std::FILE *tty = std::fopen("/dev/tty", "r+");
    // Without a controlling terminal there is nobody to ask, so the program goes on at once.
    if (tty == nullptr)
        return;
    std::fprintf(tty, "waiting: waiting for you - press Enter to go on\n");
    // Shows the prompt before the wait, and C requires a flush between writing to and reading from
    // the same update stream.
    std::fflush(tty);
    char line[64];
    (void)std::fgets(line, sizeof line, tty);
    std::fclose(tty);
}

// The assignment's own value, true, is the return value; the other handlers that return an
// assignment work the same way.
bool on_help(Context &c, const char *, bool)
{
    return c.stub.help = true;
}
bool on_args(Context &c, const char *, bool)
{
    return c.stub.args = true;
}
bool on_msgbox(Context &, const char *, bool)
{
    wait_for_user();
    return true;
}
bool on_local_io(Context &c, const char *, bool on)
{
    c.stub.local_io = on;
    return true;
}
bool on_iowait(Context &c, const char *value, bool)
{
    long long seconds = 0;
    // "halt" stores -1, the value that StubOptions has by default. A typed negative number is
    // refused below, so -1 can be chosen by that word alone.
    if (equals_nocase(value, "halt")) {
        c.stub.io_wait_s = -1;
    } else if (read_whole_number(value, &seconds) && seconds >= 0 && seconds <= 0x7FFFFFFF) {
        c.stub.io_wait_s = static_cast<int>(seconds);
    } else {
        return fail(c, "Ea: invalid --iowait value - expected no. of seconds or 'halt'");
    }
    // Asking for a wait implies local I/O, just as the stream mappings do.
    c.stub.local_io = true;
    return true;
}
bool on_stdin(Context &c, const char *value, bool)
{
    return map_standard_stream(c, 0, value, kAccessRead | kAccessBinary);
}
bool on_stdout(Context &c, const char *value, bool)
{
    return map_standard_stream(c, 1, value, kAccessWrite | kAccessBinary);
}
bool on_stderr(Context &c, const char *value, bool)
{
    return map_standard_stream(c, 2, value, kAccessWrite | kAccessBinary);
}
// Overwrites the mappings of descriptors 0 to 2. The three entries share the same port text, and
// only the access differs: read for 0, write for 1 and 2.
bool on_telnet(Context &c, const char *value, bool)
{
    if (!valid_port_text(value))
        return fail(c, "Ea: invalid telnet port (1 to 65535): %s\n");
    const std::uint8_t access[3] = {kAccessRead, kAccessWrite, kAccessWrite};
    for (int fd = 0; fd < 3; ++fd)
        c.stub.fd_mappings[fd] = FdMapping{kFdTelnet, value, access[fd]};
    c.stub.local_io = true;
    return true;
}
bool on_fd(Context &c, const char *value, bool)
{
    // A null result means success. Otherwise the result is the finished message, which is printed
    // as it is and not used as a format.
    const char *error = parse_fd_spec(value, &c.stub.local_io, c.stub.fd_mappings);
    if (error == nullptr)
        return true;
    std::fputs(error, stderr);
    return false;
}
bool on_coreindex(Context &c, const char *value, bool)
{
    // "--coreindex=" is not an error but stores -2.
    if (*value == '\0') {
        c.remote.core_index = -2;
        return true;
    }
    return set_number_option(c, value, &c.remote.core_index, "Ea: invalid coreindex value: %s\n");
}
// Excludes --probeserial: whichever of the two comes first makes the other fail.
bool on_probehandle(Context &c, const char *value, bool)
{
    if (c.remote.probe_serial != nullptr)
        return fail(c, "Ea: option '--probehandle override': %s\n");
    if (*value == '\0')
        return fail(c, "Ea: invalid probehandle: %s\n");
    return set_number_option(c, value, &c.remote.probe_handle, "Ea: invalid probehandle: %s\n");
}
bool on_probeserial(Context &c, const char *value, bool)
{
    // A handle of 0 counts as not given, so --probehandle 0 does not block a serial number.
    if (c.remote.probe_handle != 0)
        return fail(c, "Ea: option '--probeserial override': %s\n");
    // In "--probeserial --attach" the value would be "--attach". It is given back and parsed as an
    // option, and the serial stays unset. When the value stood in the same word, there is nothing
    // to give back and it is just ignored.
    if (*value == '-' || *value == '=') {
        c.give_back = c.value_from_next;
        return true;
    }
    c.remote.probe_serial = value;
    return true;
}
bool on_dapstride(Context &c, const char *value, bool)
{
    static const char *const kNames[] = {"auto", "standard", "long", "short"};
    for (int i = 0; i < 4; ++i) {
        if (equals_nocase(value, kNames[i])) {
            // Stored as 1 to 4. echo_options subtracts 1 again to find the name in its own table,
            // which must list the names in this order.
            c.remote.dap_stride = i + 1;
            return true;
        }
    }
    return fail(c, "Ea: invalid DAP stride: %s\n");
}
bool on_cachelib(Context &c, const char *value, bool)
{
    c.remote.cache_library = value;
    return true;
}
// Kept beside the "packed" switch, whose negative spelling is "no-packed" with a dash. Both
// handlers write the stub record, which is echoed, and the program-wide record together.
bool on_nopacked(Context &c, const char *, bool)
{
    c.stub.packed = c.remote.packed_transfers = false;
    return true;
}
bool on_packed(Context &c, const char *, bool on)
{
    c.stub.packed = c.remote.packed_transfers = on;
    return true;
}
bool on_rtos(Context &c, const char *value, bool)
{
    c.remote.rtos_given = true;
    if (equals_nocase(value, "on")) {
        c.remote.rtos_on = true;
    } else if (equals_nocase(value, "off")) {
        c.remote.rtos_on = false;
    } else {
        // Also withdraws an earlier valid --rtos, because the flag was set before the word was
        // checked.
        c.remote.rtos_given = false;
        return fail(c, "Ea: expected 'on' or 'off': %s\n");
    }
    return true;
}
bool on_preconnectscript(Context &c, const char *value, bool)
{
    c.stub.preconnect_script = value;
    return true;
}
bool on_connectscript(Context &c, const char *value, bool)
{
    c.stub.connect_script = value;
    return true;
}
bool on_resetscript(Context &c, const char *value, bool)
{
    c.stub.reset_script = value;
    return true;
}
bool on_attach(Context &c, const char *, bool on)
{
    c.remote.attach = on;
    return true;
}
// Clears the full listing whichever way the switch is set, so --info-romdevs after --info-roms
// reduces the output to the devices.
bool on_info_romdevs(Context &c, const char *, bool on)
{
    c.stub.list_rom_devices = on;
    c.stub.list_rom_tables_full = false;
    return true;
}
// Sets both flags alike: --info-roms includes the devices, and --no-info-roms turns the devices
// off as well.
bool on_info_roms(Context &c, const char *, bool on)
{
    c.stub.list_rom_devices = c.stub.list_rom_tables_full = on;
    return true;
}
bool on_info_paths(Context &c, const char *, bool on)
{
    c.stub.info_paths = on;
    return true;
}
// The field is unsigned, so a negative offset wraps: -256 is stored as 0xFFFFFF00.
bool on_base(Context &c, const char *value, bool)
{
    return set_number_option(c, value, &c.op.base, "Ea: invalid load-base address/offset: %s\n");
}
bool on_size(Context &c, const char *value, bool)
{
    if (!set_number_option(c, value, &c.op.size, "Ea: invalid size - %s\n"))
        return false;
    // Set only after the number was accepted, since echo_options goes by this flag and not by the
    // value.
    c.op.size_given = true;
    return true;
}
bool on_area(Context &c, const char *value, bool)
{
    c.op.area = value;
    return true;
}
bool on_flash_dir(Context &c, const char *value, bool)
{
    return add_search_directory(flash_dirs(c), value, default_flash_directory, &c.stub.flash_dir_given);
}
bool on_no_flash_dir_default(Context &c, const char *, bool)
{
    return c.stub.no_flash_default = true;
}
bool on_flash_hashing(Context &c, const char *, bool on)
{
    c.remote.flash_hashing = on;
    return true;
}
// Drops the regions given so far by resetting the count. Regions that follow are added from the
// start of the list, and the clear flag stays set.
bool on_region_clear(Context &c, const char *, bool)
{
    c.op.regions->clear = true;
    c.op.regions->count = 0;
    return true;
}
bool on_region(Context &c, const char *value, bool)
{
    if (parse_region_spec(*c.op.regions, value))
        return true;
    return fail(c, "Ea: invalid flash region specification: %s\n");
}
bool on_flash_driver_reset(Context &c, const char *value, bool)
{
    return set_reset_method(c, value, &c.stub.methods.flash_driver_run,
                            "Ea: unknown --flash-driver-reset type (see --help)\n");
}
bool on_connect_reset(Context &c, const char *value, bool)
{
    return set_reset_method(c, value, &c.stub.methods.connect_reset, "Ea: unknown --connect-reset type (see --help)\n");
}
bool on_vc(Context &c, const char *, bool on)
{
    c.session.vector_catch = on;
    return true;
}
bool on_romstalldelay(Context &c, const char *value, bool)
{
    return set_number_option(c, value, &c.remote.romstall_delay_ms, "Ea: invalid romstalldelay - %s\n");
}
// Returns true only for a non-empty value that does not look like another option; on_bootromstall
// depends on this to decide about the run methods. The value is null when no word follows the
// option.
bool set_romstall(Context &c, const char *value)
{
    // "--romstall --attach" gets here with the value "--attach": the default address is stored and
    // the word is given back to the parser.
    if (value != nullptr && (*value == '-' || *value == '=')) {
        c.give_back = c.value_from_next;
        c.remote.romstall_address = kDefaultRomStallAddress;
        return false;
    }
    const RomStallValue parsed = parse_romstall_value(value);
    // A bad address is reported but does not stop the parse; the address that came back with the
    // result is stored.
    if (parsed.invalid)
        std::fprintf(stderr, "Ea: Invalid address in bootromstall (%s)\n", c.word);
    c.remote.romstall_address = parsed.address;
    return value != nullptr && *value != '\0';
}
// Sets the address alone and ignores the result, so the run methods stay as they were.
bool on_romstall(Context &c, const char *value, bool)
{
    set_romstall(c, value);
    return true;
}
bool on_bootromstall(Context &c, const char *value, bool)
{
    // Without a usable value only the address is set. With one, the flash run method and the
    // connect reset both become "romstall", while the RAM run method is not touched.
    if (set_romstall(c, value)) {
        // The 8 is the length of the word "romstall" and must change together with it.
        const char *method = parse_reset_method("romstall", 8);
        if (method == nullptr) {
            std::fprintf(stderr, "Ea: Internal error - coudn't set 'romstall' run method\n");
        } else {
            c.stub.methods.flash_run = method;
            c.stub.methods.connect_reset = method;
        }
    }
    return true;
}
bool on_flash_driver(Context &c, const char *value, bool)
{
    c.remote.flash_driver = value;
    return true;
}
bool on_flash_protect(Context &c, const char *value, bool)
{
    // Entries the user does not list end up as 0 and no longer as kNotGiven. A bad list leaves the
    // array partly filled, but the parse then fails.
    for (std::uint32_t &protect : c.session.flash_protect)
        protect = 0;
    const char *p = value;
    for (int item = 0;; ++item) {
        long long number = 0;
        const char *end = nullptr;
        // The count is tested first, which keeps the store below inside the array. The digit test
        // refuses signs and empty items, so "1,,2" and the trailing comma in "1," are errors.
        if (item >= kFlashProtectCount || !std::isdigit(static_cast<unsigned char>(*p)) ||
            !read_number(p, &number, &end) || !fits<std::uint32_t>(number)) {
            return fail(c, "Ea: invalid -flash-protect command: %s\n");
        }
        c.session.flash_protect[item] = static_cast<std::uint32_t>(number);
        // For "1,2" the first pass stores 1 and stops at the comma, the second stores 2 and ends
        // here at the NUL.
        if (*end == '\0')
            return true;
        if (*end != ',')
            return fail(c, "Ea: invalid -flash-protect command: %s\n");
        p = end + 1;
    }
}
// Without an operation so far, this selects kOpConnect but leaves connect_only false, which is how
// echo_options knows not to write --connect. An operation chosen earlier is kept and only gets the
// reset flag.
bool on_rst(Context &c, const char *, bool)
{
    c.op.reset_first = true;
    if (c.op.operation == kOpGdbServer)
        c.op.operation = kOpConnect;
    return true;
}
bool on_connect(Context &c, const char *, bool)
{
    // One operation is allowed per command line, and --rst alone already counts as one, so
    // --connect must come before it.
    if (c.op.operation != kOpGdbServer)
        return fail(c, "Ea: incompatible operation already specified: %s\n");
    c.op.operation = kOpConnect;
    c.remote.connect_only = true;
    return true;
}

// "flash-<op>" words that select a one-shot operation.
bool on_flash_operation(Context &c, const char *, bool)
{
    struct FlagOp {
        const char *name;
        FlashOpCode op;
    };
    static const FlagOp kFlags[] = {{"flash-erase", kOpErase},
                                    {"flash-mass-erase", kOpMassErase},
                                    {"flash-mass", kOpMassErase},
                                    {"flash-check", kOpBlankCheck},
                                    {"flash-regions", kOpListRegions}};
    // The order of these names does not matter, because a name has to be followed by the end of
    // the word or by '='. Thus "flash-load" does not take "flash-load-exec=a.bin".
    static const FlagOp kKeyed[] = {
        {"flash-mass-load-exec", kOpMassLoadExec}, {"flash-mass-load", kOpMassLoad},       {"flash-load", kOpLoad},
        {"flash-load-exec", kOpLoadExec},          {"flash-load-partial", kOpLoadPartial}, {"flash-verify", kOpVerify},
        {"flash-check-file", kOpBlankCheck}};
    if (c.op.operation != kOpGdbServer)
        return fail(c, "Ea: incompatible -flash-x operation specified: %s\n");
    for (const FlagOp &flag : kFlags) {
        if (equals_nocase(c.body, flag.name)) {
            c.op.operation = flag.op;
            return true;
        }
    }
    for (const FlagOp &keyed : kKeyed) {
        const std::size_t length = std::strlen(keyed.name);
        const char *file = nullptr;
        if (equals_nocase(c.body, keyed.name)) {
            if (c.index + 1 >= c.count)
                return fail(c, "Ea: No arguments left for key: %s\n");
            file = c.words[c.index + 1];
            // parse_one has set this to 1, as its matcher found no value. Without the change the
            // file name would be parsed as the next option.
            c.consumed = 2;
        } else if (starts_with_nocase(c.body, keyed.name) && c.body[length] == '=') {
            file = c.body + length + 1;
        } else {
            continue;
        }
        // Checked before anything is stored, so an empty file name sets neither the operation nor
        // the file.
        if (*file == '\0')
            return fail(c, "Ea: invalid argument in command: %s\n");
        c.op.operation = keyed.op;
        c.op.file = file;
        return true;
    }
    // Unknown "flash-" words end here as errors. An option whose name starts that way but is no
    // operation, such as flash-dir, needs its table entry before the "flash-" one.
    return fail(c, "Ea: invalid --flash-<command> option: %s\n");
}

bool on_vtreftrack(Context &c, const char *, bool)
{
    return c.remote.vtref_tracking = true;
}
bool on_vendor(Context &c, const char *value, bool)
{
    c.remote.vendor = value;
    return true;
}
bool on_reset(Context &c, const char *value, bool)
{
    // An empty value is accepted and changes nothing.
    if (*value == '\0')
        return true;
    // Compared as a prefix without regard to case, so longer words starting with "hard" are taken
    // too. They do not reach the run-method parser.
    if (starts_with_nocase(value, "hard")) {
        c.stub.reset_hard = true;
        return true;
    }
    if (!parse_reset_pair(c.stub.methods, value))
        return fail(c, "Ea: unknown --reset type (see --help)\n");
    return true;
}
bool on_rd(Context &c, const char *value, bool)
{
    return set_decimal_ms(c, value, &c.session.reset_delay_ms, "Ea: Missing/invalid reset delay (ms) in rd=: %s\n");
}
bool on_rh(Context &c, const char *value, bool)
{
    return set_decimal_ms(c, value, &c.session.reset_hold_ms, "Ea: Missing/invalid reset hold time (ms) in rh=: %s\n");
}
// Port 0 is accepted here, unlike for telnet, and echo_options treats it as no port.
bool on_msg_port(Context &c, const char *value, bool)
{
    long long port = 0;
    if (!read_whole_decimal(value, &port) || port < 0 || port > 65535) {
        return fail(c, "Ea: Missing/invalid Message port in msg-port=: %s\n");
    }
    c.message_port = static_cast<int>(port);
    return true;
}
bool on_mi(Context &c, const char *, bool on)
{
    c.session.mi_mode = on;
    return true;
}
bool on_kill_server(Context &c, const char *, bool on)
{
    c.session.kill_server = on;
    return true;
}
bool on_server(Context &c, const char *value, bool)
{
    c.server_address = value;
    return true;
}
// Stores a fixed lower-case literal instead of the user's word, so "SWD" is kept as "swd".
bool on_wire(Context &c, const char *value, bool)
{
    if (equals_nocase(value, "jtag")) {
        c.remote.wire = "jtag";
    } else if (equals_nocase(value, "swd")) {
        c.remote.wire = "swd";
    } else {
        return fail(c, "Ea: invalid wire type: %s\n");
    }
    return true;
}
bool on_driver(Context &c, const char *value, bool)
{
    c.remote.probe_driver = value;
    return true;
}
bool on_cache(Context &c, const char *value, bool)
{
    if (starts_with_nocase(value, "ena"))
        c.session.cache = true;
    return true;
}
bool on_d(Context &, const char *, bool)
{
    std::fprintf(stderr, "Ea: Test output onto stderr\nFor Eclipse testing\n");
    return true;
}
bool on_progress(Context &c, const char *, bool on)
{
    c.session.progress = on;
    return true;
}
// Replaces the initial -1, which keeps an explicit --no-log-progress distinct from an option that
// was not given.
bool on_log_progress(Context &c, const char *, bool on)
{
    c.session.log_progress = on ? 1 : 0;
    return true;
}
bool on_version(Context &c, const char *, bool)
{
    return c.stub.version_only = true;
}
bool on_package(Context &c, const char *value, bool)
{
    if (*value == '\0')
        return fail(c, "Ea: Missing chip/board name for -p: %s\n");
    c.remote.package = value;
    return true;
}
// Takes one number or two with a comma between them. For "12000,6000" the first read stops at the
// comma and the second must use up the rest; for "12000" the second stays 0. Both fields are
// written only after the whole text has proved valid.
bool on_clock(Context &c, const char *value, bool)
{
    long long first = 0;
    long long second = 0;
    const char *end = nullptr;
    if (!read_number(value, &first, &end) || first < 0 || first > 0x7FFFFFFF) {
        return fail(c, "Ea: Invalid Clock freq (in KHz): %s\n");
    }
    if (*end == ',') {
        if (!read_whole_number(end + 1, &second) || second < 0 || second > 0x7FFFFFFF) {
            return fail(c, "Ea: Invalid Clock freq (in KHz): %s\n");
        }
    } else if (*end != '\0') {
        return fail(c, "Ea: Invalid Clock freq (in KHz): %s\n");
    }
    c.session.clock_khz = static_cast<int>(first);
    c.session.clock2 = static_cast<int>(second);
    return true;
}
// Serves both "x!" and "x". The entry "x!" has to stand first in the table, or "-x!dir" would
// match "x" with the value "!dir".
bool on_part_dir(Context &c, const char *value, bool)
{
    return add_search_directory(part_dirs(c), value, default_part_directory, &c.stub.part_dir_given);
}
bool on_no_x_bin(Context &c, const char *, bool)
{
    return c.stub.no_part_default = true;
}
// Zero is refused here, while on_clock lets it through.
bool on_speed(Context &c, const char *value, bool)
{
    long long khz = 0;
    if (!read_whole_decimal(value, &khz) || khz <= 0 || khz > 0x7FFFFFFF) {
        return fail(c, "Ea: Missing/invalid probe/emulator speed (-s) in %s\n");
    }
    c.remote.speed_khz = static_cast<int>(khz);
    return true;
}
// Reached from "--debug 3" as well as from "-3". The range check comes before the cast, so that a
// huge number is not turned into a different valid level, and the level is applied at once, while
// later words are still unread.
bool on_debug(Context &c, const char *value, bool)
{
    long long level = 0;
    if (!read_whole_decimal(value, &level) || !fits<int>(level) || !apply_debug_level(static_cast<int>(level))) {
        return fail(c, "Ea: Missing or invalid debug level in '%s'\n");
    }
    c.stub.debug_level = static_cast<int>(level);
    return true;
}
bool on_log(Context &c, const char *value, bool)
{
    c.stub.log_file = value;
    return true;
}
bool on_err(Context &c, const char *value, bool)
{
    c.stub.error_file = value;
    return true;
}
bool on_apindex(Context &c, const char *value, bool)
{
    return set_number_option(c, value, &c.remote.ap_index_limit, "Ea: invalid apindex value: %s\n");
}
bool on_quiver_port(Context &c, const char *value, bool)
{
    // -1 asks for the client library's default port.
    long long port = 0;
    // Only -1 and 1 to 65535 pass; 0 is refused.
    if (!read_whole_number(value, &port) || (port != -1 && (port < 1 || port > 65535))) {
        return fail(c, "Ea: invalid quiver-port value: %s\n");
    }
    c.remote.quiver_port = static_cast<int>(port);
    return true;
}

// Matching order matters: the first entry that matches wins, and the letter
// entries near the end take what nothing earlier matched.
constexpr Entry kOptionTable[] = {
    {"help", Form::Flag, on_help},
    {"h", Form::Flag, on_help},
    {"args", Form::Flag, on_args},
    {"a", Form::Flag, on_args},
    {"msgbox", Form::Flag, on_msgbox},
    {"local-io", Form::Switch, on_local_io},
    {"iowait", Form::Keyed, on_iowait},
    {"stdin", Form::Keyed, on_stdin},
    {"stdout", Form::Keyed, on_stdout},
    {"stderr", Form::Keyed, on_stderr},
    {"telnet", Form::Keyed, on_telnet},
    {"fd", Form::Keyed, on_fd},
    {"coreindex", Form::Keyed, on_coreindex},
    {"probehandle", Form::Keyed, on_probehandle},
    {"probeserial", Form::Keyed, on_probeserial},
    {"dapstride", Form::Keyed, on_dapstride},
    {"cachelib", Form::Keyed, on_cachelib},
    {"nopacked", Form::Flag, on_nopacked},
    {"packed", Form::Switch, on_packed},
    {"rtos", Form::Keyed, on_rtos},
    {"preconnectscript", Form::Keyed, on_preconnectscript},
    {"connectscript", Form::Keyed, on_connectscript},
    {"resetscript", Form::Keyed, on_resetscript},
    {"attach", Form::Switch, on_attach},
    {"info-romdevs", Form::Switch, on_info_romdevs},
    {"info-roms", Form::Switch, on_info_roms},
    {"info-paths", Form::Switch, on_info_paths},
    {"load-base", Form::Keyed, on_base},
    {"base", Form::Keyed, on_base},
    {"size", Form::Keyed, on_size},
    {"area", Form::Keyed, on_area},
    {"flash-dir", Form::Keyed, on_flash_dir},
    {"no-flash-dir-default", Form::Flag, on_no_flash_dir_default},
    {"flash-hashing", Form::Switch, on_flash_hashing},
    {"region-clear", Form::Flag, on_region_clear},
    {"region", Form::Keyed, on_region},
    {"flash-driver-reset", Form::Keyed, on_flash_driver_reset},
    {"connect-reset", Form::Keyed, on_connect_reset},
    {"vc", Form::Switch, on_vc},
    {"romstalldelay", Form::Keyed, on_romstalldelay},
    {"romstall", Form::KeyedOptional, on_romstall},
    {"bootromstall", Form::KeyedOptional, on_bootromstall},
    {"flash-driver", Form::Keyed, on_flash_driver},
    {"flash-protect", Form::Keyed, on_flash_protect},
    {"rst", Form::Flag, on_rst},
    {"connect", Form::Flag, on_connect},
    {"flash-", Form::FlashPrefix, on_flash_operation},
    {"vtreftrack", Form::Flag, on_vtreftrack},
    {"vendor", Form::Keyed, on_vendor},
    {"reset", Form::Keyed, on_reset},
    {"rd", Form::Keyed, on_rd},
    {"rh", Form::Keyed, on_rh},
    {"msg-port", Form::Keyed, on_msg_port},
    {"mi", Form::Switch, on_mi},
    {"kill-server", Form::Switch, on_kill_server},
    {"server", Form::Keyed, on_server},
    {"wire", Form::Keyed, on_wire},
    {"driver", Form::Keyed, on_driver},
    {"cache", Form::Keyed, on_cache},
    {"d", Form::Flag, on_d},
    {"g", Form::Switch, on_progress},
    {"progress", Form::Switch, on_progress},
    {"log-progress", Form::Switch, on_log_progress},
    {"v", Form::Flag, on_version},
    {"package", Form::Keyed, on_package},
    {"p", Form::Letter, on_package},
    {"c", Form::Letter, on_clock},
    {"x!", Form::Letter, on_part_dir},
    {"x", Form::Letter, on_part_dir},
    {"no-x-bin", Form::Flag, on_no_x_bin},
    {"s", Form::Letter, on_speed},
    {"debug", Form::Keyed, on_debug},
    {nullptr, Form::DashNumber, on_debug},
    {"log", Form::Keyed, on_log},
    {"l", Form::LetterSameWord, on_log},
    {"err", Form::Keyed, on_err},
    {"apindex", Form::Keyed, on_apindex},
    {"quiver-port", Form::Keyed, on_quiver_port},
};

} // namespace

// The count comes from the array, so a new option needs only its row and handler. A name beginning
// with p, c, x, s or l must go before that letter's entry: with a single dash, "-server" placed
// after "s" would be read as a speed of "erver".
const Entry *option_table(std::size_t *count)
{
    *count = sizeof kOptionTable / sizeof kOptionTable[0];
    return kOptionTable;
}

} // namespace gdbstub::options
