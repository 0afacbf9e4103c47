// Handlers whose services (threads, flash, File-I/O, ...) are not part of
// this build answer as for a packet the stub does not know: with an empty reply, never with a success they did not
// earn.
#include "gdbserver/session/gdb/gdb_sp_rem.h"

bool Gdb_sp_rem::MsgNotServed()
{
    // Rules acknowledged only have had their '+'; the empty reply follows.
    if (reply_.ackOnly)
        MsgSendBack("", false);
    return true;
}

bool Gdb_sp_rem::MsgEmpty(char, unsigned, uint64_t, unsigned, void *)
{
    return true;
}

bool Gdb_sp_rem::MsgTStatus_q(char, unsigned, uint64_t, unsigned, void *)
{
    return true;
}
