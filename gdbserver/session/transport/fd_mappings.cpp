/*
 * Turns a table of descriptor mappings into open local descriptors and hands each one to a sink.
 * open_fd_mappings starts the socket layer once it has found a mapping, then open_all_mappings
 * walks the table by target descriptor and asks open_one_mapping for the local one. With open_now
 * false, files are skipped and telnet does not wait for a client; with it true, files are opened
 * and a telnet mapping may block until a client connects.
 */
#include "gdbserver/session/transport/fd_mappings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/common/output_routine.h"

namespace gdbstub {

int open_one_mapping(int target_fd, const FdMapping &mapping, TelnetService &service, bool open_now,
                     bool *is_stub_stream)
{
    *is_stub_stream = false;
    // An empty mode text marks access bits that give no fopen mode. It is rejected before the kind
    // is looked at, so telnet mappings need valid access bits too.
    char mode[8];
    fd_mode_text(mapping.access, mode);
    if (mode[0] == '\0') {
        WrapperFprintf(stderr, "Ea: bad access specification for fd %d '%s'\n", target_fd, mapping.text);
        return -1;
    }
    if (mapping.kind == kFdFile) {
        if (std::strcmp(mapping.text, "-") == 0) {
            *is_stub_stream = true;
            // Read access wins, so "-" with both read and write gives standard input. Otherwise
            // target 2 gets standard error, and any other target, say 5, gets standard output.
            if (mapping.access & kAccessRead)
                return STDIN_FILENO;
            return target_fd == 2 ? STDERR_FILENO : STDOUT_FILENO;
        }
        if (!open_now)
            return -1;
        std::FILE *file = std::fopen(mapping.text, mode);
        if (file == nullptr) {
            WrapperFprintf(stderr, "Ea: couldn't open fd %d '%s' in mode %s - %s (rc %d)\n", target_fd, mapping.text,
                           mode, std::strerror(errno), errno);
            return -1;
        }
        // fclose closes the stream's own descriptor, so a duplicate is taken first; it refers to
        // the same open file and is what the caller receives.
        const int fd = ::dup(::fileno(file));
        std::fclose(file);
        return fd;
    }
    int connection = -1;
    const int rc = telnet_service_open(service, mapping.text, open_now, &connection);
    if (connection >= 0)
        return connection;
    if (open_now) {
        WrapperFprintf(stderr, "Ea: %s problem connecting to ':telnet:%s'\n",
                       rc == kTelnetPermanent ? "Permanent" : "Temporary", mapping.text);
    }
    return -1;
}

bool open_all_mappings(FdMappingSink &sink, const FdMapping *table, TelnetService &service, bool open_now)
{
    bool ok = true;
    for (int fd = 0; fd < kFdMappingCount; ++fd) {
        const FdMapping &mapping = table[fd];
        if (mapping.text == nullptr) {
            // Unmapped standard streams are attached only in the opening pass, each to the local
            // descriptor of the same number.
            if (open_now && fd <= 2) {
                static const std::uint8_t kAccess[3] = {kAccessRead, kAccessWrite, kAccessWrite};
                sink.AttachDescriptor(fd, fd, kAccess[fd], false, true);
            }
            continue;
        }
        bool is_stub_stream = false;
        const int local = open_one_mapping(fd, mapping, service, open_now, &is_stub_stream);
        if (local >= 0) {
            sink.AttachDescriptor(fd, local, mapping.access, mapping.kind == kFdTelnet, is_stub_stream);
        } else if (open_now) {
            // One failure does not end the loop: later mappings are still opened and attached, and
            // the result only reports that something went wrong.
            ok = false;
        }
    }
    return ok;
}

bool open_fd_mappings(FdMappingSink &sink, const FdMapping *table, TelnetService &service, bool open_now)
{
    bool any = false;
    for (int fd = 0; fd < kFdMappingCount; ++fd)
        any = any || table[fd].text != nullptr;
    // An empty table ends here, so the sink gets no call, not even the defaults for targets 0 to
    // 2.
    if (!any)
        return true;
    std::string reason;
    if (!telnet_service_start_sockets(service, &reason)) {
        WrapperFprintf(stderr, "Wc: failed to initialize socket library for telnet - %s\n", reason.c_str());
        return false;
    }
    return open_all_mappings(sink, table, service, open_now);
}

} // namespace gdbstub
