// vyr_emu_cm_quiver on its pipe with the simulated target behind quiverserv:
// the peripheral display of a block whose second group holds an unreadable
// register, and the FreeRTOS fixture's threads as vAttach and qfThreadInfo
// report them.
#include "tests/gdbserver/processor/elf_symbols.h"
#include "tests/gdbserver/processor/packet_chain_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace quiver::test;

namespace {

std::string unhex(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

class DisplayThreadsTest : public PacketChainTest
{
protected:
    void SetUp() override
    {
        PacketChainTest::SetUp();
        ::unsetenv("VYR_DEBUG_TRACE");
    }
    // GDB's side of the symbol exchange, answered from the fixture's ELF file.
    void look_up_symbols(const ElfSymbols &symbols)
    {
        std::string reply = request("qSymbol::");
        for (int asked = 0; asked < 100 && reply.rfind("qSymbol:", 0) == 0; ++asked) {
            const std::string name_hex = reply.substr(8);
            const std::uint32_t address = symbols.address(unhex(name_hex));
            reply = request("qSymbol:" + (address ? word_hex(address) : std::string()) + ":" + name_hex);
        }
        ASSERT_EQ(reply, "OK") << log();
    }
    // Lets main run into its breakpoint: the kernel's lists are set up then.
    void run_to_breakpoint(const ElfSymbols &symbols)
    {
        ASSERT_EQ(request("M" + word_hex(symbols.address("debugger_attached")) + ",4:01000000"), "OK");
        send("c");
        const std::string stop = next_packet();
        ASSERT_TRUE(stop.rfind("$T05", 0) == 0 || stop.rfind("$S05", 0) == 0) << stop << log();
    }
    std::uint32_t word_at(std::uint32_t address)
    {
        const std::string r = request("m" + word_hex(address) + ",4");
        std::uint32_t v = 0;
        for (int i = 3; i >= 0 && r.size() == 8; --i)
            v = v << 8 |
                static_cast<std::uint32_t>(std::stoul(r.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16));
        return v;
    }
};

TEST_F(DisplayThreadsTest, PeripheralDisplayMarksTheGroupChangeAndOnlyTheUnreadableRegister)
{
    // GPIO_A.ANALOG.ACAL (0x40000024) answers a bus error; AMODE beside it reads.
    start_stub("counter.bin", {}, {"--peripheral-fault", "40000024"});
    ASSERT_EQ(request("M40000020,4:" + le_hex(0x6)), "OK");
    ASSERT_EQ(request("M40000000,4:" + le_hex(0x5A)), "OK");
    const std::string rows = monitor("register_display GPIO_A");
    EXPECT_EQ(rows.substr(0, 25), "GPIO_A.PORT.DIR=0000005A\n") << rows;
    EXPECT_NE(rows.find("GPIO_A.PORT.IN=00000000\n\n[-ANALOG]\nGPIO_A.ANALOG.AMODE=00000006\n"
                        "GPIO_A.ANALOG.AMODE.PIN0=0b10\nGPIO_A.ANALOG.AMODE.PIN1=0b01\n"
                        "GPIO_A.ANALOG.ACAL=error\n"),
              std::string::npos)
        << rows;
    EXPECT_EQ(rows.find("[+PORT]"), std::string::npos) << "no header before the first group: " << rows;

    const std::string raw = monitor("peripheral_display GPIO_A!");
    EXPECT_EQ(raw.substr(0, 2), "#E") << "the block read's error first: " << raw;
    EXPECT_NE(raw.find("\n-{gpio_a.port.dir}GPIO_A.PORT.DIR=0000005A\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\n\n[-ANALOG]\n-{gpio_a.analog.amode}GPIO_A.ANALOG.AMODE=00000006\n"
                       "+{gpio_a.analog.amode.pin0}GPIO_A.ANALOG.AMODE.PIN0=0b10\n"),
              std::string::npos)
        << raw;
    EXPECT_NE(raw.find("\n?-{gpio_a.analog.acal}GPIO_A.ANALOG.ACAL=error\n"), std::string::npos) << raw;

    // One register alone still names its own failure.
    EXPECT_EQ(monitor("register_display GPIO_A.ANALOG.ACAL"), "Et:36: Unable to read register 'GPIO_A.ANALOG.ACAL'\n");
    // A block whose registers all read shows no error and no failed group.
    const std::string b = monitor("register_display GPIO_B");
    EXPECT_EQ(b.find("error"), std::string::npos) << b;
    EXPECT_EQ(b.find("[-"), std::string::npos) << b;
}

TEST_F(DisplayThreadsTest, VAttachExpeditesTheSelectedThreadsSavedRegisters)
{
    const ElfSymbols symbols(image("rtos_freertos.elf"));
    // Attach mode: the fixture runs on in its wait loop with the kernel's lists set up.
    start_stub("rtos_freertos.bin", {"--attach"});
    look_up_symbols(symbols);
    ASSERT_EQ(request("Hg2"), "OK") << "select Worker";
    const std::string reply = request("vAttach;1");
    // Worker's saved basic frame: SP above its 17 stacked words, PC worker_task, xPSR 0x01000000.
    const std::uint32_t top = word_at(symbols.address("tcb_worker"));
    const std::uint32_t worker = symbols.address("worker_task") & ~1u;
    ASSERT_EQ(reply.substr(0, 3), "T05") << reply << log();
    const std::size_t pc_at = reply.find(";0f:");
    ASSERT_NE(pc_at, std::string::npos) << reply;
    std::uint32_t pc = 0;
    const std::string pc_hex = reply.substr(pc_at + 4, 8);
    for (int i = 3; i >= 0; --i)
        pc = pc << 8 |
             static_cast<std::uint32_t>(std::stoul(pc_hex.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16));
    EXPECT_EQ(pc & ~1u, worker) << reply;
    EXPECT_NE(reply.find(";0d:" + le_hex(top + 68) + ";"), std::string::npos) << reply;
    EXPECT_NE(reply.find(";19:" + le_hex(0x01000000) + ";"), std::string::npos) << reply;
}

// A selected thread that is no task of the kernel has no saved registers:
// vAttach fails rather than send the core's, which belong to another task.
TEST_F(DisplayThreadsTest, VAttachFailsForASelectedThreadWithoutAControlBlock)
{
    const ElfSymbols symbols(image("rtos_freertos.elf"));
    start_stub("rtos_freertos.bin", {"--attach", "--debug", "3"});
    look_up_symbols(symbols);
    ASSERT_EQ(request("Hg63"), "OK") << "no task has this number";
    EXPECT_EQ(request("vAttach;1"), "E22") << log();
    ASSERT_EQ(request("Hg2"), "OK") << "Worker";
    // The failure is logged after its reply: the next reply has it written.
    EXPECT_NE(log().find("Ed:15: Target error from "), std::string::npos) << log();
    EXPECT_EQ(request("vAttach;1").substr(0, 3), "T05") << "a task that exists still answers";
}

TEST_F(DisplayThreadsTest, ThreadsAreReportedOnlyOnceTheImageStartedFromItsKnownEntryPoint)
{
    const ElfSymbols symbols(image("rtos_freertos.elf"));
    start_stub("rtos_freertos.bin");
    look_up_symbols(symbols);
    // Continued without a download: the entry point is unknown, one thread.
    run_to_breakpoint(symbols);
    EXPECT_EQ(request("qfThreadInfo"), "m1");
    EXPECT_EQ(request("qC"), "QC1");

    // The same image downloaded (flash already holds it): the entry point is
    // known, and once started the kernel's tasks are threads.
    std::ifstream in(image("rtos_freertos.bin"), std::ios::binary);
    const std::string bin((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bin.empty());
    EXPECT_EQ(request("vFlashErase:0," + word_hex(static_cast<std::uint32_t>((bin.size() + 0xFFF) & ~0xFFFu))), "OK");
    EXPECT_EQ(request("vFlashWrite:0:" + escaped(bin)), "OK");
    ASSERT_EQ(request("vFlashDone"), "OK") << log();
    // Start-up clears the flag the fixture waits for: run into the wait loop first.
    send("c");
    ASSERT_TRUE(stub.write("\x03"));
    ASSERT_EQ(next_packet().substr(0, 2), "$T") << log();
    run_to_breakpoint(symbols);
    const std::string threads = request("qfThreadInfo");
    EXPECT_EQ(threads.substr(0, 3), "m1,") << threads;
    EXPECT_EQ(std::count(threads.begin(), threads.end(), ','), 4) << threads;
}

} // namespace
