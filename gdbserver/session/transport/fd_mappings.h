// Opening the target's descriptor mappings for the local semihosting handler.
#pragma once

#include <cstdint>

#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/session/transport/telnet_service.h"

namespace gdbstub {

// What the local semihosting handler is given for each opened mapping.
class FdMappingSink
{
public:
    virtual ~FdMappingSink() = default;
    // local_fd belongs to the handler unless it is one of the stub's standard streams.
    virtual void AttachDescriptor(int target_fd, int local_fd, std::uint8_t access, bool is_telnet,
                                  bool is_stub_stream) = 0;
};

// Without mappings: true. open_now false prepares (standard streams, telnet
// listeners, a telnet client that is already waiting); true opens files and
// waits for the telnet client, and gives target 0-2 the stub's streams.
bool open_fd_mappings(FdMappingSink &sink, const FdMapping *table, TelnetService &service, bool open_now);
bool open_all_mappings(FdMappingSink &sink, const FdMapping *table, TelnetService &service, bool open_now);
// The local descriptor for one mapping, or -1.
int open_one_mapping(int target_fd, const FdMapping &mapping, TelnetService &service, bool open_now,
                     bool *is_stub_stream);

} // namespace gdbstub
