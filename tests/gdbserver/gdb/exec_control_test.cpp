// Starting, stepping and stopping the target through the packet server, the
// poll that reports its stop, and the break/watch packets, on a scripted
// processor.
#include "tests/gdbserver/gdb/fake_target.h"
#include "tests/gdbserver/gdb/packet_text.h"
#include "tests/gdbserver/gdb/server_harness.h"

#include <deque>
#include <tuple>

namespace {

// A processor whose runs and stops follow a script.
class RunTarget : public FakeTarget
{
public:
    // The arguments of one startExecution call, so tests can count starts and check how each was
    // made.
    struct Start {
        bool step;
        uint32_t pc;
        bool skip;
    };
    std::vector<Start> starts;
    int pollsUntilHalt = 0; // -1: never halts
    int polls = 0;
    int halts = 0;
    int stopCode = 2;
    // A step copies this into stopCode. With 7 a range step goes on to its next step; with 2 it
    // ends there.
    int stepCode = 7;
    bool stopRequested = false;
    int executionMode = 0;
    const char *startError = nullptr;
    const char *haltError = nullptr;
    const char *pollError = nullptr;
    std::deque<uint32_t> pcAfterStep; // the PC each step leaves
    int watchType = 0;
    uint32_t watchAddress = 0;
    std::vector<std::string> events; // break/watch calls
    uint32_t cycles = 1000;
    uint32_t catchMask = 0;

    const char *startExecution(bool step, bool, uint32_t pc, bool skip) override
    {
        // Recorded before the error check, so a start that fails is counted too.
        starts.push_back({step, pc, skip});
        if (startError)
            return startError;
        executionMode = step ? 1 : 2;
        // A step finishes inside the call: halted stays as it was and the next scripted PC lands
        // in register 15. With an empty script the PC does not move.
        if (step) {
            stopCode = stepCode;
            if (!pcAfterStep.empty()) {
                registers[15] = pcAfterStep.front();
                pcAfterStep.pop_front();
            }
            return nullptr;
        }
        // A run leaves the halt to the polls, which count from zero for each run.
        halted = false;
        polls = 0;
        return nullptr;
    }
    const char *haltExecution() override
    {
        ++halts;
        if (haltError)
            return haltError;
        // With -1 the request is counted and reported as successful, but the processor keeps
        // running. That is how a test gets a halt that never happens.
        if (pollsUntilHalt >= 0)
            halted = true;
        return nullptr;
    }
    const char *runMonitorPolls(bool *isHalted, char *text) override
    {
        ++polls;
        // The poll with number pollsUntilHalt is the first to see the halt: with 3, two polls say
        // running and the third says stopped.
        if (!halted && pollsUntilHalt >= 0 && polls >= pollsUntilHalt)
            halted = true;
        // State and text are filled in even when pollError is returned. The caller's buffer must
        // hold 512 bytes.
        std::snprintf(text, 512, "%s", halted ? "Stopped" : "Running");
        *isHalted = halted;
        return pollError;
    }
    const char *queryState(bool *isHalted, char *, bool, bool) override
    {
        if (isHalted)
            *isHalted = halted;
        return nullptr;
    }
    GdbExecutionRecord executionRecord() override
    {
        GdbExecutionRecord r;
        r.stopRequested = stopRequested;
        r.stopCode = stopCode;
        r.executionMode = executionMode;
        r.stopText = "Breakpoint";
        return r;
    }
    void setStopRequest(bool requested, uint64_t) override { stopRequested = requested; }
    bool stopWatch(int *type, uint32_t *address) override
    {
        // Type 0 means that no watchpoint caused the stop, and the outputs are left untouched.
        if (!watchType)
            return false;
        *type = watchType;
        *address = watchAddress;
        return true;
    }
    const char *insertExecutionBreak(uint32_t address, bool thumb16, bool software) override
    {
        // Addresses are written in decimal: a 32-bit hardware break at 0x1000 becomes "break 4096
        // 32 hw".
        events.push_back("break " + std::to_string(address) + (thumb16 ? " 16" : " 32") + (software ? " sw" : " hw"));
        return nullptr;
    }
    const char *insertWatchpoint(uint32_t address, uint32_t mask, int kind) override
    {
        events.push_back("watch " + std::to_string(address) + " " + std::to_string(mask) + " kind " +
                         std::to_string(kind));
        return nullptr;
    }
    const char *clearBreakWatch(uint32_t address, int kind) override
    {
        events.push_back("clear " + std::to_string(address) + " kind " + std::to_string(kind));
        return nullptr;
    }
    int eventCatchCount() override { return 3; }
    bool eventCatchRecord(int index, GdbEventCatch *record) override
    {
        static const GdbEventCatch table[] = {{"RESET", "Any reset", 0x01000100},
                                              {"MPUERR", "MPU errors", 0x00010101},
                                              {"CHECK", "Checking errors", 0x00010103}};
        if (index < 0 || index >= 3)
            return false;
        *record = table[index];
        return true;
    }
    uint32_t eventCatchMask() override { return catchMask; }
    const char *eventCatch(bool set, uint8_t mask) override
    {
        events.push_back(std::string(set ? "catch set " : "catch clear ") + std::to_string(mask));
        // The mask is kept as well as logged, so a later listing shows the change: clearing 1 from
        // a mask of 3 leaves 2.
        catchMask = set ? (catchMask | mask) : (catchMask & ~uint32_t{mask});
        return nullptr;
    }
    const char *readCycleCounter(uint32_t *value) override
    {
        *value = cycles;
        return nullptr;
    }
    const char *writeCycleCounter(uint32_t value) override
    {
        cycles = value;
        return nullptr;
    }
    MonitorCapabilities capabilities() override
    {
        MonitorCapabilities c;
        c.cycleCounter = true;
        return c;
    }
};

// The packet server with its poll delay replaced by a counter, so a test can poll many times
// without waiting.
class ExecServer : public Gdb_sp_rem
{
public:
    using Gdb_sp_rem::Gdb_sp_rem;
    int sleeps = 0;
    using Gdb_sp_rem::MsgBW_zZ;

protected:
    void MsgPollSleep(unsigned) override { ++sleeps; }
};

class ExecTest : public ::testing::Test
{
protected:
    RunTarget target;
    // Declared after the target it is given a pointer to, so the server is destroyed first.
    ExecServer server{Wire::links()};

    void SetUp() override
    {
        Wire::reset();
        server.MsgRegisterChipSupp(&target);
        server.MsgSetDebugLevel(4);
    }
    void feed(const std::string &bytes)
    {
        // The server takes a writable buffer and a pointer to the length, so each call gets its
        // own copy. The added NUL is not part of the length.
        std::vector<char> buffer(bytes.begin(), bytes.end());
        buffer.push_back('\0');
        auto length = static_cast<unsigned>(bytes.size());
        server.MsgProcessCmd(buffer.data(), &length);
    }
    // Polls until the stop is reported; the number of polls.
    int pollToStop(int limit = 100)
    {
        // Counts the polls that answered "still running"; the one that reports the stop ends the
        // loop uncounted. A halt on the third poll therefore gives 2. The limit ends the loop for
        // a target that never halts.
        int n = 0;
        while (n < limit && server.MsgCheckStillRunning(nullptr))
            ++n;
        return n;
    }
    // Notifications start with '%' where replies start with '$'; the checksum covers the body
    // alone and is written in upper case.
    static std::string note(const std::string &body) { return "%" + body + "#" + checksumOf(body, "%02X"); }
    static std::string bare(const std::string &body) { return "$" + body + "#" + checksumOf(body, "%02X"); }
};

TEST_F(ExecTest, ContinueOwesAStopThatThePollReportsOnce)
{
    target.pollsUntilHalt = 3;
    feed(packet("c"));
    // A continue gets no reply of its own, only the acknowledgement. The reply is the stop, which
    // stays owed until a poll finds the target halted.
    EXPECT_EQ(Wire::sends, std::vector<std::string>{"+"});
    ASSERT_EQ(target.starts.size(), 1u);
    EXPECT_FALSE(target.starts[0].step);
    EXPECT_TRUE(server.execution.stopOwed);
    EXPECT_EQ(pollToStop(), 2);
    EXPECT_EQ(Wire::sends.back(), bare("S05"));
    EXPECT_EQ(server.sleeps, 2);
    EXPECT_FALSE(server.execution.stopOwed);
    // Once the stop is reported, another poll must neither claim that the target runs nor send a
    // second S05, so the count of sends stays at 2.
    EXPECT_FALSE(server.MsgCheckStillRunning(nullptr));
    EXPECT_EQ(Wire::sends.size(), 2u);
    EXPECT_NE(Wire::log.find("Lg: Stop Reply: S05\n"), std::string::npos) << Wire::log;
    EXPECT_NE(Wire::log.find("Nt: Stopped: Breakpoint\n"), std::string::npos) << Wire::log;
}

TEST_F(ExecTest, StopCodesBecomeGdbSignals)
{
    // The digits after S are hexadecimal, so code 1 is answered with signal 17. Code 3 is left out
    // because it belongs to watchpoint hits, which get a longer reply.
    const std::pair<int, const char *> cases[] = {{0, "S00"}, {1, "S11"}, {2, "S05"}, {4, "S10"}, {5, "S02"},
                                                  {6, "S00"}, {7, "S05"}, {8, "S03"}, {9, "S0C"}, {10, "S0C"}};
    for (const auto &[code, expected] : cases) {
        Wire::reset();
        // A continue is refused while the target runs, so each case starts from a halted one.
        target.halted = true;
        target.pollsUntilHalt = 1;
        target.stopCode = code;
        feed(packet("c"));
        pollToStop();
        EXPECT_EQ(Wire::sends.back(), bare(expected)) << "code " << code;
    }
}

TEST_F(ExecTest, WatchpointHitNamesItsKindAndAddress)
{
    // The types are the digits of the Z2, Z3 and Z4 packets, for write, read and access
    // watchpoints. The address in the reply is hexadecimal without a prefix.
    const std::pair<int, const char *> cases[] = {
        {2, "T05watch:20000100;"}, {3, "T05rwatch:20000100;"}, {4, "T05awatch:20000100;"}};
    for (const auto &[type, expected] : cases) {
        Wire::reset();
        target.halted = true;
        target.pollsUntilHalt = 1;
        target.stopCode = 3;
        target.watchType = type;
        target.watchAddress = 0x20000100;
        feed(packet("c"));
        pollToStop();
        EXPECT_EQ(Wire::sends.back(), bare(expected));
    }
}

TEST_F(ExecTest, NonStopContinueAnswersOkAndTheStopComesAsANotification)
{
    server.nonStop.mode = true;
    target.pollsUntilHalt = 2;
    feed(packet("vCont;c"));
    // In non-stop mode the command is answered at once, and the stop follows later on its own as a
    // notification that names the thread.
    EXPECT_EQ(Wire::sends, (std::vector<std::string>{"+", bare("OK")}));
    pollToStop();
    EXPECT_EQ(Wire::sends.back(), note("Stop:T05thread:1;"));
    EXPECT_NE(Wire::log.find("Lg: Stop Notification: T05thread:1;\n"), std::string::npos) << Wire::log;
}

TEST_F(ExecTest, InterruptHaltsAndThePollReportsSigint)
{
    target.pollsUntilHalt = -1;
    feed(packet("c"));
    EXPECT_TRUE(server.MsgCheckStillRunning(nullptr));
    // The script has to change before the interrupt: with -1 the halt request would leave the
    // target running and the poll would have no stop to report.
    target.pollsUntilHalt = 0;
    feed("\x03");
    EXPECT_EQ(target.halts, 1);
    EXPECT_TRUE(target.stopRequested);
    pollToStop();
    // stopCode is still 2, which alone would give S05. The pending stop request turns the answer
    // into S02 and is cleared by the report.
    EXPECT_EQ(Wire::sends.back(), bare("S02"));
    EXPECT_FALSE(target.stopRequested);
}

TEST_F(ExecTest, FakeStopAnswersS01WhileTheTargetRuns)
{
    // With this on, an interrupt is answered as if the target had stopped, but no halt is
    // requested and no stop is owed afterwards.
    server.execution.fakeStopEnabled = true;
    target.pollsUntilHalt = -1;
    feed(packet("c"));
    feed("\x03");
    EXPECT_EQ(target.halts, 0) << "the target keeps running";
    EXPECT_TRUE(server.execution.fakeStopActive);
    EXPECT_FALSE(server.execution.stopOwed);
    ASSERT_GE(Wire::sends.size(), 2u);
    // The checksum is the sum of the body's characters modulo 256: 0x53 + 0x30 + 0x31 = 0xB4.
    EXPECT_EQ(Wire::sends.back(), "$S01#B4");
    // The console line comes first, with the target log level on.
    EXPECT_EQ(Wire::sends[Wire::sends.size() - 2].rfind("$O", 0), 0u);

    // A PC cannot be set (the running target passes the pre-check only in
    // attach mode); a step halts for real; continue only leaves fake-stop.
    Wire::reset();
    target.attach = true;
    feed(packet("c20000000"));
    target.attach = false;
    EXPECT_EQ(Wire::sends.back(), bare("S06"));
    EXPECT_NE(Wire::log.find("Ed:10: Could not start execution from stop: Eg(09). Cannot set PC in fake-stop mode."),
              std::string::npos)
        << Wire::log;
    // The refused start still ends fake-stop and leaves a stop owed, since the core has been
    // running all along.
    EXPECT_FALSE(server.execution.fakeStopActive);
    EXPECT_TRUE(server.execution.stopOwed);

    // Enters fake-stop a second time, now to see what a step does there.
    feed("\x03");
    Wire::reset();
    target.pollsUntilHalt = 0;
    feed(packet("vCont;s"));
    EXPECT_EQ(target.halts, 1);
    EXPECT_TRUE(target.starts.size() == 1u) << "only the first continue started the core";
    EXPECT_TRUE(server.execution.stopOwed);
    pollToStop();
    // The step never reached startExecution, so stopCode is still 2 from the start of the test,
    // and the real halt is reported as S05.
    EXPECT_EQ(Wire::sends.back(), bare("S05"));
}

TEST_F(ExecTest, AStopRequestTheCoreNeverAnswersEndsWithS06AndAKilledTarget)
{
    target.pollsUntilHalt = -1;
    feed(packet("c"));
    target.stopRequested = true; // a halt was asked for and never happened
    int polls = 0;
    while (polls < 200 && server.MsgCheckStillRunning(nullptr))
        ++polls;
    // Fifty polls still answer "running" while the request is pending; the next one gives up,
    // sends S06 and marks the target as killed.
    EXPECT_EQ(polls, 50);
    EXPECT_EQ(Wire::sends.back(), bare("S06"));
    EXPECT_TRUE(server.execution.targetKilled);
    EXPECT_FALSE(server.execution.stopOwed);

    // The count belongs to the session: the next one starts from zero.
    server.MsgRegisterChipSupp(&target);
    server.execution.targetKilled = false;
    target.halted = true;
    target.stopRequested = false;
    feed(packet("c"));
    target.stopRequested = true;
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(server.MsgCheckStillRunning(nullptr));
    // The 40 polls before this and the 49 after it add up to 89, well past the limit of 50. They
    // all answer "running" only because the interrupt sets the count back to zero.
    feed("\x03"); // a new stop request restarts the count
    target.halted = false;
    for (int i = 0; i < 49; ++i)
        EXPECT_TRUE(server.MsgCheckStillRunning(nullptr));
}

TEST_F(ExecTest, StartFailureAnswersS06WithoutAck)
{
    target.startError = "Ee(24). Data abort on memory access.";
    feed(packet("c"));
    // The '+' went out when the packet was taken, so the S06 follows as a bare reply without a
    // second one.
    EXPECT_EQ(Wire::sends, (std::vector<std::string>{"+", bare("S06")}));
    EXPECT_FALSE(server.execution.stopOwed);
    EXPECT_NE(Wire::log.find("Ed:10: Could not start execution from stop: Ee(24)"), std::string::npos) << Wire::log;
}

TEST_F(ExecTest, ARefusedVContIsAnsweredE22)
{
    // The running state is caught before any start is tried. A refused vCont gets an error reply,
    // whereas a plain continue whose start fails is answered with a stop reply.
    target.halted = false;
    feed(packet("vCont;c"));
    EXPECT_EQ(Wire::sends, (std::vector<std::string>{"+", bare("E22")}));
    EXPECT_FALSE(server.execution.stopOwed);
    EXPECT_NE(Wire::log.find("Ed:15: Target error from Continue, Step or Stop: Eg(02)"), std::string::npos)
        << Wire::log;
}

TEST_F(ExecTest, RangeStepStopsWhenThePcLeavesTheRange)
{
    // One range step: the packet, the PC that each step leaves, and how many starts are expected.
    // Entries of pcs that are left over show that stepping ended in time.
    struct Case {
        const char *packetText;
        std::deque<uint32_t> pcs;
        size_t starts;
    };
    // The end address is outside the range: with 100,110 the steps to 0x102 and 0x104 go on and
    // the one to 0x110 ends it, so 0x112 is never used. Coming back to 0x100 ends it too. The last
    // case never leaves the range and stops at 1 + 20 = 21 starts. Its deque needs parentheses, as
    // braces would make a list of two values.
    const Case cases[] = {
        {"vCont;r100,100", {0x102}, 1},                          // start = end: one step
        {"vCont;r100,110", {0x102, 0x104, 0x110, 0x112}, 3},     // leaves at the end
        {"vCont;r100,110", {0x102, 0x100, 0x104}, 2},            // back at the start
        {"vCont;r100,110", {0x102, 0x0FE}, 2},                   // below the start
        {"vCont;r100,200", std::deque<uint32_t>(40, 0x150), 21}, // at most twenty more
    };
    for (const Case &c : cases) {
        Wire::reset();
        target.starts.clear();
        target.pcAfterStep = c.pcs;
        target.halted = true;
        target.pollsUntilHalt = 0;
        feed(packet(c.packetText));
        EXPECT_EQ(target.starts.size(), c.starts) << c.packetText;
        // Starts from index 1 on are the ones the server adds by itself; each must be a step with
        // skip set.
        for (size_t i = 1; i < target.starts.size(); ++i)
            EXPECT_TRUE(target.starts[i].skip && target.starts[i].step);
        pollToStop();
        EXPECT_EQ(Wire::sends.back(), bare("S05"));
    }
}

TEST_F(ExecTest, RangeStepEndsEarlyWhenAStepStopsForAnotherReason)
{
    target.pcAfterStep = {0x102};
    target.pollsUntilHalt = 0;
    target.halted = true;
    target.stepCode = 2; // the step ran into a breakpoint
    feed(packet("vCont;r100,110"));
    // 0x102 is inside the range, so the PC alone would ask for another step; the stop code is what
    // ends it.
    EXPECT_EQ(target.starts.size(), 1u);
}

TEST_F(ExecTest, VContStopHaltsARunningTargetInNonStopMode)
{
    server.nonStop.mode = true;
    target.pollsUntilHalt = -1;
    feed(packet("vCont;c"));
    target.pollsUntilHalt = 0;
    Wire::reset();
    feed(packet("vCont;t"));
    EXPECT_EQ(Wire::sends, (std::vector<std::string>{"+", bare("OK")}));
    EXPECT_EQ(target.halts, 1);
    pollToStop();
    EXPECT_EQ(Wire::sends.back(), note("Stop:T02thread:1;"));

    Wire::reset();
    // The target is already halted here. The request is still answered with OK, and the log notes
    // that there was nothing to stop.
    feed(packet("vCont;t"));
    EXPECT_EQ(Wire::sends, (std::vector<std::string>{"+", bare("OK")}));
    EXPECT_NE(Wire::log.find("(already)"), std::string::npos);

    target.haltError = "Ep(04). Cannot halt processor.";
    target.halted = false;
    Wire::reset();
    feed(packet("vCont;t"));
    // A failed halt is answered directly with a T06 stop reply, which starts with '$' and is not a
    // notification.
    EXPECT_EQ(Wire::sends.back(), bare("T06thread:1;"));
    EXPECT_NE(Wire::log.find("Ed:19: Could not stop execution from running: Ep(04)"), std::string::npos);
}

TEST_F(ExecTest, RestartAndRun)
{
    feed(packet("vRun;"));
    // An empty reply is how the remote protocol says that a packet is not supported. The R packet
    // below has no reply at all, so only its acknowledgement is sent.
    EXPECT_EQ(Wire::sends, std::vector<std::string>{reply("")});
    server.execution.targetKilled = true;
    Wire::reset();
    feed(packet("R00"));
    EXPECT_EQ(Wire::sends, std::vector<std::string>{"+"});
    EXPECT_FALSE(server.execution.targetKilled);
    EXPECT_TRUE(server.execution.resetDone);
}

TEST_F(ExecTest, BreakAndWatchPackets)
{
    // For Z0 and Z1 the last field picks the instruction width, 2 for 16 bits and 4 for 32; for
    // watchpoints the mask is 0 whatever the length. Removal has its own kinds: z0 and z1 both
    // arrive as 1, and z3 as 5 although Z3 inserts kind 4.
    const std::pair<const char *, const char *> cases[] = {
        {"Z0,20000010,2", "break 536870928 16 sw"},
        {"Z1,1000,4", "break 4096 32 hw"},
        {"z1,1000,4", "clear 4096 kind 1"},
        {"z0,1000,2", "clear 4096 kind 1"},
        {"Z2,20000100,4", "watch 536871168 0 kind 3"},
        {"Z2,20000100,8", "watch 536871168 0 kind 3"},
        {"Z3,20000100,4", "watch 536871168 0 kind 4"},
        {"Z4,20000100,1", "watch 536871168 0 kind 5"},
        {"z3,20000100,4", "clear 536871168 kind 5"},
    };
    for (const auto &[text, expected] : cases) {
        Wire::reset();
        target.events.clear();
        feed(packet(text));
        EXPECT_EQ(Wire::sends, std::vector<std::string>{reply("OK")}) << text;
        EXPECT_EQ(target.events, std::vector<std::string>{expected}) << text;
    }
    // These addresses at the top of the address space are refused with E22 before the target is
    // called, so no event is recorded.
    for (const char *text : {"Z0,fffffff9,2", "Z1,ffffffe0,4", "Z1,ffffffdf,2"}) {
        Wire::reset();
        target.events.clear();
        feed(packet(text));
        EXPECT_EQ(Wire::sends, std::vector<std::string>{reply("E22")}) << text;
        EXPECT_TRUE(target.events.empty());
        EXPECT_NE(Wire::log.find("Et:96: Pseudo-address (0xFFFFFF"), std::string::npos) << Wire::log;
    }
    // An event type without a list clears the mask it is given: nothing.
    Wire::reset();
    target.events.clear();
    feed(packet("Z8,0,0"));
    EXPECT_EQ(Wire::sends, std::vector<std::string>{reply("OK")});
    EXPECT_EQ(target.events, std::vector<std::string>{"catch set 0"});
    // Types beyond the counter are accepted and do nothing.
    target.events.clear();
    // Calls the handler directly, so the answer is read from the reply text instead of the wire.
    EXPECT_TRUE(server.MsgBW_zZ('Z', 0, 0, 22, nullptr));
    EXPECT_STREQ(server.replyText(), "OK");
    EXPECT_TRUE(target.events.empty());
}

std::string unhex(const std::string &hex)
{
    // Takes two digits at a time: "4f4b" becomes "OK". A single digit left at the end is dropped,
    // and an empty input gives an empty string.
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

TEST_F(ExecTest, EventCatchesAndTheCycleCounterThroughTheMonitor)
{
    // The reply of one monitor command: its text, or "OK".
    const auto monitor = [&](const std::string &command) {
        std::string hex;
        // The loop uses unsigned char so that a byte above 0x7F would still print as two digits.
        // The command "catch" goes out as 6361746368.
        for (unsigned char c : command) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", c);
            hex += two;
        }
        Wire::reset();
        feed(packet("qRcmd," + hex));
        const std::string sent = Wire::sends.empty() ? "" : Wire::sends.back();
        // Cuts two characters in front, "+$", and three at the end, '#' and the checksum, which
        // makes the 5. A shorter send holds no reply and yields an empty body.
        const std::string body = sent.size() > 5 ? sent.substr(2, sent.size() - 5) : "";
        // OK is sent as plain text while other output is hex, so it must not go through unhex.
        return body == "OK" ? body : unhex(body);
    };
    target.catchMask = 1;
    EXPECT_EQ(monitor("catch"), "There are 3 events for catching\n"
                                "Name\tStops\tDefault\tCurrent\tDescription\n"
                                "RESET\tYes\tEna\tEna\tAny reset\n"
                                "MPUERR\tYes\tDis\tDis\tMPU errors\n"
                                "CHECK\tYes\tDis\tDis\tChecking errors\n");

    // Names match in either case and may be shortened, and blank entries are skipped. Reset and
    // check give 1 | 8 = 9, in line with the low bytes 0 and 3 of their records; "a" selects all
    // eight bits. One unknown name stops the whole command: reset is not set either, and the error
    // quotes the rest of the list from that name on.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"catch set=reset,fault", "Error: Unknown event name: fault\n", nullptr},
        {"catch set=reset,check", "OK", "catch set 9"},
        {"catch set=mpu", "OK", "catch set 2"},
        {"catch clear= , Res", "OK", "catch clear 1"},
        {"catch set=a", "OK", "catch set 255"},
        {"catch set=reset,bogus,x", "Error: Unknown event name: bogus,x\n", nullptr},
    };
    for (const auto &[command, answer, event] : cases) {
        target.events.clear();
        EXPECT_EQ(monitor(command), answer) << command;
        if (event)
            EXPECT_EQ(target.events, std::vector<std::string>{event}) << command;
        else
            EXPECT_TRUE(target.events.empty()) << command;
    }

    target.cycles = 1000;
    EXPECT_EQ(monitor("counter"), "Counter is 0x000003E8 (1000)\n");
    EXPECT_EQ(monitor("counter set=0x100"), "Counter was 0x000003E8, now 0x00000100\n");
    // The distance is taken from the value set just before: 0x1100 - 0x100 = 0x1000, or 4096.
    // Without that command the counter would still be 1000 and the answer 3352.
    EXPECT_EQ(monitor("counter watch=0x1100"), "Set cycle counter watchpoint for 4096 cycles from now.\n");
    // Drops what the earlier counter commands recorded, so that only the clear call is compared.
    target.events.clear();
    EXPECT_EQ(monitor("counter clear"), "OK");
    EXPECT_EQ(target.events, std::vector<std::string>{"clear 4294967295 kind 6"});
}

} // namespace
