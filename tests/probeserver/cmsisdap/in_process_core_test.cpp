// What only the server object shows, against the targetsim daemon: the
// statuses of the FPB operations, which the script statements do not report,
// and the value CMHALT leaves. The same cases through the quiverserv program
// are in breakpoint_process_test.cpp and memory_process_test.cpp.
#include "probeserver/drivers/cmsis_dap_driver.h"
#include "probeserver/script/probe_commands.h"
#include "probeserver/server/rpc_header.h"
#include "tests/probeserver/in_process_server_fixture.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace quiver::test;

// RPC command numbers as they go over the wire.
enum Code : std::uint32_t { Connect = 26, InitApDp = 42, SwdConnect = 47 };

class InProcessCoreTest : public InProcessServerFixture<quiver::drivers::CmsisDapDriver>
{
protected:
    // The client can only be made once the server listens. The daemon options shape the simulated
    // target, such as its breakpoint unit.
    void start(const std::vector<std::string> &daemonOptions = {})
    {
        startServer(daemonOptions);
        client_.emplace(client());
    }

    // Opens the probe, claims core 0 and brings the SWD wire up.
    void connect()
    {
        ASSERT_EQ(call(Connect, {0, 1, 0, 0}).status, 0u);
        const RpcReply reply = call(SwdConnect, {0, 0, 0, 0});
        ASSERT_EQ(reply.status, 0u);
        ASSERT_EQ(reply.results[0], 0x2BA01477u);
        // InitApDp comes last because it needs the wire. A failed ASSERT in here returns from
        // connect() only; the test body still continues.
        ASSERT_EQ(call(InitApDp, {0, 0, 0, 0}).status, 0u);
    }

    RpcReply call(std::uint32_t code, std::array<std::uint32_t, 4> params, std::vector<std::uint8_t> payload = {})
    {
        RpcRequest request;
        request.code = code;
        request.probe = 1;
        request.params = params;
        request.payload = std::move(payload);
        std::optional<RpcReply> reply = client_->call(request);
        // A lost connection ends the test by exception, so a missing reply is not mistaken for a
        // status.
        if (!reply)
            throw std::runtime_error("no reply");
        return *reply;
    }

    std::optional<RpcClient> client_;
};

class BreakpointTest : public InProcessCoreTest
{
protected:
    quiver::probes::ProbeResult set(std::uint32_t address, std::uint32_t &number)
    {
        // The test thread calls the API directly while the server runs on its own thread, so it
        // takes the lock that guards the shared state.
        std::lock_guard lock(server_->context().lock);
        return api_.setBreakpoint(1, 0, address, number);
    }
    quiver::probes::ProbeResult clear(std::uint32_t address)
    {
        std::lock_guard lock(server_->context().lock);
        return api_.clearBreakpoint(1, 0, address);
    }
    std::string list()
    {
        std::lock_guard lock(server_->context().lock);
        std::string text;
        EXPECT_EQ(api_.breakpointList(1, 0, text), 0u);
        return text;
    }
};

TEST_F(BreakpointTest, RevisionTwoFillsItsComparatorsThenRefuses)
{
    start({"--fpb-revision", "2", "--fpb-comparators", "4"});
    connect();
    std::uint32_t number = 99;
    // Comparators are handed out from the lowest free number: 0x100 gets 0, 0x104 gets 1, up to
    // 0x10C with 3. The fifth address finds none free and gives 193.
    for (std::uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(set(0x100 + 4 * i, number), 0u);
        EXPECT_EQ(number, i);
    }
    EXPECT_EQ(set(0x200, number), 193u);
    ASSERT_EQ(clear(0x104), 0u);
    EXPECT_EQ(clear(0x104), 194u) << "no comparator holds it any more";
    // In revision 2 the comparator holds the address with bit 0 as the enable, so 0x108 becomes
    // 0x109. A cleared one reads 0.
    EXPECT_EQ(list(), "\nNumber of FPBs: 4\n"
                      "FPB:0  COMP: 0x00000101  (0x00000100)\n"
                      "FPB:1  COMP: 0x00000000  (not in use)\n"
                      "FPB:2  COMP: 0x00000109  (0x00000108)\n"
                      "FPB:3  COMP: 0x0000010D  (0x0000010C)\n");
    ASSERT_EQ(set(0x20000100, number), 0u) << "revision 2 reaches every address";
    // Number 1 was released above and is the only free one, so it is used again.
    EXPECT_EQ(number, 1u);
}

TEST_F(BreakpointTest, RevisionOneEncodesHalfwordsAndRefusesHighAddresses)
{
    start({"--fpb-revision", "1", "--fpb-comparators", "4"});
    connect();
    std::uint32_t number = 99;
    ASSERT_EQ(set(0x1000, number), 0u);
    // Both halfwords of one word take a comparator each. Revision 1 stores the word address, bit
    // 30 for the lower half or bit 31 for the upper, and the enable in bit 0: 0x1002 becomes
    // 0x80000000 + 0x1000 + 1 = 0x80001001.
    ASSERT_EQ(set(0x1002, number), 0u);
    // The two breakpoints just set have written through AP 0, so the log must be emptied before
    // checking that the refused one writes nothing.
    ASSERT_EQ(control("clear-log SIM-A"), "ok");
    EXPECT_EQ(set(0x20000000, number), 240u);
    const std::string accesses = control("accesses SIM-A 500");
    EXPECT_EQ(accesses.find("AP0 W 0x0C"), std::string::npos) << "nothing is written: " << accesses;
    EXPECT_NE(accesses.find("AP0 R 0x0C"), std::string::npos) << "FP_CTRL was read";
    EXPECT_EQ(list(), "\nNumber of FPBs: 4\n"
                      "FPB:0  COMP: 0x40001001  (0x00001000)\n"
                      "FPB:1  COMP: 0x80001001  (0x00001002)\n"
                      "FPB:2  COMP: 0x00000000  (not in use)\n"
                      "FPB:3  COMP: 0x00000000  (not in use)\n");
    ASSERT_EQ(clear(0x1002), 0u);
    // The word at 0x1004 never had a breakpoint, so clearing it finds no match.
    EXPECT_EQ(clear(0x1004), 194u);
}

// The value CMHALT leaves, which a script cannot read back: 1 when the core
// was halted already.
TEST_F(InProcessCoreTest, HaltOfAHaltedCoreLeavesTheValueOne)
{
    start();
    connect();
    // Held to the end of the test because the interpreter calls the API on this thread.
    std::lock_guard lock(server_->context().lock);
    quiver::script::ScriptHost host;
    quiver::script::ScriptProbeCommands commands(api_);
    quiver::script::ScriptInterpreter interpreter(host, &commands);
    quiver::script::VariableBlock variables{};
    interpreter.bind_variables(&variables);
    std::string out;
    interpreter.set_standard_output([&out](std::string_view text) { out.append(text); });
    interpreter.use_standard_output();
    interpreter.set_this(1, 0);
    // 7 is a marker: it tells a value left alone by the first CMHALT from the 1 written by the
    // second.
    interpreter.set_last_value(7);
    interpreter.execute_line("CMHALT THIS");
    EXPECT_EQ(out, "");
    EXPECT_EQ(interpreter.last_value(), 7u) << "a core that halts now leaves the value";
    interpreter.execute_line("CMHALT THIS");
    EXPECT_EQ(out, "");
    EXPECT_EQ(interpreter.last_value(), 1u);
}

} // namespace
