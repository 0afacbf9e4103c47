// Debian's gdb-multiarch against gdbtest on the simulated target, through
// vyr_emu_cm_quiver, libquiverclient and quiverserv: what GDB shows is checked
// against what the simulator holds.
#include "tests/gdbserver/processor/elf_symbols.h"
#include "tests/gdbserver/processor/gdb_console.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

using namespace quiver::test;

namespace {

// In the ARMv7-M address map this is the DWT cycle counter. GDB shows it as $cycles, so the test
// can read the same count through GDB's register view and straight from the simulator.
constexpr std::uint32_t kCycleCounter = 0xE0001004;

// The order matters: the simulated target must be up before GDB connects, reads are compared while
// the core stays halted, the writes follow, and kill and disconnect come last because they end the
// session the earlier checks rely on.
TEST_F(GdbConsoleTest, PipeSessionShowsAndChangesWhatTheTargetHolds)
{
    if (!have_gdb())
        GTEST_SKIP() << "gdb-multiarch not installed";
    start_target("gdbtest.bin");
    const ElfSymbols symbols(image("gdbtest.elf"));
    start_gdb(image("gdbtest.elf"));
    (void)run(pipe_target());
    // The parentheses and full stops are escaped because this is a pattern. The class after
    // "Connected" lets further letters or an ampersand follow, and the CpuID may be any eight
    // upper-case hex digits, while the DpID must match exactly.
    EXPECT_TRUE(std::regex_search(stub_log(), std::regex("Nc: Probe\\(1\\): Connected[&A-Za-z]*\\. DpID: 2BA01477\\. "
                                                         "CpuID: [0-9A-F]{8}\\. Info: ")))
        << stub_log();
    // The raw "?" packet asks the stub why the target stopped. S05 is signal 5, SIGTRAP, which is
    // how a halted core is reported.
    EXPECT_NE(run("maint packet ?").find("received: \"S05\""), std::string::npos);

    // The target description gives GDB the M-main and FP register sets.
    const std::string all = run("info all-registers");
    // Each name is searched with a newline before it and a space after it, so the "msp" line
    // cannot satisfy "sp" and a longer name cannot satisfy a shorter one.
    for (const char *name : {"r12 ", "sp ", "lr ", "pc ", "xpsr ", "msp ", "psp ", "primask ", "basepri ", "faultmask ",
                             "control ", "cycles ", "d0 ", "d15 ", "fpscr "})
        EXPECT_NE(all.find(std::string("\n") + name), std::string::npos) << name << " missing in:\n" << all;

    // One snapshot serves the register checks below. That works only because the core is halted,
    // so its registers do not move between this call and GDB's answers.
    const SimCore core = sim_core();
    EXPECT_EQ(core.state, "halted");
    // The snapshot is indexed by register number: 13 is sp, 15 is pc, 16 is xpsr and 17 is msp.
    EXPECT_EQ(print_hex("$pc"), core.registers[15]);
    EXPECT_EQ(print_hex("$sp"), core.registers[13]);
    EXPECT_EQ(print_hex("$xpsr"), core.registers[16]);
    EXPECT_EQ(print_hex("$msp"), core.registers[17]);
    EXPECT_EQ(print_hex("$cycles"), sim_words(kCycleCounter)[0]);

    // RAM as the program left it, and the constant table in flash.
    const std::uint32_t words = symbols.address("gdbtest_words");
    const std::vector<std::uint32_t> held = sim_words(words, 8);
    const std::string shown = run("x/8wx &gdbtest_words");
    for (std::uint32_t w : held) {
        char text[16];
        // The format must match GDB's x/wx output, which pads to eight lower-case digits: a held
        // value of 5 is looked for as 0x00000005.
        std::snprintf(text, sizeof text, "0x%08x", w);
        EXPECT_NE(shown.find(text), std::string::npos) << text << " in " << shown;
    }
    // GDB separates the words on a line with tabs, so this one search checks the values and their
    // order together.
    EXPECT_NE(run("x/4wx gdbtest_table").find("0xc0de0000\t0xc0de0001\t0xc0de0002\t0xc0de0003"), std::string::npos);

    // Writes reach the target: a variable (GDB writes it with X), an array
    // element, a register, the cycle counter.
    (void)run("set debug remote 1");
    (void)run("set var gdbtest_counter = 1234");
    (void)run("set var gdbtest_words[3] = 0xCAFEF00D");
    (void)run("set var $r4 = 0x12345678");
    (void)run("set var $cycles = 0x1000");
    (void)run("set debug remote 0");
    // The longest text is 18 characters of prefix, 8 address digits, ",4:" and the terminator, 30
    // bytes in all.
    char x_packet[48];
    // The expected text stops at the colon because the data after it is binary. The 4 is the byte
    // length of the variable, and the address is in hex without leading zeros, as the remote
    // protocol sends it.
    std::snprintf(x_packet, sizeof x_packet, "Sending packet: $X%x,4:", symbols.address("gdbtest_counter"));
    EXPECT_NE(errors().find(x_packet), std::string::npos) << errors();
    EXPECT_EQ(sim_words(symbols.address("gdbtest_counter"))[0], 1234u);
    // Element 3 of an array of 4-byte words lies 3 * 4 = 12 bytes past its start.
    EXPECT_EQ(sim_words(words + 12)[0], 0xCAFEF00Du);
    EXPECT_EQ(sim_core().registers[4], 0x12345678u);
    EXPECT_EQ(sim_words(kCycleCounter)[0], 0x1000u);
    EXPECT_NE(run("p gdbtest_counter").find("= 1234"), std::string::npos);

    // After a kill the target is reported exited.
    (void)run("kill");
    // An X reply means the process was ended by a signal, here 9, SIGKILL.
    EXPECT_NE(run("maint packet ?").find("received: \"X09\""), std::string::npos) << gdb.output();

    // Closing the pipe ends the stub's session.
    (void)run("disconnect");
    // The stub is a separate process that writes its log in its own time, so the test waits for
    // the word before it compares the whole line.
    EXPECT_TRUE(wait_for_stub_log("terminating")) << stub_log();
    EXPECT_NE(stub_log().find("Wc: GDB stub (" + stub_path +
                              ") terminating - GDB protocol problem: Pipe has been closed by GDB.\n"),
              std::string::npos)
        << stub_log();
}

TEST_F(GdbConsoleTest, LoadIntoRamGoesOutAsXAndSettingThePcStartsTheImage)
{
    if (!have_gdb())
        GTEST_SKIP() << "gdb-multiarch not installed";
    start_target("gdbtest.bin"); // the flash build runs until GDB loads the RAM build
    // Addresses must come from the RAM build that GDB loads, not from the flash build that is
    // running when the session opens.
    const ElfSymbols symbols(image("gdbtest_ram.elf"));
    start_gdb(image("gdbtest_ram.elf"));
    (void)run(pipe_target());
    (void)run("set debug remote 1");
    const std::string load = run("load");
    (void)run("set debug remote 0");
    EXPECT_NE(load.find("Transfer rate"), std::string::npos) << load << errors();
    const std::string packets = errors();
    EXPECT_NE(packets.find("Sending packet: $X20000000,"), std::string::npos) << packets;
    // GDB programs flash with the vFlash packets, so finding none of them shows that the load used
    // plain memory writes.
    EXPECT_EQ(packets.find("vFlash"), std::string::npos) << "nothing goes to flash";
    // P writes one register and gives its number in hex: f is 15, the pc.
    EXPECT_NE(packets.find("Sending packet: $Pf="), std::string::npos) << packets;

    // The image starts from its own vector table: its stack, its entry.
    const std::uint32_t vectors = 0x20000000;
    const SimCore core = sim_core();
    // The first word of a Cortex-M vector table is the initial stack pointer.
    EXPECT_EQ(core.registers[13], sim_words(vectors)[0]);
    // Bit 0 of a Thumb function's address marks the instruction set and is not part of the pc, so
    // an entry of 0x20000101 would run at 0x20000100.
    EXPECT_EQ(core.registers[15], symbols.address("reset_handler") & ~1u);
    EXPECT_EQ(print_hex("$pc"), core.registers[15]);
    EXPECT_EQ(sim_words(symbols.address("gdbtest_table"), 2), (std::vector<std::uint32_t>{0xC0DE0000, 0xC0DE0001}));

    // It runs from there: the start-up code clears the counter, main counts once.
    EXPECT_NE(run("tbreak gdbtest_sum").find("Temporary breakpoint 1"), std::string::npos);
    EXPECT_NE(run("continue").find("gdbtest_sum (count=2)"), std::string::npos) << gdb.output();
    EXPECT_EQ(print_hex("gdbtest_counter"), 1u);
    EXPECT_EQ(sim_words(symbols.address("gdbtest_counter"))[0], 1u);
    EXPECT_NE(run("detach").find("Detaching from program"), std::string::npos);
}

TEST_F(GdbConsoleTest, AttachLeavesTheCoreRunningAndWritesNothing)
{
    if (!have_gdb())
        GTEST_SKIP() << "gdb-multiarch not installed";
    start_target("gdbtest.bin");
    const ElfSymbols symbols(image("gdbtest.elf"));
    const std::uint32_t counter = symbols.address("gdbtest_counter");
    start_gdb(image("gdbtest.elf"));
    (void)run(pipe_target("--attach"));
    EXPECT_EQ(sim_core().state, "running") << stub_log();
    // Every probe command lets the simulated core run a slice: reads a
    // while apart see the counter move.
    const std::uint32_t first = print_hex("gdbtest_counter");
    std::uint32_t later = first;
    // The loop stops at the first changed value and gives up after 20 reads, so a counter that
    // stands still fails the check below instead of hanging the test.
    for (int i = 0; i < 20 && later == first; ++i)
        later = print_hex("gdbtest_counter");
    EXPECT_NE(later, first) << "the program goes on counting";
    (void)run("set var gdbtest_words[0] = 0x5A5A5A5A");
    // The word is read from the simulator, because GDB's own view could not prove what reached the
    // target.
    EXPECT_NE(sim_words(symbols.address("gdbtest_words"))[0], 0x5A5A5A5Au) << "attach mode writes nothing";
    EXPECT_EQ(sim_core().state, "running");
    EXPECT_NE(run("detach").find("Detaching from program"), std::string::npos);
    EXPECT_EQ(sim_core().state, "running");
    EXPECT_NE(sim_words(counter)[0], first);
}

// `kill` and `attach 1` over extended-remote, in all-stop and in non-stop
// mode: GDB attaches to the halted core again and shows the registers it
// holds.
class GdbReattachTest : public GdbConsoleTest
{
protected:
    // GDB's console output of `attach 1` after `kill`; its packets go to errors().
    std::string attach_after_kill(bool non_stop)
    {
        start_target("gdbtest.bin");
        start_gdb(image("gdbtest.elf"));
        // The mode has to be chosen before GDB connects, since it is settled with the stub when
        // the connection is made.
        if (non_stop)
            (void)run("set non-stop on");
        (void)run(pipe_target());
        (void)run("kill");
        (void)run("set debug remote 1");
        const std::string attach = run("attach 1");
        (void)run("set debug remote 0");
        return attach;
    }

    // `info registers` against the simulated core.
    void expect_core_registers()
    {
        const std::string shown = run("info registers");
        const SimCore core = sim_core();
        EXPECT_EQ(core.state, "halted");
        // The position in this list is also the index into the simulator's registers, so the order
        // must stay r0 to r12, then sp 13, lr 14, pc 15 and xpsr 16.
        const char *names[] = {"r0", "r1",  "r2",  "r3",  "r4", "r5", "r6", "r7",  "r8",
                               "r9", "r10", "r11", "r12", "sp", "lr", "pc", "xpsr"};
        for (std::size_t i = 0; i < std::size(names); ++i) {
            std::smatch value;
            // The name is tied to the start of a line and must be followed by white space, so "r1"
            // does not match the "r12" line. The match points into the text it searched, which is
            // why that text is kept in a named string.
            ASSERT_TRUE(
                std::regex_search(shown, value, std::regex(std::string("(?:^|\\n)") + names[i] + "\\s+0x([0-9a-f]+)")))
                << names[i] << " missing in:\n"
                << shown << errors();
            EXPECT_EQ(std::stoul(value[1].str(), nullptr, 16), core.registers[i]) << names[i] << " in:\n" << shown;
        }
    }
};

TEST_F(GdbReattachTest, AllStopAttachAfterKillShowsTheCoreRegisters)
{
    if (!have_gdb())
        GTEST_SKIP() << "gdb-multiarch not installed";
    const std::string attach = attach_after_kill(false);
    EXPECT_NE(attach.find("Attaching to "), std::string::npos) << attach << errors();
    EXPECT_NE(errors().find("Packet received: S05"), std::string::npos) << errors();
    expect_core_registers();
}

TEST_F(GdbReattachTest, NonStopAttachAfterKillShowsTheCoreRegisters)
{
    if (!have_gdb())
        GTEST_SKIP() << "gdb-multiarch not installed";
    const std::string attach = attach_after_kill(true);
    EXPECT_NE(attach.find("Attaching to "), std::string::npos) << attach << errors();
    EXPECT_EQ(errors().find("failed"), std::string::npos) << errors();
    // In non-stop mode a stop arrives as an asynchronous notification rather than as the reply to
    // a packet, so the all-stop test's "Packet received: S05" is not what to look for here.
    EXPECT_NE(errors().find("Notification received: Stop:T"), std::string::npos) << errors();
    EXPECT_NE(run("info threads").find("* 1    Thread 1"), std::string::npos);
    expect_core_registers();
}

// The stub as a TCP server on a free port, and GDB ready to reach it with
// `target`.
class GdbTcpServerTest : public GdbConsoleTest
{
protected:
    // The results go out through parameters because a gtest ASSERT needs a function that returns
    // void. The caller owns the stub, so it outlives this call, and runs the target command
    // itself.
    void start_tcp_server(ChildPipe &stub, std::string &target)
    {
        const std::uint16_t gdb_port = freeLoopbackPort();
        std::vector<std::string> args = {stub_path, "--server", "127.0.0.1:" + std::to_string(gdb_port)};
        for (const std::string &a : stub_arguments())
            args.push_back(a);
        ASSERT_TRUE(stub.start(args, stub_log_path()));
        start_gdb(image("gdbtest.elf"));
        // GDB retries the connection until the stub listens.
        (void)run("set tcp auto-retry on");
        (void)run("set tcp connect-timeout 30");
        target = "target extended-remote 127.0.0.1:" + std::to_string(gdb_port);
    }
};

TEST_F(GdbTcpServerTest, ATcpServerSetsTheChipUpAgainForTheNextGdb)
{
    if (!have_gdb())
        GTEST_SKIP() << "gdb-multiarch not installed";
    start_target("gdbtest.bin");
    const ElfSymbols symbols(image("gdbtest.elf"));
    ChildPipe stub;
    std::string target;
    // A failed ASSERT inside the helper only leaves the helper. This wrapper ends the test as
    // well, so it does not go on with a stub that never started.
    ASSERT_NO_FATAL_FAILURE(start_tcp_server(stub, target));

    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        (void)run(target);
        // The log grows over both sessions, so the session number is the count of matches to wait
        // for: the second round needs two, and the line left by the first cannot satisfy it.
        EXPECT_TRUE(wait_for_stub_log("Nc: Probe(1): ", static_cast<std::size_t>(session))) << stub_log();
        EXPECT_NE(run("maint packet ?").find("received: \"S05\""), std::string::npos) << gdb.output();
        EXPECT_EQ(print_hex("$pc"), sim_core().registers[15]);
        EXPECT_EQ(print_hex("gdbtest_counter"), sim_words(symbols.address("gdbtest_counter"))[0]);
        (void)run("detach");
        (void)run("disconnect");
        EXPECT_TRUE(wait_for_stub_log("Nc: (" + stub_path + ") Waiting for new GDB session to start...\n",
                                      static_cast<std::size_t>(session)))
            << stub_log();
    }
    const std::string log = stub_log();
    const std::string end_line = "Wc: GDB stub (" + stub_path + ") terminating - GDB protocol problem: ";
    std::size_t ends = 0;
    // Each search starts one character past the previous hit, which counts every closing line
    // once; two sessions must leave exactly two.
    for (std::size_t at = log.find(end_line); at != std::string::npos; at = log.find(end_line, at + 1))
        ++ends;
    EXPECT_EQ(ends, 2u) << log;
    EXPECT_EQ(stub.finish(0), -1) << "still waiting for the next GDB";
}

TEST_F(GdbTcpServerTest, MonitorKillServerEndsATcpServerWithItsGdb)
{
    if (!have_gdb())
        GTEST_SKIP() << "gdb-multiarch not installed";
    start_target("gdbtest.bin");
    ChildPipe stub;
    std::string target;
    ASSERT_NO_FATAL_FAILURE(start_tcp_server(stub, target));
    (void)run(target);
    (void)run("monitor kill_server");
    // GDB writes the target's console text to its standard error.
    EXPECT_NE(errors().find("Server will now quit when GDB does"), std::string::npos) << errors();
    (void)run("detach");
    (void)run("disconnect");
    // The stub has to exit by itself with status 0 within 20 seconds of GDB leaving, in contrast
    // to the test above, where it keeps waiting.
    EXPECT_EQ(stub.finish(20000), 0) << stub_log();
    EXPECT_EQ(stub_log().find("Waiting for new GDB session"), std::string::npos) << stub_log();
}

} // namespace
