#pragma once
// Drives the packet server the way the session loop does (bytes arrive in
// reads of any size, unconsumed bytes are kept in front of the next read)
// and checks what it sends and keeps. Shared by the bounded random test and
// the libFuzzer target.

#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "tests/gdbserver/gdb/fake_target.h"

#include <cstring>
#include <string>
#include <vector>

class FramerSession
{
public:
    FramerSession() { server.MsgRegisterChipSupp(&target); }

    FakeTarget target;
    Gdb_sp_rem server{GdbServerLinks{&record, this, &discard}};
    // When set, what the server sends goes here instead of being checked.
    std::vector<std::string> *tap = nullptr;

    // Appends one read and lets the server process it. Returns an empty
    // text, or what went wrong.
    std::string read(const char *bytes, unsigned n)
    {
        if (n > Gdb_sp_rem::MAX_RBUFF - held)
            held = 0; // a packet larger than the buffer ends the session's read
        std::memcpy(buffer.data() + held, bytes, n);
        unsigned length = held + n;
        const bool consumed = server.MsgProcessCmd(buffer.data(), &length);
        held = consumed ? 0 : length;
        if (!consumed && held > 0) {
            if (buffer[0] != '$')
                return "kept bytes do not start a packet";
            const void *hash = std::memchr(buffer.data() + 1, '#', held - 1);
            if (held >= 5 && hash && static_cast<const char *>(hash) + 3 <= buffer.data() + held)
                return "kept bytes hold a complete packet";
        }
        if (!consumed && buffer[held] != '\0')
            return "kept bytes are not terminated";
        return checkSends();
    }

    unsigned heldBytes() const { return held; }

    // Starts a new connection with the same objects.
    void restart()
    {
        held = 0;
        sends.clear();
        server.MsgConnectionOpened();
    }

private:
    static void discard(FILE *, const char *) {}
    static bool record(void *context, const char *data, unsigned length)
    {
        auto &self = *static_cast<FramerSession *>(context);
        (self.tap ? *self.tap : self.sends).emplace_back(data, length);
        return true;
    }

    std::string checkSends()
    {
        for (const std::string &s : sends) {
            if (s == "+" || s == "-")
                continue;
            const size_t start = s.rfind('$', 1) == std::string::npos ? s.find('%') : s.rfind('$', 1);
            if (start > 1 || s.size() < start + 4 || s[s.size() - 3] != '#')
                return "malformed reply: " + s;
            unsigned sum = 0;
            for (size_t i = start + 1; i < s.size() - 3; ++i)
                sum += static_cast<unsigned char>(s[i]);
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
            if (s.compare(s.size() - 2, 2, digits) != 0)
                return "wrong reply checksum: " + s;
        }
        sends.clear();
        return {};
    }

    std::vector<char> buffer = std::vector<char>(Gdb_sp_rem::MAX_RBUFF + 1);
    unsigned held = 0;
    std::vector<std::string> sends;
};
