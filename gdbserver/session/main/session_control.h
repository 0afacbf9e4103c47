// Session control: one pass from creating the probe interface and the
// processor object to the end of the operation or of the GDB connection.
#pragma once

namespace gdbstub {

struct SessionRequest;

int session_control(SessionRequest &request);

} // namespace gdbstub
