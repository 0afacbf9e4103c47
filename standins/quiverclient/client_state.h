// What the library keeps between calls: the server connection, the server it
// started, and the probe, core and wire that the requests' words carry.
#pragma once

#include "standins/quiverclient/rpc_link.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quiverclient {

struct ClientState {
    std::mutex lock;
    RpcLink link;
    pid_t started = -1;       // the server process this library started
    std::uint32_t probe = 0;  // probe index of the requests' probe word
    std::uint32_t core = 0;   // core index (the AP under SWD, the TAP under JTAG)
    std::uint32_t handle = 0; // 1 once a probe core connection was asked for
    std::uint8_t wire = 0;    // 0 unknown, 1 JTAG, 2 SWD
    std::uint32_t queued_reads = 0;
    std::string problem; // what qvrclient_ServerProblem answers

    // The TAP word of DP/AP requests: under SWD there is one debug port.
    std::uint32_t tap() const { return wire == 1 ? core : 0; }
    void forget_connection()
    {
        link.close();
        handle = 0;
        queued_reads = 0;
    }
};

ClientState &client_state();

// UTF-8 text as little-endian UTF-16 cells with a terminator; malformed
// sequences become U+FFFD.
std::vector<std::uint8_t> utf16_bytes(const char *text);

} // namespace quiverclient
