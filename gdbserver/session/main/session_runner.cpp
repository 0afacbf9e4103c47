#include <cstdio>

#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/main/stub_main.h"
#include "gdbserver/session/transport/telnet_service.h"

namespace gdbstub {

namespace {

// Until a probe interface is linked in, a session stops where it would create one.
int session_without_probe(SessionRequest&) {
  TelnetService telnet;
  telnet_service_init(telnet);
  WrapperFprintf(stderr, "Et: Failed probe initialization - %s\n",
                 "Ee(01). No probe-server client library is available to this program.");
  telnet_service_release(telnet);
  return 1;
}

SessionRunner g_runner = session_without_probe;

}  // namespace

void set_session_runner(SessionRunner runner) { g_runner = runner ? runner : session_without_probe; }

int run_session(SessionRequest& request) { return g_runner(request); }

}  // namespace gdbstub
