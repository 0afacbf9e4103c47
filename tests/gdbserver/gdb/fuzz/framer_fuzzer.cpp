// libFuzzer entry: the input is a byte stream to the packet server; its
// first byte seeds how the stream is split into reads.
#include "tests/gdbserver/gdb/framer_session.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static FramerSession session; // reused: the buffers are large
    session.restart();
    session.target.halted = data[0] & 1;
    session.target.attach = data[0] & 2;
    session.target.flashDriverOpen = data[0] & 4;
    session.server.nonStop.mode = data[0] & 8;
    session.server.MsgSetDebugLevel(4);
    session.server.logging.traceMask = (data[0] & 0x10) ? Gdb_sp_rem::TRACE_PACKETS : 0;
    unsigned step = 1 + (data[0] >> 5) * 7;
    size_t at = 1;
    while (at < size) {
        const size_t n = std::min<size_t>(step, size - at);
        const std::string problem = session.read(reinterpret_cast<const char *>(data) + at, static_cast<unsigned>(n));
        if (!problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            std::abort();
        }
        at += n;
        step = step * 3 % 61 + 1;
    }
    return 0;
}
