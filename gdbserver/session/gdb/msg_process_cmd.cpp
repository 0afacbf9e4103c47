// Taking received bytes apart into acknowledgements, interrupts and packets,
// checking each packet and running its rule.
#include "gdbserver/session/gdb/gdb_error_texts.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"

#include <cstring>

namespace {

// Received bytes enter through MsgProcessCmd, which hands the unread part to processOne until
// nothing is left or a packet is incomplete. A complete packet goes to processPacket for its
// checksum and rule lookup, then to runRule, which weighs the target's state before the handler is
// invoked. A failed send sets commsDown, which commsLost and Step::Stop carry back to the top. An
// unfinished packet is moved to the front of the caller's buffer, so later bytes have to be added
// behind it.
constexpr unsigned MIN_PACKET = 5;   // '$', letter, '#', two checksum digits
constexpr unsigned TRACE_SHOWN = 76; // printable characters shown by the trace
constexpr char INTERRUPT = 0x03;

bool isPrintable(char c)
{
    return c >= 0x20 && c < 0x7F;
}

} // namespace

// The buffer needs room for one byte beyond *len, because a NUL is stored there. True means that
// the input was used up or the link was lost, and *len then keeps its old value. False means that
// *len bytes at the front of buf are still waiting for the rest of their packet, or that there was
// nothing to do.
bool Gdb_sp_rem::MsgProcessCmd(char *buf, unsigned *len)
{
    buf[*len] = '\0';
    // runRule and the handlers use chipSupp without testing it, so this check has to come before
    // any packet is looked at. The input is dropped, not kept for later.
    if (commsDown || !chipSupp) {
        logAt(logging.comms, "Ei: Attempt to process GDB message when no %s\n",
              commsDown ? "communication with GDB possible" : "Chip instantiated");
        *len = 0;
        return false;
    }
    if (*len == 0)
        return false;

    // One pass per acknowledgement, junk run or packet; a loop, not
    // recursion, so a long run of single bytes costs no stack.
    unsigned pos = 0;
    while (pos < *len) {
        unsigned consumed = 0;
        const Step step = processOne(buf + pos, *len - pos, consumed);
        if (step == Step::Stop)
            return true;
        if (step == Step::Wait)
            break;
        pos += consumed;
    }

    const unsigned rest = *len - pos;
    if (rest == 0)
        return true;
    // The two ranges can overlap, hence memmove. With 20 bytes holding a '+', a 12-byte packet and
    // 7 bytes of the next one, pos is 13 and those 7 bytes move to the front.
    if (pos > 0)
        std::memmove(buf, buf + pos, rest);
    *len = rest;
    buf[rest] = '\0';
    return false;
}

// Leaves commsDown set, so the next call of MsgProcessCmd discards its input at once.
void Gdb_sp_rem::commsLost()
{
    logAt(logging.comms, "Ec: Communications lost on reply to GDB\n");
    commsDown = true;
}

// Needs n to be at least 1. On Step::Wait consumed stays 0, so the same bytes are looked at again
// once more have arrived.
Gdb_sp_rem::Step Gdb_sp_rem::processOne(char *p, unsigned n, unsigned &consumed)
{
    if (logging.traceMask & TRACE_PACKETS) {
        unsigned shown = 0;
        while (shown < n && shown < TRACE_SHOWN && isPrintable(p[shown]))
            ++shown;
        if (shown < n)
            printErr("Na: GDB asks [%d] '%.*s...'\n", static_cast<int>(n), static_cast<int>(shown), p);
        else
            printErr("Na: GDB asks [%d] '%.*s'\n", static_cast<int>(n), static_cast<int>(n), p);
    }

    if (p[0] != '$') {
        consumed = 1;
        switch (p[0]) {
        case '+':
            // The last reply arrived: nothing is owed for a later '-'.
            reply_.end = reply_.buffer.get();
            *reply_.end = '\0';
            // sendRaw treats a zero length as success without sending, which is what makes a later
            // '-' harmless.
            reply_.lastLength = 0;
            return Step::Next;
        case '-':
            logAt(logging.commands, "Lg: Requested send-back\n");
            resendLastReply();
            break;
        case INTERRUPT:
            logAt(logging.commands, "Lg: Sent ^C\n");
            MsgHalt_3(INTERRUPT);
            break;
        default: {
            // Junk before a '$' is skipped without a refusal: "ab$g#67" gives consumed = 2, and
            // the next pass starts at the packet. Without a '$' the whole remainder is dropped.
            const void *dollar = std::memchr(p, '$', n);
            if (dollar) {
                consumed = static_cast<unsigned>(static_cast<const char *>(dollar) - p);
                if (logging.traceMask & TRACE_PACKETS)
                    printErr("Na: GDB request was junk - discarding %d chars\n", static_cast<int>(consumed));
                return Step::Next;
            }
            consumed = n;
            // Line ends and NUL bytes are dropped silently; other junk is answered with '-', which
            // asks GDB to send again.
            if (p[0] != '\n' && p[0] != '\r' && p[0] != '\0' && !sendRaw("-", 1))
                commsDown = true;
            break;
        }
        }
        if (commsDown) {
            commsLost();
            return Step::Stop;
        }
        return Step::Next;
    }

    if (n < MIN_PACKET)
        return Step::Wait;
    // A packet ends at its first '#' and the two checksum digits after it.
    const void *hash = std::memchr(p + 1, '#', n - 1);
    if (!hash)
        return Step::Wait;
    const unsigned hashAt = static_cast<unsigned>(static_cast<const char *>(hash) - p);
    // In "$g#67" the '#' is at index 2 and n is 5, so exactly 3 bytes remain and the packet is
    // complete with consumed = 5. One digit fewer means waiting.
    if (n - hashAt < 3)
        return Step::Wait;
    consumed = hashAt + 3;
    return processPacket(p, consumed);
}

Gdb_sp_rem::Step Gdb_sp_rem::processPacket(char *packet, unsigned packetLength)
{
    const char *const body = packet + 1;
    // The four bytes left out are '$', '#' and the two digits. processOne finds '#' at index 1 or
    // later, so packetLength is at least 4 and this cannot wrap.
    const unsigned bodyLength = packetLength - 4;

    if (logging.commands) {
        const int shown = static_cast<int>(bodyLength + 1);
        // These two packets carry binary data, so the log gets their name and length instead of
        // their contents.
        if (bodyLength > 0 && body[0] == 'X')
            logAt(true, "Lg: Command In: $X (len=%d, rest clipped)\n", shown);
        else if (bodyLength >= 7 && body[0] == 'v' && body[1] == 'F' && body[6] == 'W')
            logAt(true, "Lg: Command In: $vFlashWrite (len=%d, rest clipped)\n", shown);
        else
            logAt(true, "Lg: Command In: %.*s\n", shown, packet);
    }

    // The checksum covers the body as received, with escapes still in place, modulo 256. For
    // "$g#67" the sum is the code of 'g', 0x67.
    unsigned sum = 0;
    for (unsigned i = 0; i < bodyLength; ++i)
        sum += static_cast<unsigned char>(body[i]);
    const auto expected = static_cast<unsigned char>(convert_hex_token_to_char(body + bodyLength + 1));
    // No handler runs for a damaged packet. Its bytes still count as consumed, so the pass after
    // it starts behind the packet.
    if ((sum & 0xFF) != expected) {
        if (!sendRaw("-", 1)) {
            commsLost();
            return Step::Stop;
        }
        return Step::Next;
    }

    // An empty body gives the letter '\0', which also ends the table, so it matches no rule and
    // gets the empty reply.
    const char letter = bodyLength > 0 ? body[0] : '\0';
    const char *rest = bodyLength > 0 ? body + 1 : body;
    const unsigned restLength = bodyLength > 0 ? bodyLength - 1 : 0;

    const MsgPrecheck *rule = nullptr;
    for (const MsgPrecheck *r = mMsgRules; r->letter != '\0'; ++r) {
        if (r->letter != letter)
            continue;
        // A rule without a subCode matches on its letter alone. One with a subCode must have a
        // name, since strlen is applied to it below.
        if (r->subCode == 0) {
            rule = r;
            break;
        }
        const unsigned nameLength = static_cast<unsigned>(std::strlen(r->name));
        if (nameLength <= restLength && std::memcmp(rest, r->name, nameLength) == 0) {
            rule = r;
            break;
        }
    }

    if (!rule) {
        errorText = gdb_errors::UNKNOWN_COMMAND;
        logAt(logging.parse, "Np: Unsupported command %c - in '%.*s'\n", letter,
              static_cast<int>(packet + packetLength - rest), rest);
        // In GDB's protocol an empty reply means that the command is not supported.
        MsgSendBack("", true);
    } else if (rule->subCode == 0) {
        runRule(*rule, letter, rest, restLength);
    } else {
        const unsigned nameLength = static_cast<unsigned>(std::strlen(rule->name));
        // The handler is given the subCode in place of the packet letter: "vKill;1" arrives as 'K'
        // with the arguments ";1".
        runRule(*rule, rule->subCode, rest + nameLength, restLength - nameLength);
    }

    if (commsDown) {
        commsLost();
        return Step::Stop;
    }
    return Step::Next;
}

void Gdb_sp_rem::runRule(const MsgPrecheck &rule, char letter, const char *args, unsigned argsLength)
{
    const char packetLetter = rule.letter;
    if (!rule.keepFlashDrivers) {
        // A driver that cannot be closed is logged, but the command still goes ahead.
        if (const char *error = chipSupp->closeAllFlashDrivers()) {
            errorText = error;
            logAt(logging.parse, "Wp: Failed to close down running flash driver prior to command %c - %s\n",
                  packetLetter, error);
        }
    }

    // An open flash driver, like attach mode, keeps the target from counting as running. This lets
    // vFlashWrite through between flash steps, although its rule is refused while running.
    const bool flashDriverRunning = rule.keepFlashDrivers && chipSupp->someFlashDriverOpen();
    const bool running = !chipSupp->isHalted() && !flashDriverRunning && !chipSupp->attachMode();
    if (running && rule.refusedWhileRunning) {
        errorText = gdb_errors::ILLEGAL_WHILE_RUNNING;
        logAt(logging.parse, "Ep:03: Attempt to use command '%c' when running\n", packetLetter);
        MsgSendBack("E22", true);
        return;
    }

    // Drops the text of an earlier command or of a failed driver close before the handler starts.
    errorText = nullptr;
    MsgParseArgsAndInvoke(rule, args, argsLength, letter, rule.description);
}
