#pragma once
// A packet server wired to a recording connection, a recording output
// routine and the fake processor, with a few handlers replaced by recorders.

#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "tests/gdbserver/gdb/fake_target.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// What the server wrote to GDB, one entry per send, and its log lines.
struct Wire {
    static inline std::vector<std::string> sends;
    static inline std::string log;
    static inline bool failSends = false;

    static bool send(void *, const char *data, unsigned length)
    {
        if (failSends)
            return false;
        sends.emplace_back(data, length);
        return true;
    }
    static void output(FILE *, const char *text) { log += text; }
    static std::string all()
    {
        std::string joined;
        for (const auto &s : sends)
            joined += s;
        return joined;
    }
    // A packet server's links to the wire.
    static GdbServerLinks links() { return {&Wire::send, nullptr, &Wire::output}; }
    static void reset()
    {
        sends.clear();
        log.clear();
        failSends = false;
    }
};

// The arguments one handler call received.
struct HandlerCall {
    std::string handler;
    char letter = 0;
    unsigned addr = 0;
    uint64_t value = 0;
    unsigned count = 0;
    bool hasData = false;
    std::string data; // count bytes, or the text for 'F' data
};

class TestServer : public Gdb_sp_rem
{
public:
    using Gdb_sp_rem::Gdb_sp_rem;
    std::vector<HandlerCall> calls;
    bool result = true;                 // what the recording handlers return
    const char *reply = "";             // appended as text by the recording handlers
    const char *handlerError = nullptr; // set through CP_ERROR when not null

    using Gdb_sp_rem::MsgNotServed;

protected:
    bool record(const char *name, char letter, unsigned addr, uint64_t value, unsigned count, void *data,
                bool textData = false)
    {
        HandlerCall call{name, letter, addr, value, count, data != nullptr, {}};
        if (data)
            call.data = textData ? std::string(static_cast<const char *>(data))
                                 : std::string(static_cast<const char *>(data), count);
        calls.push_back(call);
        if (handlerError)
            MsgFormatMsgPart(CP_ERROR, 0, handlerError);
        MsgFormatMsgPart(CP_TEXT, 0, reply);
        return result;
    }

    bool MsgMem_mM(char l, unsigned a, uint64_t v, unsigned c, void *d) override { return record("mM", l, a, v, c, d); }
    bool MsgMem_X(char l, unsigned a, uint64_t v, unsigned c, void *d) override { return record("X", l, a, v, c, d); }
    bool MsgReg_pP(char l, unsigned a, uint64_t v, unsigned c, void *d) override { return record("pP", l, a, v, c, d); }
    bool MsgExec_csR(char l, unsigned a, uint64_t v, unsigned c, void *d) override
    {
        // Acknowledged-only rules reply later (the stop reply); nothing here.
        calls.push_back({"csR", l, a, v, c, d != nullptr, {}});
        return result;
    }
    bool MsgSetThread_H(char l, unsigned a, uint64_t v, unsigned c, void *d) override
    {
        return record("H", l, a, v, c, d);
    }
    bool MsgThreadExtraInfo_E(char l, unsigned a, uint64_t v, unsigned c, void *d) override
    {
        return record("E", l, a, v, c, d);
    }
    bool MsgFileio_F(char l, unsigned a, uint64_t v, unsigned c, void *d) override
    {
        calls.push_back({"F", l, a, v, c, d != nullptr, {}});
        return result;
    }
    bool MsgSupported_q(char l, unsigned a, uint64_t v, unsigned c, void *d) override
    {
        return record("qSupported", l, a, v, c, d, true);
    }
    bool MsgSymbol_q(char l, unsigned a, uint64_t v, unsigned c, void *d) override
    {
        return record("qSymbol", l, a, v, c, d);
    }
    bool MsgBW_zZ(char l, unsigned a, uint64_t v, unsigned c, void *d) override { return record("zZ", l, a, v, c, d); }
    bool MsgNonStop(char l, unsigned a, uint64_t v, unsigned c, void *d) override
    {
        return record("QNonStop", l, a, v, c, d);
    }
    bool MsgFlash_v(char l, unsigned a, uint64_t v, unsigned c, void *d) override
    {
        return record("vFlash", l, a, v, c, d);
    }
    bool MsgCmds_q(char l, unsigned a, uint64_t v, unsigned c, void *d) override
    {
        return record("qRcmd", l, a, v, c, d);
    }
};

class ServerTest : public ::testing::Test
{
protected:
    FakeTarget target;
    TestServer server{Wire::links()};

    void SetUp() override
    {
        Wire::reset();
        server.MsgRegisterChipSupp(&target);
    }

    // Feeds bytes as one read and returns the result; `held` gets the bytes
    // the server kept for the next read.
    bool feed(const std::string &bytes, std::string *held = nullptr)
    {
        std::vector<char> buffer(bytes.begin(), bytes.end());
        buffer.push_back('\0');
        auto length = static_cast<unsigned>(bytes.size());
        const bool consumed = server.MsgProcessCmd(buffer.data(), &length);
        if (held)
            *held = std::string(buffer.data(), length);
        return consumed;
    }
};
