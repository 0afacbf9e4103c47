// File-I/O: GDB's F reply to a request of the semihosting back end, and the
// m and M packets through which GDB moves the request's data.
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/semihosting/gdb_fileio.h"

#include <cstring>
#include <memory>

namespace {

// The reply a handler was building when a File-I/O wait began inside it:
// packets served meanwhile use the same buffer.
class SavedReply
{
public:
    SavedReply(const char *start, const char *end) : length_(static_cast<unsigned>(end - start))
    {
        if (length_) {
            copy_.reset(new char[length_]);
            std::memcpy(copy_.get(), start, length_);
        }
    }
    char *restore(char *start) const
    {
        if (length_)
            std::memcpy(start, copy_.get(), length_);
        return start + length_;
    }

private:
    unsigned length_;
    std::unique_ptr<char[]> copy_;
};

} // namespace

bool Gdb_sp_rem::MsgFileio_F(char, unsigned addr, uint64_t value, unsigned count, void *)
{
    // Acknowledged only: the waiting request goes on with the result.
    if (fileio.backEnd)
        fileio.backEnd->Gdb_F_cmd(static_cast<int>(addr), static_cast<int>(value), count != 0);
    return true;
}

bool Gdb_sp_rem::MsgFileioRedirect(char letter, unsigned addr, uint64_t value, unsigned count, void *data)
{
    const unsigned offset = addr - Gdb_fileio::kPlaceholder;
    if (letter == 'm') {
        fileio.backEnd->Gdb_mM_cmd('m', nullptr, static_cast<unsigned>(value), offset);
        return true;
    }
    fileio.backEnd->Gdb_mM_cmd('M', static_cast<const char *>(data), data ? count : 0, offset);
    return MsgFormatMsgPart(CP_OK, 0, nullptr);
}

void Gdb_sp_rem::FileioLog(const char *format, const char *text)
{
    MsgLog(logging.target, format, text, nullptr);
}

bool Gdb_sp_rem::FileioSendPacket(const char *payload)
{
    const SavedReply saved(reply_.buffer.get(), reply_.end);
    const bool ack = reply_.ackOnly;
    MsgSendBack(payload, false);
    reply_.end = saved.restore(reply_.buffer.get());
    reply_.ackOnly = ack;
    return !commsDown;
}

bool Gdb_sp_rem::FileioReplyBytes(const char *bytes, unsigned length)
{
    return MsgFormatMsgPart(CP_HEXBYTES, length, bytes);
}

bool Gdb_sp_rem::FileioProcess(char *buffer, unsigned *length)
{
    const SavedReply saved(reply_.buffer.get(), reply_.end);
    const bool ack = reply_.ackOnly;
    const bool all = MsgProcessCmd(buffer, length);
    reply_.end = saved.restore(reply_.buffer.get());
    reply_.ackOnly = ack;
    return all;
}

void Gdb_sp_rem::FileioForget(Gdb_fileio *backEnd)
{
    if (fileio.backEnd == backEnd) {
        fileio.backEnd = nullptr;
        fileio.pending = false;
    }
}
