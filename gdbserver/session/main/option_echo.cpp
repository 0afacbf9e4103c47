/*
 * Rebuilds one command line from the parsed option records. Each item goes through a bounded
 * append helper, except the directory lists, which print themselves into the same buffer.
 * echo_options empties the buffer first and then calls the other functions in a fixed order;
 * several of these positions matter, because the parser's handlers depend on what came before
 * them. echo_fd_mappings and echo_regions can also be called alone, but then the caller must pass
 * a buffer that already holds a terminated string. Text that does not fit is cut without a report.
 */
#include "gdbserver/session/main/option_echo.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gdbserver/common/dir_path.h"
#include "gdbserver/session/main/option_values.h"

namespace gdbstub {

namespace {

// Appends one item and the blank that follows it, within the text's size.
void add(char *text, std::size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
void add(char *text, std::size_t size, const char *format, ...)
{
    // The write position is not stored anywhere: it is found again from the terminating NUL on
    // each call, so the buffer must hold a valid string beforehand.
    std::size_t used = std::strlen(text);
    // Room is needed for at least one character and the NUL. This also keeps size - used below
    // from wrapping around.
    if (used + 1 >= size)
        return;
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, size - used, format, args);
    va_end(args);
    used = std::strlen(text);
    // With size 10 and "--rst " already there (6 characters), adding "--help" leaves "--rst --h",
    // 9 characters. There is no room for the blank then, and later calls return at the first
    // check.
    if (used + 1 < size) {
        text[used] = ' ';
        text[used + 1] = '\0';
    }
}

// Writes the "no-" spelling that Switch entries of the option table accept: "local-io" with on
// false gives "--no-local-io".
void add_switch(char *text, std::size_t size, const char *name, bool on)
{
    add(text, size, "--%s%s", on ? "" : "no-", name);
}

// Two null pointers count as equal and null differs from every string, the empty one included, so
// strcmp is not reached with a null pointer.
bool same(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

// A null pointer for %s is undefined in printf formats, so optional names pass through here first.
const char *text_or_empty(const char *text)
{
    return text ? text : "";
}

void add_directories(char *text, std::size_t size, const DirPath *list, const char *prefix)
{
    const auto *impl = static_cast<const DirPath_Impl *>(list);
    // A list that was not created and one without entries both leave the text as it is.
    if (impl == nullptr || impl->IsEmpty())
        return;
    // This path does not use add, so the closing quote and the separating blank are passed along
    // here; the opening quote is part of the caller's prefix.
    impl->PrintToText(text, size, prefix, "\" ", "");
}

// Writes the operation, then --rst, then the hashing switch. The kOpGdbServer case writes nothing,
// because it is the state the parser starts from.
void echo_operation(char *text, std::size_t size, const FlashOperation &op, const Gdb_remote &remote)
{
    const char *file = text_or_empty(op.file);
    switch (op.operation) {
    case kOpGdbServer:
        break;
    case kOpMassErase:
        add(text, size, "--flash-mass-erase");
        break;
    case kOpErase:
        add(text, size, "--flash-erase");
        break;
    case kOpLoad:
        add(text, size, "--flash-load \"%s\"", file);
        break;
    case kOpLoadExec:
        add(text, size, "--flash-load-exec \"%s\"", file);
        break;
    case kOpLoadPartial:
        add(text, size, "--flash-load-partial \"%s\"", file);
        break;
    case kOpMassLoad:
        add(text, size, "--flash-mass-load \"%s\"", file);
        break;
    case kOpMassLoadExec:
        add(text, size, "--flash-mass-load-exec \"%s\"", file);
        break;
    case kOpVerify:
        add(text, size, "--flash-verify \"%s\"", file);
        break;
    case kOpBlankCheck:
        // --flash-check and --flash-check-file share one operation code, and the file pointer
        // alone tells them apart.
        if (op.file) {
            add(text, size, "--flash-check-file %s", op.file);
        } else {
            add(text, size, "--flash-check");
        }
        break;
    case kOpConnect:
        // Operation 10 chosen by --rst alone is echoed by --rst.
        if (remote.connect_only)
            add(text, size, "--connect");
        break;
    case kOpListRegions:
        add(text, size, "--flash-regions");
        break;
    }
    // Has to follow the operation. Read back in the other order, --rst would already have changed
    // kOpGdbServer to kOpConnect, and on_flash_operation would refuse the operation after it.
    if (op.reset_first)
        add(text, size, "--rst");
    // Written with either value once an operation is set, even when it equals the default. That
    // includes kOpConnect set by --rst alone.
    if (op.operation != kOpGdbServer)
        add_switch(text, size, "flash-hashing", remote.flash_hashing);
}

} // namespace

void echo_fd_mappings(char *text, std::size_t size, const StubOptions &stub)
{
    for (int fd = 0; fd < kFdMappingCount; ++fd) {
        const FdMapping &mapping = stub.fd_mappings[fd];
        // A null text marks a descriptor without a mapping.
        if (mapping.text == nullptr)
            continue;
        char mode[8];
        fd_mode_text(mapping.access, mode);
        add(text, size, "--fd %d:%s:%s%s", fd, mode, mapping.kind == kFdTelnet ? ":telnet:" : "", mapping.text);
    }
}

void echo_regions(char *text, std::size_t size, const RegionList *regions)
{
    if (regions == nullptr)
        return;
    // The clear item must come before the regions: on_region_clear sets the count to 0, so in a
    // later position it would drop the regions read before it.
    if (regions->clear)
        add(text, size, "--region-clear");
    for (int i = 0; i < regions->count; ++i) {
        const RegionSpec &region = regions->regions[i];
        // A region named "flash" at 0x1000 with length 0x200 and no driver gives --region
        // "flash,0x1000,0x200,", with the last field left empty.
        add(text, size, "--region \"%s,0x%X,0x%X,%s\"", region.name, region.start, region.length,
            text_or_empty(region.driver));
    }
}

void echo_options(char *text, std::size_t size, const FlashOperation &op, const StubOptions &stub,
                  const SessionOptions &session, const Gdb_remote &remote, int message_port, int count,
                  char *const *words)
{
    // Default-constructed records serve as the reference, so a default changed in the member
    // initialisers changes what is echoed here too.
    static const StubOptions kStub;
    static const SessionOptions kSession;
    static const Gdb_remote kRemote;
    // With size 0 there is not even room for the NUL written next.
    if (size == 0)
        return;
    text[0] = '\0';

    if (stub.version_only)
        add(text, size, "-v");
    if (stub.help)
        add(text, size, "--help");
    if (stub.error_file)
        add(text, size, "--err \"%s\"", stub.error_file);
    if (stub.log_file)
        add(text, size, "--log \"%s\"", stub.log_file);
    if (stub.debug_level != kStub.debug_level)
        add(text, size, "--debug %d", stub.debug_level);

    if (stub.info_paths != kStub.info_paths)
        add_switch(text, size, "info-paths", stub.info_paths);
    // The default is on, so this item can only appear as --no-info-romdevs.
    if (stub.list_rom_devices != kStub.list_rom_devices)
        add_switch(text, size, "info-romdevs", stub.list_rom_devices);
    // Must stay after info-romdevs, whose handler resets list_rom_tables_full when the line is
    // parsed again.
    if (stub.list_rom_tables_full != kStub.list_rom_tables_full) {
        add_switch(text, size, "info-roms", stub.list_rom_tables_full);
    }
    if (stub.local_io != kStub.local_io)
        add_switch(text, size, "local-io", stub.local_io);
    if (stub.io_wait_s > 0)
        add(text, size, "--iowait %d", stub.io_wait_s);
    if (stub.packed != kStub.packed)
        add(text, size, "--%spacked", stub.packed ? "" : "no-");

    echo_fd_mappings(text, size, stub);

    if (remote.package)
        add(text, size, "-p %s", remote.package);
    if (remote.vendor)
        add(text, size, "--vendor %s", remote.vendor);
    if (remote.flash_driver)
        add(text, size, "--flash-driver \"%s\"", remote.flash_driver);
    if (remote.romstall_address != kRemote.romstall_address)
        add(text, size, "--romstall 0x%X", remote.romstall_address);
    if (remote.romstall_delay_ms != kRemote.romstall_delay_ms) {
        add(text, size, "--romstalldelay %d", static_cast<int>(remote.romstall_delay_ms));
    }
    if (remote.probe_driver)
        add(text, size, "--driver %s", remote.probe_driver);
    if (remote.attach)
        add(text, size, "--attach");
    if (remote.wire)
        add(text, size, "--wire %s", remote.wire);
    if (remote.speed_khz != kRemote.speed_khz)
        add(text, size, "-s %d", remote.speed_khz);

    const RunMethods &methods = stub.methods;
    // A hard reset takes the place of the pair of run methods, so the two forms of --reset are not
    // written together.
    if (stub.reset_hard) {
        add(text, size, "--reset hard");
    } else if (methods.flash_run || !same(methods.flash_run, methods.ram_run)) {
        // Reached when at least one of the two names is set. If only the RAM name is, the text
        // before the comma stays empty.
        add(text, size, "--reset %s,%s", text_or_empty(methods.flash_run), text_or_empty(methods.ram_run));
    }
    if (methods.flash_driver_run)
        add(text, size, "--flash-driver-reset %s", methods.flash_driver_run);
    if (methods.connect_reset)
        add(text, size, "--connect-reset %s", methods.connect_reset);

    echo_regions(text, size, op.regions);
    echo_operation(text, size, op, remote);

    if (op.area)
        add(text, size, "--area %s", op.area);
    if (op.base != kNotGiven)
        add(text, size, "--base 0x%X", op.base);
    if (op.size_given)
        add(text, size, "--size 0x%X", op.size);
    // The second number is written only together with a first one: 12000 and 6000 give "-c
    // 12000,6000", while 12000 and 0 give "-c 12000", which on_clock reads back as the same pair.
    if (session.clock_khz != 0 && session.clock2 != 0) {
        add(text, size, "-c %d,%d", session.clock_khz, session.clock2);
    } else if (session.clock_khz != 0) {
        add(text, size, "-c %d", session.clock_khz);
    }
    if (session.reset_hold_ms != kSession.reset_hold_ms)
        add(text, size, "--rh %d", session.reset_hold_ms);
    if (session.reset_delay_ms != kSession.reset_delay_ms)
        add(text, size, "--rd %d", session.reset_delay_ms);
    if (session.vector_catch)
        add(text, size, "--vc");
    if (std::memcmp(session.flash_protect, kSession.flash_protect, sizeof session.flash_protect) != 0) {
        // 160 bytes have room for 14 values of ten digits with their commas, 153 characters and
        // the NUL.
        char list[160] = "";
        // Entries the user left out are written as well. After --flash-protect 1,2 they hold 0,
        // because the handler clears the list before it stores the items.
        for (int i = 0; i < kFlashProtectCount; ++i) {
            const std::size_t used = std::strlen(list);
            std::snprintf(list + used, sizeof list - used, i == 0 ? "%u" : ",%u", session.flash_protect[i]);
        }
        add(text, size, "--flash-protect %s", list);
    }

    if (session.cache != kSession.cache)
        add(text, size, "--cache %s", session.cache ? "ena" : "dis");
    if (session.progress != kSession.progress) {
        if (session.progress) {
            add(text, size, "-g");
        } else {
            add_switch(text, size, "g", false);
        }
    }
    // Has three states: -1 equals the default and writes nothing, 0 gives --no-log-progress and 1
    // gives --log-progress.
    if (session.log_progress != kSession.log_progress)
        add_switch(text, size, "log-progress", session.log_progress == 1);
    if (session.mi_mode != kSession.mi_mode)
        add_switch(text, size, "mi", session.mi_mode);
    if (session.kill_server != kSession.kill_server)
        add_switch(text, size, "kill-server", session.kill_server);

    add_directories(text, size, remote.flash_directories, "--flash-dir \"");
    if (stub.no_flash_default)
        add(text, size, "--no-flash-dir-default");
    add_directories(text, size, remote.part_directories, "-x \"");
    if (stub.no_part_default)
        add(text, size, "--no-x-bin");

    if (remote.core_index != kRemote.core_index)
        add(text, size, "--coreindex %d", remote.core_index);
    if (remote.probe_handle != kRemote.probe_handle)
        add(text, size, "--probehandle %d", remote.probe_handle);
    if (remote.probe_serial)
        add(text, size, "--probeserial %s", remote.probe_serial);
    // on_dapstride stores the name's position plus one, so 3 selects kStrides[2], "long". The
    // value 1, "auto", is not written. Both name tables must keep the same order, and the upper
    // bound keeps the index inside this one.
    if (remote.dap_stride > 1 && remote.dap_stride <= 4) {
        static const char *const kStrides[] = {"auto", "standard", "long", "short"};
        add(text, size, "--dapstride %s", kStrides[remote.dap_stride - 1]);
    }
    if (remote.cache_library)
        add(text, size, "--cachelib %s", remote.cache_library);
    // Goes by the given flag and not by the value, so an explicit "off" is echoed too.
    if (remote.rtos_given)
        add(text, size, "--rtos %s", remote.rtos_on ? "on" : "off");
    if (stub.preconnect_script)
        add(text, size, "--preconnectscript %s", stub.preconnect_script);
    if (stub.connect_script)
        add(text, size, "--connectscript %s", stub.connect_script);
    if (stub.reset_script)
        add(text, size, "--resetscript %s", stub.reset_script);
    if (remote.vtref_tracking)
        add(text, size, "--vtreftrack");
    if (message_port != 0)
        add(text, size, "--msg-port %d", message_port);
    if (remote.quiver_port != kRemote.quiver_port)
        add(text, size, "--quiver-port %d", remote.quiver_port);

    // These are the words parse_options left after "--". The separator is repeated so that words
    // starting with a dash are not read as options again.
    if (count > 0) {
        add(text, size, "--");
        for (int i = 0; i < count; ++i)
            add(text, size, "%s", words[i]);
    }
}

} // namespace gdbstub
