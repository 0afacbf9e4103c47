// The seam between the main program and session control.
#include "gdbserver/session/main/session_control.h"
#include "gdbserver/session/main/stub_main.h"

namespace gdbstub {

namespace {

SessionRunner g_runner = session_control;

} // namespace

void set_session_runner(SessionRunner runner)
{
    g_runner = runner ? runner : session_control;
}

int run_session(SessionRequest &request)
{
    return g_runner(request);
}

} // namespace gdbstub
