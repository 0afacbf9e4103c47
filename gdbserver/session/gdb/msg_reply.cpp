// Building replies in place and sending them with their checksum.
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <cstring>

namespace {

// MsgFormatMsgPart gathers a reply in reply_.buffer, where reply_.end marks the next free byte.
// MsgSendBack closes it with the checksum, keeps a copy in reply_.last, sends it and empties the
// buffer. Four bytes are held back while parts are added, so the closing always fits. Failed sends
// from here set commsDown, which the packet code tests afterwards.
constexpr char HEX_LOWER[] = "0123456789abcdef";
constexpr char HEX_UPPER[] = "0123456789ABCDEF";
constexpr unsigned CHECKSUM_ROOM = 4; // '#', two digits, NUL

bool needsEscape(unsigned char c)
{
    // '*' starts a run-length repeat on GDB's side, so it is escaped as well.
    return c == '#' || c == '$' || c == '}' || c == '*';
}

} // namespace

unsigned Gdb_sp_rem::replyRoom() const
{
    // Comparing first gives 0 when end has reached the limit, instead of a wrapped, huge count.
    const char *limit = reply_.buffer.get() + MAX_RBUFF - CHECKSUM_ROOM;
    return reply_.end < limit ? static_cast<unsigned>(limit - reply_.end) : 0;
}

// Copies what fits and reports a cut: with 10 bytes and room for 6, six are added and the result
// is false.
bool Gdb_sp_rem::appendBytes(const char *bytes, unsigned n)
{
    const unsigned room = replyRoom();
    const unsigned taken = n < room ? n : room;
    std::memcpy(reply_.end, bytes, taken);
    reply_.end += taken;
    *reply_.end = '\0';
    return taken == n;
}

// Appends one part of a reply. A part that does not fit in the reply buffer
// is cut at a whole byte (never inside a hex pair or an escape) and the
// result is false.
bool Gdb_sp_rem::MsgFormatMsgPart(CMDPART kind, unsigned n, const char *s)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(s);
    switch (kind) {
    case CP_HEXNUM: {
        char text[16];
        std::snprintf(text, sizeof text, "%X", n);
        return appendBytes(text, static_cast<unsigned>(std::strlen(text)));
    }
    case CP_HEXBYTES: {
        if (!s)
            return true;
        // Two digits are needed per byte, so room for 7 characters takes 3 bytes and leaves one
        // place unused.
        const unsigned fits = replyRoom() / 2;
        const unsigned taken = n < fits ? n : fits;
        for (unsigned i = 0; i < taken; ++i) {
            *reply_.end++ = HEX_LOWER[bytes[i] >> 4];
            *reply_.end++ = HEX_LOWER[bytes[i] & 0xF];
        }
        *reply_.end = '\0';
        return taken == n;
    }
    case CP_BINARY: {
        if (!s)
            return true;
        for (unsigned i = 0; i < n; ++i) {
            const bool escape = needsEscape(bytes[i]);
            // The room is tested for the pair as a whole. '#' (0x23) becomes '}' followed by 0x03,
            // and half of that would change the data.
            if (replyRoom() < (escape ? 2u : 1u)) {
                *reply_.end = '\0';
                return false;
            }
            if (escape) {
                *reply_.end++ = '}';
                *reply_.end++ = static_cast<char>(bytes[i] ^ 0x20);
            } else {
                *reply_.end++ = static_cast<char>(bytes[i]);
            }
        }
        *reply_.end = '\0';
        return true;
    }
    case CP_ERROR:
        // Nothing goes into the reply buffer; the error travels in errorText.
        errorText = s;
        return true;
    case CP_OK:
        return appendBytes("OK", 2);
    case CP_TEXT:
        return s ? appendBytes(s, static_cast<unsigned>(std::strlen(s))) : true;
    case CP_CONSOLE: {
        bool whole = true;
        // A nonzero n opens a console packet, while 0 adds more text to one already begun. With n
        // = 1 and "hi", an empty buffer becomes "$O6869".
        if (n != 0) {
            if (reply_.end == reply_.buffer.get())
                whole = appendBytes("$", 1);
            whole = appendBytes("O", 1) && whole;
        }
        if (s)
            whole = MsgFormatMsgPart(CP_HEXBYTES, static_cast<unsigned>(std::strlen(s)), s) && whole;
        return whole;
    }
    case CP_PRINT_OK:
        // The text goes to the stub's own error output; GDB receives just OK.
        if (s)
            printErr("%s", s);
        return appendBytes("OK", 2);
    }
    return true;
}

bool Gdb_sp_rem::sendRaw(const char *data, unsigned length)
{
    if (length == 0)
        return true;
    // A missing callback counts as a failed send.
    return links_.sendBack && links_.sendBack(links_.sendBackContext, data, length);
}

// The leading '+' is left out of the copy, so a resend does not acknowledge a packet a second
// time. The copy is needed because MsgSendBack empties the buffer after sending.
void Gdb_sp_rem::rememberReply(const char *data, unsigned length)
{
    if (length > 0 && data[0] == '+') {
        ++data;
        --length;
    }
    // Notifications ('%') are not acknowledged and so never resent.
    if (length == 0 || data[0] != '$')
        return;
    std::memcpy(reply_.last.get(), data, length);
    reply_.lastLength = length;
}

void Gdb_sp_rem::resendLastReply()
{
    if (!sendRaw(reply_.last.get(), reply_.lastLength))
        commsDown = true;
}

// A text replaces whatever was built so far; with null the gathered parts are sent, and ack has no
// effect.
void Gdb_sp_rem::MsgSendBack(const char *text, bool ack)
{
    char *const start = reply_.buffer.get();
    if (text) {
        reply_.end = start;
        if (ack)
            *reply_.end++ = '+';
        *reply_.end++ = '$';
        appendBytes(text, static_cast<unsigned>(std::strlen(text)));
    }
    if (reply_.end == start)
        return; // nothing was built

    const unsigned built = static_cast<unsigned>(reply_.end - start);
    // '+' and the start character are outside the checksum. For "+$OK" the sum is 0x4F + 0x4B =
    // 0x9A, which gives "+$OK#9A".
    const unsigned skip = start[0] == '+' ? 2 : 1;
    unsigned sum = 0;
    for (unsigned i = skip; i < built; ++i)
        sum += static_cast<unsigned char>(start[i]);
    reply_.end[0] = '#';
    reply_.end[1] = HEX_UPPER[(sum >> 4) & 0xF];
    reply_.end[2] = HEX_UPPER[sum & 0xF];
    reply_.end[3] = '\0';

    // The closing NUL is not sent.
    const unsigned length = built + 3;
    rememberReply(start, length);
    if (!sendRaw(start, length))
        commsDown = true;
    // The buffer is emptied even after a failed send, so the next reply starts clean.
    reply_.end = start;
    *start = '\0';
}
