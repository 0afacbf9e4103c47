#include <cstdio>
#include <memory>

#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/main/stub_main.h"
#include "gdbserver/session/transport/telnet_service.h"
#include "gdbserver/target/probe/emu_if_quiver.h"

namespace gdbstub {

namespace {

constexpr unsigned kNoApLimit = 256;

// Until session control exists, a session connects the probe interface and
// stops where it would build the processor model.
int session_probe_only(SessionRequest& request) {
  TelnetService telnet;
  telnet_service_init(telnet);
  int code = 1;
  {
    auto emu = std::make_unique<Emu_if_quiver>(&request.remote);
    if (!emu->initialised) {
      WrapperFprintf(stderr, "Et: Failed probe initialization - %s\n",
                     emu->last_error_text ? emu->last_error_text : "(unknown)");
    } else {
      const unsigned limit = request.remote.ap_index_limit;
      const char* text = emu->EmuConnect(0, false, request.remote.preconnect_script, request.remote.connect_script,
                                         limit >= 1 && limit <= 255 ? limit : kNoApLimit, nullptr, nullptr);
      (void)emu->EmuTerminateServer();  // its failure has been printed; the session ends either way
      emu.reset();
      if (text) WrapperFprintf(stderr, "Ed:02: Failed on connect: %s\n", text);
      WrapperFprintf(stderr, "Et: The processor model is not built yet: the session ends at the probe.\n");
    }
  }
  telnet_service_release(telnet);
  return code;
}

SessionRunner g_runner = session_probe_only;

}  // namespace

void set_session_runner(SessionRunner runner) { g_runner = runner ? runner : session_probe_only; }

int run_session(SessionRequest& request) { return g_runner(request); }

}  // namespace gdbstub
