// Register, memory and document packets straight to vyr_emu_cm_quiver on the
// simulated target: the cases GDB itself seldom sends, the page cache counted
// on the simulator's access log, the XML documents against golden files, and
// a connect that stalls the boot code.
#include "tests/gdbserver/processor/elf_symbols.h"
#include "tests/gdbserver/processor/packet_chain_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

using namespace quiver::test;

namespace {

constexpr std::uint32_t kCycleCounter = 0xE0001004;

// A little-endian word from the first 8 hex digits of a reply.
std::uint32_t le_word(const std::string &hex_text)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0 && hex_text.size() >= 8; --i)
        v = v << 8 |
            static_cast<std::uint32_t>(std::stoul(hex_text.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16));
    return v;
}

// A target description as GDB gets it: the golden file without its last newline.
std::string target_document(const char *golden)
{
    std::string text = file_text(std::string(TARGET_DOCUMENT_GOLDEN_DIR) + "/" + golden);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Compares with a golden file (written instead with QUIVER_REGENERATE_GOLDEN=1).
void expect_golden(const std::string &text, const std::string &name)
{
    const std::string path = std::string(GOLDEN_DIR) + "/" + name;
    if (std::getenv("QUIVER_REGENERATE_GOLDEN") != nullptr)
        std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(text, file_text(path)) << path;
}

class PacketEdgesTest : public PacketChainTest
{
protected:
    struct SimCore {
        std::string state;
        std::vector<std::uint32_t> registers; // R0-R15, xPSR, MSP, PSP, specials
    };
    SimCore sim_core()
    {
        std::istringstream in(control(std::string("core ") + kSerial));
        SimCore core;
        std::string ok, word;
        in >> ok >> core.state;
        while (in >> word)
            core.registers.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
        core.registers.resize(20);
        return core;
    }
    std::uint32_t sim_word(std::uint32_t address)
    {
        std::istringstream in(control(std::string("peek ") + kSerial + " " + word_hex(address)));
        std::string ok, word;
        in >> ok >> word;
        EXPECT_EQ(ok, "ok");
        return static_cast<std::uint32_t>(std::stoul(word, nullptr, 16));
    }
    // Words read through AP0's DRW since the last clear, leaving out DHCSR:
    // every packet asks whether the core runs.
    unsigned memory_reads()
    {
        constexpr std::uint32_t kDhcsr = 0xE000EDF0;
        unsigned n = 0;
        std::uint32_t tar = 0;
        for (const LoggedAccess &a : accesses(5000)) {
            if (a.port != "AP0")
                continue;
            if (a.direction == 'W' && a.address == 0x04)
                tar = a.value;
            else if (a.direction == 'R' && a.address == 0x0C)
                n += tar != kDhcsr;
        }
        return n;
    }
    // A whole qXfer document read in pieces of `chunk` bytes.
    std::string read_document(const std::string &annex, unsigned chunk)
    {
        std::string doc;
        for (int pieces = 0; pieces < 100; ++pieces) {
            const std::string reply = request(annex + word_hex(static_cast<std::uint32_t>(doc.size())) + "," +
                                              word_hex(chunk));
            if (reply.empty() || (reply[0] != 'm' && reply[0] != 'l')) {
                ADD_FAILURE() << annex << ": " << reply;
                return doc;
            }
            doc += reply.substr(1);
            if (reply[0] == 'l')
                return doc;
            EXPECT_EQ(reply.size(), chunk + 1u) << "every piece but the last is full";
        }
        ADD_FAILURE() << annex << " never ends";
        return doc;
    }
    // Stops a running core with the interrupt byte.
    void interrupt()
    {
        ASSERT_TRUE(stub.write("\x03"));
        EXPECT_EQ(next_packet().substr(0, 2), "$S") << log();
    }
};

TEST_F(PacketEdgesTest, RegisterNumbersAgreeWithTheSimulatedCore)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin");
    const SimCore core = sim_core();
    ASSERT_EQ(core.state, "halted");
    EXPECT_EQ(le_word(request("pf")), core.registers[15]);
    EXPECT_EQ(le_word(request("p19")), core.registers[16]) << "25 is xPSR";
    ASSERT_EQ(request("P18=" + le_hex(0x2468)), "OK");
    EXPECT_EQ(sim_word(kCycleCounter), 0x2468u) << "24 is the cycle counter";
    EXPECT_EQ(le_word(request("p18")), 0x2468u);
    // Floating point: D registers are 8 bytes, FPSCR and its neighbours 4.
    EXPECT_EQ(request("p32").size(), 16u);
    EXPECT_EQ(request("p50").size(), 16u);
    EXPECT_EQ(request("p52").size(), 8u);
    EXPECT_EQ(request("p57").size(), 8u);
    EXPECT_EQ(request("p58"), "E22") << "nothing from 88 up";
    // G writes only what differs; 64 bytes leave xPSR alone.
    const std::string all = request("g");
    ASSERT_EQ(all.size(), 128u);
    std::string changed = all;
    changed.replace(4 * 8, 8, le_hex(0x0BADCAFE));
    EXPECT_EQ(request("G" + changed), "OK");
    const SimCore after = sim_core();
    EXPECT_EQ(after.registers[4], 0x0BADCAFEu);
    EXPECT_EQ(after.registers[16], core.registers[16]);
    EXPECT_EQ(after.registers[15], core.registers[15]);
}

TEST_F(PacketEdgesTest, MemoryPacketEdges)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin");
    const ElfSymbols symbols(image("gdbtest.elf"));
    const std::uint32_t words = symbols.address("gdbtest_words");

    clear_log();
    EXPECT_EQ(request("mfffffff0,10"), std::string(32, '0')) << "EXC_RETURN pseudo-addresses read as zeros";
    EXPECT_EQ(request("m20000000,0"), "");
    EXPECT_EQ(memory_reads(), 0u) << "neither read the target's memory";
    EXPECT_EQ(request("m0,4001"), "E22") << "longer than 16 KB";

    EXPECT_EQ(request("M" + word_hex(words) + ",4:aabb"), "E22") << "data shorter than the length";
    EXPECT_EQ(request("Mfffffff0,4:00000000"), "E22");
    EXPECT_EQ(request("M" + word_hex(words) + ",0:"), "OK");
    // Odd address: byte items; bit 1 set: half-words.
    EXPECT_EQ(request("M" + word_hex(words + 1) + ",3:a1a2a3"), "OK");
    EXPECT_EQ(request("M" + word_hex(words + 6) + ",2:b1b2"), "OK");
    EXPECT_EQ(request("m" + word_hex(words) + ",8"), request("m" + word_hex(words) + ",8"));
    EXPECT_EQ(sim_word(words) >> 8, 0xa3a2a1u);
    EXPECT_EQ(sim_word(words + 4) >> 16, 0xb2b1u);
    EXPECT_EQ(request("X" + word_hex(words + 8) + ",4:" + escaped(std::string("\x23\x24\x7d\x2a", 4))), "OK");
    EXPECT_EQ(sim_word(words + 8), 0x2a7d2423u) << "escaped bytes arrive as they were";
    EXPECT_EQ(request("m" + word_hex(symbols.address("gdbtest_table")) + ",8"), "0000dec00100dec0");
}

TEST_F(PacketEdgesTest, PageCacheReadsBlocksOnceAndRamAgainAfterAStop)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin", {"--cache", "ena"});
    const std::uint32_t table = ElfSymbols(image("gdbtest.elf")).address("gdbtest_table");

    // Two flash reads 100 bytes apart: one block of 4096 bytes.
    clear_log();
    const std::string first = request("m" + word_hex(table) + ",8");
    EXPECT_EQ(first, "0000dec00100dec0");
    EXPECT_EQ(memory_reads(), 1024u);
    clear_log();
    EXPECT_EQ(request("m" + word_hex(table + 100) + ",8").size(), 16u);
    EXPECT_EQ(memory_reads(), 0u);

    // RAM is cached until the target runs.
    clear_log();
    const std::string ram = request("m20000164,8");
    EXPECT_EQ(memory_reads(), 1024u);
    clear_log();
    EXPECT_EQ(request("m20000100,4").size(), 8u);
    EXPECT_EQ(memory_reads(), 0u);

    send("vCont;c");
    interrupt();
    clear_log();
    EXPECT_EQ(request("m" + word_hex(table) + ",8"), first);
    EXPECT_EQ(memory_reads(), 0u) << "flash blocks outlive the run";
    clear_log();
    EXPECT_EQ(request("m20000164,8").size(), 16u);
    EXPECT_EQ(memory_reads(), 1024u) << "a RAM block is read again";

    // A write goes to the target and the next read sees it.
    EXPECT_EQ(request("M20000164,4:01020304"), "OK");
    EXPECT_EQ(sim_word(0x20000164), 0x04030201u);
    EXPECT_EQ(request("m20000164,4"), "01020304");
}

TEST_F(PacketEdgesTest, DocumentsInPiecesMatchTheirGoldens)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin");
    EXPECT_EQ(request("qSupported:multiprocess+;swbreak+"),
              "PacketSize=4000;qXfer:memory-map:read+;qXfer:features:read+;QNonStop+;vContSupported+");
    expect_golden(read_document("qXfer:memory-map:read::", 0x7f), "memory_map_simm7.xml");
    EXPECT_EQ(read_document("qXfer:features:read:target.xml:", 0x100), target_document("target_c27_fpu.xml"));
    EXPECT_EQ(request("qXfer:features:read:target.xml:100000,10"), "l") << "past the end";
    EXPECT_EQ(request("qOffsets"), "");
    EXPECT_EQ(request("qTStatus"), "");
}

TEST_F(PacketEdgesTest, ACortexM3WithoutFloatingPointOffersNonStopAndNoDRegisters)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin", {}, {"--cpuid", "412FC231", "--no-fpu"});
    EXPECT_EQ(request("qSupported:multiprocess+;swbreak+"),
              "PacketSize=4000;qXfer:memory-map:read+;qXfer:features:read+;QNonStop+;vContSupported+")
        << log();
    EXPECT_EQ(read_document("qXfer:features:read:target.xml:", 0x400), target_document("target_c27.xml"))
        << "M-main without FP";
    EXPECT_EQ(request("p32"), "E22");
    EXPECT_EQ(request("p52"), "E22");
    EXPECT_EQ(request("p19").size(), 8u);
}

TEST_F(PacketEdgesTest, AttachModeAcceptsWritesWithoutWriting)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin", {"--attach"});
    EXPECT_EQ(sim_core().state, "running");
    const std::uint32_t before = sim_word(0x2001F000);
    EXPECT_EQ(request("M2001f000,4:11223344"), "");
    EXPECT_EQ(request("X2001f000,4:" + escaped("\x55\x66\x77\x08")), "");
    EXPECT_EQ(sim_word(0x2001F000), before);
    EXPECT_EQ(request("Pf=" + le_hex(0x100)), "OK");
    EXPECT_NE(sim_core().registers[15], 0x100u);
    EXPECT_EQ(sim_core().state, "running");
}

TEST_F(PacketEdgesTest, AfterAFlashDownloadAFirstPcOfZeroIsIgnored)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin", {"--debug", "3"});
    // The image the flash already holds: the download compares and writes nothing.
    const std::string bin = file_text(image("gdbtest.bin"));
    ASSERT_FALSE(bin.empty());
    EXPECT_EQ(request("vFlashErase:0,1000"), "OK");
    EXPECT_EQ(request("vFlashWrite:0:" + escaped(bin)), "OK");
    EXPECT_EQ(request("vFlashDone"), "OK") << log();
    const std::uint32_t entry = pc();
    std::uint32_t reset_vector = 0;
    for (int i = 7; i >= 4; --i)
        reset_vector = reset_vector << 8 | static_cast<unsigned char>(bin[static_cast<std::size_t>(i)]);
    EXPECT_EQ(entry, reset_vector & ~1u) << "restarted from the reset vector";
    EXPECT_EQ(request("Pf=00000000"), "OK");
    EXPECT_EQ(pc(), entry);
    EXPECT_NE(log().find("Nt: Image and flash match - no write needed"), std::string::npos) << log();
    EXPECT_NE(log().find("Nt: Suppressing invalid setting of PC to 0 after load"), std::string::npos) << log();
    // Later PC writes go through.
    EXPECT_EQ(request("Pf=" + le_hex(entry + 2)), "OK");
    EXPECT_EQ(pc(), entry + 2);
}

TEST_F(PacketEdgesTest, KilledAnswersX09AndADisconnectedProbeW00)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin");
    send("k");
    EXPECT_EQ(request("?"), "X09");
    EXPECT_EQ(request("g").substr(0, 1), "E") << "no registers of a killed target";
    send("R00");
    EXPECT_EQ(request("?"), "S05") << "a restart brings it back";
    EXPECT_EQ(request("vKill;1"), "OK");
    EXPECT_EQ(request("?"), "X09");
    EXPECT_EQ(request("vRun;"), "");
    EXPECT_EQ(request("D"), "OK");
    EXPECT_EQ(request("?"), "W00") << log();
}

// A malformed packet is refused with E22 and its parse error, and the session
// goes on; bytes that never end a packet end the session, which says so.
TEST_F(PacketEdgesTest, MalformedPacketsGetE22AndTheSessionGoesOn)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin", {"--debug", "3"});
    struct Case {
        std::string packet;
        const char *logged;
    };
    const std::string x_data = "Eg(05). Invalid X characters in GDB remote command.";
    const std::string extra = "Eg(06). Extra characters in GDB remote command.";
    const Case cases[] = {
        {"X20000100,4:}", "Ep:04: Parse of command Write Memory: "},            // an escape without its byte
        {"X20010bb8,45:}}}}}}}:=g}", "Ep:04: Parse of command Write Memory: "}, // the same after escaped braces
        {"Gzz00", "Ep:04: Parse of command Register access: "},                 // not hex
        {"G0", "Ep:04: Parse of command Register access: "},                    // half a byte
        {"M20000000,2:zzzz", "Ep:04: Parse of command Write Memory: "},
        {"qRcmd,7g", "Ep:04: Parse of command Monitor command: "},
        {"m20000000,4,4", "Ep:04: Parse of command Read Memory: "},
        {"gxx", "Ep:04: Parse of command Register access: "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(request(c.packet), "E22") << c.packet;
        EXPECT_EQ(request("m20000000,4").size(), 8u) << "the session goes on after " << c.packet;
        // The parse error is logged after the reply: the next reply has it written.
        const bool is_extra = c.packet[0] == 'm' || c.packet[0] == 'g';
        EXPECT_NE(log().find(c.logged + (is_extra ? extra : x_data) + "\n"), std::string::npos) << c.packet << "\n"
                                                                                                << log();
    }

    ASSERT_TRUE(stub.write("$" + std::string(131071, 'a'))); // the whole receive buffer
    EXPECT_EQ(stub.finish(30000), 0);
    EXPECT_NE(log().find("Wc: GDB stub (" + (folder.path() / "bin" / "vyr_emu_cm_quiver").string() +
                         ") terminating - GDB protocol problem: more than 131072 bytes without the end of a "
                         "packet\n"),
              std::string::npos)
        << log();
}

TEST_F(PacketEdgesTest, AReplyThatCannotBeSentEndsTheSessionOnLossOfConnection)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin");
    stub.close_output();
    send("m20000000,4");
    EXPECT_EQ(stub.finish(30000), 0);
    EXPECT_NE(log().find("Wc: GDB stub (" + (folder.path() / "bin" / "vyr_emu_cm_quiver").string() +
                         ") terminating - on loss of GDB connection: "),
              std::string::npos)
        << log();
}

// `?` answers W00 once the probe or the target has gone, but a failed access
// alone (a read from an address where nothing answers) is no lost target.
TEST_F(PacketEdgesTest, ALostProbeOrTargetAnswersW00AndAFailedAccessDoesNot)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin");
    EXPECT_EQ(request("mE00FF000,4").size(), 8u);
    EXPECT_EQ(request("m60000000,4").substr(0, 1), "E") << "nothing answers at this address";
    EXPECT_EQ(request("?"), "S05") << log();
    EXPECT_EQ(request("m20000000,4").size(), 8u) << "the target answers again";
    // A target that no longer answers on the wire.
    std::istringstream counters(control(std::string("counters ") + kSerial));
    std::string ok;
    unsigned long long attempts = 0;
    counters >> ok >> attempts;
    ASSERT_EQ(ok, "ok");
    ASSERT_EQ(control(std::string("wire-fault ") + kSerial + " noack " + std::to_string(attempts + 1) + " 100000"),
              "ok");
    EXPECT_EQ(request("?"), "W00") << log();
}

TEST_F(PacketEdgesTest, AnUnpluggedProbeAnswersW00)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    start_stub("gdbtest.bin");
    ASSERT_EQ(control(std::string("unplug ") + kSerial), "ok");
    EXPECT_EQ(request("?"), "W00") << log();
    EXPECT_EQ(request("m20000000,4").substr(0, 1), "E");
    EXPECT_EQ(request("?"), "W00") << "it stays gone";
}

// The stub's connect with reset and a boot-ROM stall at the default address:
// the core stops on the program's read of it, before the program counts,
// and runs on from there.
TEST_F(PacketChainTest, ConnectWithRomStallStopsWhereTheBootCodeReadsTheAddress)
{
    ::unsetenv("VYR_DEBUG_TRACE");
    // "--romstall" takes no address here: the next word is an option.
    start_stub("romstall.bin", {"--vc", "--romstall", "--romstalldelay", "5"});
    const std::string text = log();
    for (const char *line : {"Nc: On debug connection - use system reset, stalling when 0x40000040 is accessed\n",
                             "Nc: Retask read watchpoint 1 at 0x40000040 to use for boot ROM stall\n",
                             "Nc: Boot ROM stalled accessing address 0x40000040 (restoring watchpoint 1)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    const ElfSymbols symbols(image("romstall.elf"));
    const std::uint32_t counter = symbols.address("counter");
    EXPECT_EQ(read_word(counter), 0u) << log();
    const std::uint32_t main = symbols.address("main") & ~1u;
    const std::uint32_t at = pc();
    EXPECT_TRUE(at > main && at < main + 0x20) << std::hex << at;
    send("vCont;c");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(stub.write("\x03"));
    EXPECT_EQ(next_packet().substr(0, 2), "$S") << log();
    EXPECT_NE(read_word(counter), 0u);
}

} // namespace
