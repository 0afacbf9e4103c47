// gdb-multiarch on pipes, one console command at a time: each command is
// followed by an echo of a marker, and its output is what GDB printed before
// the marker. Between commands a test can look at the simulated target.
#pragma once

#include "tests/gdbserver/processor/chain_fixture.h"
#include "tests/gdbserver/processor/child_pipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quiver::test {

class GdbConsoleTest : public ChainTest
{
protected:
    static constexpr int kWait = 60000;

    static std::string image(const std::string &name) { return std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name; }

    static bool have_gdb() { return std::system("command -v gdb-multiarch >/dev/null 2>&1") == 0; }

    // The daemon with `firmware` in flash, and the stub with its client
    // library in a folder of their own.
    void start_target(const std::string &firmware, const std::vector<std::string> &daemon_options = {})
    {
        ::unsetenv("VYR_DEBUG_TRACE");
        start_chain(image(firmware), daemon_options);
        const std::filesystem::path bin = folder.path() / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
        std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
        stub_path = (bin / "vyr_emu_cm_quiver").string();
    }

    // The stub's arguments for this chain, before any of the test's own.
    std::vector<std::string> stub_arguments() const
    {
        return {"--quiver-port", std::to_string(port), "-x", CHIPDATA_DIR, "--flash-dir", FLASH_DRIVER_DIR};
    }

    // "target extended-remote | <stub> ..." with `extra` after the chain's
    // arguments. The stub's standard error goes to its log: GDB passes it on
    // only while it reads from the pipe.
    std::string pipe_target(const std::string &extra = {}) const
    {
        std::string line = "target extended-remote | " + stub_path;
        for (const std::string &a : stub_arguments())
            line += " " + a;
        if (!extra.empty())
            line += " " + extra;
        return line + " 2>>" + stub_log_path();
    }

    std::string stub_log_path() const { return (folder.path() / "stub.log").string(); }
    std::string stub_log() const
    {
        std::ifstream in(stub_log_path());
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Waits up to 30 s for `text` in the stub's log.
    bool wait_for_stub_log(const std::string &text, std::size_t count = 1) const
    {
        for (int i = 0; i < 600; ++i) {
            const std::string log = stub_log();
            std::size_t n = 0;
            for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++n;
            if (n >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void start_gdb(const std::string &elf)
    {
        gdb_err = (folder.path() / "gdb.err").string();
        ASSERT_TRUE(gdb.start({"gdb-multiarch", "-nx", "-q"}, gdb_err));
        // The stub connects to the target before it answers GDB's first
        // packet: under load that takes longer than GDB's default 2 s.
        for (const char *setting : {"set pagination off", "set confirm off", "set width 0", "set remotetimeout 60"})
            (void)run(setting);
        (void)run("file " + elf);
    }

    // One command line; what GDB wrote to its standard output for it.
    std::string run(const std::string &line)
    {
        const std::string marker = "@@done" + std::to_string(++commands_) + "@@";
        EXPECT_TRUE(gdb.write(line + "\necho " + marker + "\\n\n"));
        const std::size_t from = read_from_;
        std::string result;
        const bool done = gdb.read_until(
            [&](const std::string &out) {
                const std::size_t at = out.find(marker, from);
                if (at == std::string::npos)
                    return false;
                result = out.substr(from, at - from);
                read_from_ = at + marker.size();
                return true;
            },
            kWait);
        EXPECT_TRUE(done) << "no end of: " << line << "\n" << gdb.output() << "\n" << errors();
        // Without a terminal GDB still writes its prompt.
        for (std::size_t at = result.find("(gdb) "); at != std::string::npos; at = result.find("(gdb) "))
            result.erase(at, 6);
        return result;
    }

    // What GDB and the stub under it wrote to standard error so far.
    std::string errors() const
    {
        std::ifstream in(gdb_err);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // The value GDB prints for `p/x <expression>`.
    std::uint32_t print_hex(const std::string &expression)
    {
        const std::string out = run("p/x " + expression);
        const std::size_t at = out.find("= 0x");
        EXPECT_NE(at, std::string::npos) << expression << ": " << out;
        return at == std::string::npos ? 0xDEADDEAD
                                       : static_cast<std::uint32_t>(std::stoul(out.substr(at + 4), nullptr, 16));
    }

    // Words of the simulated target's memory, read past the wire.
    std::vector<std::uint32_t> sim_words(std::uint32_t address, unsigned count = 1)
    {
        char line[64];
        std::snprintf(line, sizeof line, "peek %s %x %x", kSerial, address, count);
        std::istringstream in(control(line));
        std::string ok;
        in >> ok;
        EXPECT_EQ(ok, "ok") << line;
        std::vector<std::uint32_t> words;
        std::string word;
        while (in >> word)
            words.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
        return words;
    }

    // The simulated core: "halted" or "running", then R0-R15, xPSR, MSP, PSP
    // and the special registers.
    struct SimCore {
        std::string state;
        std::vector<std::uint32_t> registers;
    };
    SimCore sim_core()
    {
        std::istringstream in(control(std::string("core ") + kSerial));
        SimCore core;
        std::string ok, word;
        in >> ok >> core.state;
        while (in >> word)
            core.registers.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
        EXPECT_EQ(core.registers.size(), 20u);
        core.registers.resize(20);
        return core;
    }

    void TearDown() override
    {
        (void)gdb.write("quit\n");
        gdb.finish(20000);
        ChainTest::TearDown();
    }

    ChildPipe gdb;
    std::string gdb_err;
    std::string stub_path;

private:
    int commands_ = 0;
    std::size_t read_from_ = 0;
};

} // namespace quiver::test
