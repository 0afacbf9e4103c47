// Parsing a packet's arguments by its rule's argument letters and calling the
// rule's handler.
#include "gdbserver/session/gdb/gdb_error_texts.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/gdb/hex_text.h"

#include <cstring>

namespace {

// Stays in addr when the packet has no address, which lets a handler tell that from address 0.
constexpr unsigned NO_ADDRESS = 0xFFFFFFFFu;

struct Arguments {
    unsigned addr = NO_ADDRESS;
    uint64_t value = 0;
    unsigned count = 0;
    void *data = nullptr;
    char action = 0; // vCont action letter, 0 = unset
};

// Characters of the rule's layout that must appear literally in the packet.
bool isSeparator(char c)
{
    return c == ',' || c == ':' || c == ';' || c == '=' || c == '?';
}

// Hex digit pairs to bytes; a non-hex character or a lone digit is refused.
bool decodeHex(const char *&p, const char *end, char *out, unsigned &count)
{
    // Checked up front so that p[1] below stays within the input. Empty input is accepted and
    // gives count 0.
    if ((end - p) % 2 != 0)
        return false;
    count = 0;
    for (; p < end; p += 2) {
        const int high = gdb_hex::digit(p[0]);
        const int low = gdb_hex::digit(p[1]);
        if (high < 0 || low < 0)
            return false;
        out[count++] = static_cast<char>((high << 4) | low);
    }
    return true;
}

// Binary data with '}' escapes; an escape without its byte is refused.
bool decodeBinary(const char *&p, const char *end, char *out, unsigned &count)
{
    count = 0;
    while (p < end) {
        char c = *p++;
        if (c == '}') {
            if (p >= end)
                return false;
            // The byte after '}' was sent XORed with 0x20: 0x7D 0x03 stands for 0x23, the '#' that
            // would otherwise end the packet.
            c = static_cast<char>(*p++ ^ 0x20);
        }
        out[count++] = c;
    }
    return true;
}

} // namespace

// Fills the arguments from the packet, prepares the reply buffer, runs the handler and sends what
// it left there. Parse errors and failed handlers are answered with E22, except under rules that
// are acknowledged only.
bool Gdb_sp_rem::MsgParseArgsAndInvoke(const MsgPrecheck &rule, const char *args, unsigned length, char letter,
                                       const char *description)
{
    const char letterText[2] = {letter, '\0'};
    if (!description)
        description = letterText;
    const bool isVCont = rule.letter == 'v' && rule.name && std::strcmp(rule.name, "Cont") == 0;

    Arguments a;
    const char *p = args;
    const char *const end = args + length;
    const char *layout = rule.argSpec ? rule.argSpec : "";
    char *const work = workBuffer();
    bool failed = false;
    bool query = false;

    // Comes before any decoding because the decoders do not check the room in the work buffer
    // themselves.
    if (length > MAX_RBUFF) {
        errorText = gdb_errors::EXTRA_CHARACTERS;
        failed = true;
    }
    // Each pass uses one layout character. With a layout of A,V the text 20000000,4 sets addr and
    // value; 20000000 alone ends the loop early and leaves value 0, so trailing arguments are
    // optional. Text left over after the layout is an error.
    while (!failed && !query && p < end) {
        const char s = *layout;
        if (s == '\0') {
            errorText = gdb_errors::EXTRA_CHARACTERS;
            failed = true;
            break;
        }
        ++layout;
        if (isSeparator(s)) {
            // Tested before the expected separator, so a '?' at this point makes the packet a
            // query whatever the layout asks for.
            if (*p == '?') {
                query = true;
            } else if (*p != s) {
                logAt(logging.commands, "Lg: msg parse expected '%c' - got '%c'\n", s, *p);
                errorText = gdb_errors::INVALID_SEPARATOR;
                failed = true;
            } else {
                ++p;
            }
            continue;
        }
        switch (s) {
        case 'A': {
            const bool negative = *p == '-';
            if (negative)
                ++p;
            const uint32_t n = gdb_hex::number(p, end);
            // -1 becomes 0xFFFFFFFF, the same value as NO_ADDRESS, so a handler cannot tell the
            // two apart.
            a.addr = negative ? 0u - n : n;
            break;
        }
        case 'V':
            a.value = gdb_hex::number(p, end);
            break;
        case 'T':
            a.value = parse_thread_id(p, end, &p);
            break;
        case 'X':
        case 'B': {
            const bool decoded = s == 'X' ? decodeHex(p, end, work, a.count) : decodeBinary(p, end, work, a.count);
            if (!decoded) {
                errorText = gdb_errors::INVALID_X_CHARACTERS;
                failed = true;
            }
            // The data arguments share one work buffer, so a layout can carry only one of them: a
            // second would overwrite the first.
            a.data = work;
            break;
        }
        case 'F': {
            unsigned n = 0;
            // Counts the fields, not the characters: a;b;c gives 3. The semicolons stay in the
            // copied text for the handler to split.
            a.count = 1;
            while (p < end && *p != '#' && *p != '\0') {
                if (*p == ';')
                    ++a.count;
                work[n++] = *p++;
            }
            work[n] = '\0';
            a.data = work;
            break;
        }
        case 'd':
            if (*p >= '0' && *p <= '9') {
                a.count = static_cast<unsigned>(*p - '0');
                ++p;
            } else {
                errorText = gdb_errors::INVALID_DIGIT;
                failed = true;
            }
            break;
        case 'c':
            a.count = static_cast<unsigned char>(*p);
            if (*p != '\0')
                ++p;
            break;
        case 'C':
            if (*p == 'C')
                a.count = 1;
            ++p;
            break;
        case 'S':
            if (letter != 'C')
                break;
            a.action = *p++;
            if (a.action == 'r') {
                // For r1000,1010 the range start 0x1000 goes into value and the end 0x1010 into
                // count.
                a.value = gdb_hex::number(p, end);
                if (p >= end || *p != ',') {
                    logAt(logging.commands, "Lg: step range msg parse expected ',' - got '%c'\n", p < end ? *p : '\0');
                    errorText = gdb_errors::INVALID_SEPARATOR;
                    failed = true;
                    break;
                }
                ++p;
                a.count = gdb_hex::number(p, end);
            }
            p = end; // signals, thread ids and further actions are not used
            break;
        default: // '[', ']' and other layout characters
            break;
        }
    }

    if (query) {
        // Only vCont has a query form; any other rule answers as unsupported.
        const char *text = "";
        if (isVCont) {
            text = nonStop.mode ? "vCont;c;C;S;s;r;t" : "vCont;c;C;S;s;r";
            logAt(logging.commands, "Lg: Reply: +$%s\n", text);
        }
        MsgSendBack(text, true);
        return !commsDown;
    }

    if (failed) {
        if (!errorText)
            errorText = gdb_errors::EXTRA_CHARACTERS;
        if (!rule.ackOnly)
            MsgSendBack("E22", true);
        logAt(logging.parse, "Ep:04: Parse of command %s: %s\n", description, errorText);
        return false;
    }

    // Cleared because the handler can report failure through errorText as well as through its
    // result; an old text would turn a good reply into E22.
    errorText = nullptr;
    reply_.end = reply_.buffer.get();
    if (rule.ackOnly) {
        *reply_.end = '\0';
        // The '+' goes out before the handler runs, so GDB has its acknowledgement however long
        // the handler takes.
        if (!sendRaw("+", 1)) {
            commsDown = true;
            logAt(logging.comms, "Ec: Communications lost on reply to GDB\n");
            return false;
        }
    } else {
        *reply_.end++ = '+';
        *reply_.end++ = '$';
        *reply_.end = '\0';
    }

    // Saved and put back because a handler may run another rule through this method, and
    // MsgNotServed looks at the flag of the rule being run.
    const bool outerAckOnly = reply_.ackOnly;
    reply_.ackOnly = rule.ackOnly != 0;
    ++invokeDepth_;
    // A vCont action replaces the packet letter, so the handler sees the 's' of vCont;s.
    const bool ok = (this->*rule.handler)(a.action ? a.action : letter, a.addr, a.value, a.count, a.data);
    --invokeDepth_;
    reply_.ackOnly = outerAckOnly;

    if (ok && rule.ackOnly)
        return true;
    if (ok && !errorText) {
        const unsigned n = replyLength();
        if (n <= 32)
            logAt(logging.commands, "Lg: Reply: %.*s\n", static_cast<int>(n), reply_.buffer.get());
        else
            logAt(logging.commands, "Lg: Reply: %.32s...\n", reply_.buffer.get());
        // Sends the buffer that began as "+$"; a handler that added nothing thus gives the empty
        // reply, which tells GDB the packet is not supported.
        MsgSendBack(nullptr, true);
        return true;
    }
    if (!errorText)
        errorText = gdb_errors::UNKNOWN_TARGET_ERROR;
    if (!rule.ackOnly)
        MsgSendBack("E22", true);
    // A leading '!' keeps the text out of this log; GDB still gets E22.
    if (errorText[0] != '!')
        logAt(logging.target, "Ed:15: Target error from %s: %s\n", description, errorText);
    // Can be true even after E22, when the handler returned true but left an error text.
    return ok;
}
