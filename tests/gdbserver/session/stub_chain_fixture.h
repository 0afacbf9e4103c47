// The real vyr_emu_cm_quiver on the simulated target: the targetsim daemon,
// quiverserv started by the client library, the chip data of the simulator
// and our flash drivers.
#pragma once

#include "tests/gdbserver/main/run_stub.h"
#include "tests/gdbserver/processor/chain_fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

class StubChainTest : public quiver::test::ChainTest
{
protected:
    void SetUp() override { start_chain(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin"); }

    std::vector<std::string> chip_options() const
    {
        return {"--vendor",       "Torvane", "-x",    CHIPDATA_DIR,    "--flash-dir",
                FLASH_DRIVER_DIR, "-p",      "SIMM7", "--quiver-port", std::to_string(port)};
    }

    stubtest::RunResult stub(const std::vector<std::string> &operation)
    {
        std::vector<std::string> args = chip_options();
        args.insert(args.end(), operation.begin(), operation.end());
        stubtest::RunOptions options;
        options.environment = environment;
        options.address_space_limit = address_space_limit;
        options.environment.emplace_back("LD_LIBRARY_PATH", CLIENT_LIBRARY_DIR);
        // Short polls keep the driver runs quick.
        options.environment.emplace_back("VYR_DEBUG_FLASHPOLL_MS", "1");
        // A loaded host slows the simulated core past the drivers' own time limits.
        options.environment.emplace_back("VYR_DEBUG_PROGRAM_MS", program_ms);
        options.environment.emplace_back("VYR_DEBUG_ERASE_MS", "10000");
        if (trace.empty())
            options.unset_environment.emplace_back("VYR_DEBUG_TRACE");
        else
            options.environment.emplace_back("VYR_DEBUG_TRACE", trace);
        return stubtest::run_stub(args, options);
    }

    std::string program_ms = "10000";
    std::string trace;                     // VYR_DEBUG_TRACE for the stub; unset when empty
    std::uint64_t address_space_limit = 0; // the stub's address space in bytes; 0: no limit

    std::string path(const std::string &name) const { return (folder.path() / name).string(); }

    // Flash bytes read from the simulated target, past the probe.
    std::string flash(std::uint32_t address, std::uint32_t length)
    {
        std::string bytes;
        for (std::uint32_t at = address; at < address + length;) {
            const std::uint32_t words = std::min<std::uint32_t>(1024, (address + length - at) / 4);
            char line[64];
            std::snprintf(line, sizeof line, "peek %s %x %x", kSerial, at, words);
            std::istringstream in(control(line));
            std::string word;
            in >> word;
            EXPECT_EQ(word, "ok") << line;
            if (word != "ok")
                return bytes;
            while (in >> word) {
                const auto value = static_cast<std::uint32_t>(std::stoul(word, nullptr, 16));
                for (int i = 0; i < 4; ++i)
                    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
            }
            at += words * 4;
        }
        return bytes;
    }
};

inline std::size_t count_of(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}
