// chiprun through the real chain: libquiverclient, quiverserv, the targetsim
// daemon's CMSIS-DAP probe and its simulated target.
#pragma once

#include "tests/gdbserver/main/run_stub.h"
#include "tests/gdbserver/processor/chain_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Runs chiprun as a command against a simulated target and gives the derived tests its output,
// exit code and the flash controller's command counts. SetUp starts the chain with the counter
// program in flash; derived fixtures replace it to start from other contents. chiprun then builds
// the command line, and the target keeps its flash between runs of one test, so later runs see
// what earlier ones wrote. The free functions make, store and compare test data.
class ChiprunTest : public quiver::test::ChainTest
{
protected:
    void SetUp() override { start_chain(std::string(TARGETSIM_FIRMWARE_DIR) + "/counter.bin"); }

    // Options in leading must stand before "--", since what follows it is the command. A null chip
    // leaves out -p, and settings are added after the default environment.
    stubtest::RunResult chiprun(const std::vector<std::string> &command, const char *chip = "SIMM7",
                                const std::vector<std::string> &leading = {},
                                const std::vector<std::pair<std::string, std::string>> &settings = {})
    {
        std::vector<std::string> args = leading;
        const std::vector<std::string> common = {"--vendor",      "Torvane",           "-x",
                                                 CHIPDATA_DIR,    "--flash-dir",       FLASH_DRIVER_DIR,
                                                 "--quiver-port", std::to_string(port)};
        args.insert(args.end(), common.begin(), common.end());
        if (chip != nullptr) {
            args.push_back("-p");
            args.push_back(chip);
        }
        args.push_back("--");
        args.insert(args.end(), command.begin(), command.end());
        stubtest::RunOptions options;
        options.environment = environment;
        // Short polls keep the driver runs of these tests quick.
        options.environment.emplace_back("VYR_DEBUG_FLASHPOLL_MS", "1");
        // A loaded host slows the simulated core past the drivers' own time limits.
        options.environment.emplace_back("VYR_DEBUG_PROGRAM_MS", "10000");
        options.environment.emplace_back("VYR_DEBUG_ERASE_MS", "10000");
        options.environment.insert(options.environment.end(), settings.begin(), settings.end());
        return stubtest::run_stub(args, options);
    }

    // The flash area served by the named driver build instead of the part's.
    static std::vector<std::string> with_driver(const std::string &driver)
    {
        // Clearing first removes the part's area, so the new one can cover the same 0x0 to
        // 0x3FFFF. The fields are name, start, size and driver file.
        return {"--region-clear", "--region", "MFlash256,0x0,0x40000," + driver};
    }

    // The controller's reply lists the numbers in this order. A page is 256 bytes, so a rewritten
    // 4 KB sector counts as 16.
    struct FlashCommands {
        unsigned erases = 0, words = 0, pages = 0, mass = 0;
    };
    // What the simulated flash controller ran since the last clear.
    FlashCommands flash_commands()
    {
        std::istringstream in(control(std::string("flash-commands ") + kSerial));
        std::string ok;
        FlashCommands c;
        in >> ok >> c.erases >> c.words >> c.pages >> c.mass;
        EXPECT_EQ(ok, "ok");
        return c;
    }
    // Call this right before the run to be measured, or the counts include the programming that
    // prepared it.
    void clear_flash_commands() { EXPECT_EQ(control(std::string("clear-flash-commands ") + kSerial), "ok"); }

    std::string path(const std::string &name) const { return (folder.path() / name).string(); }
};

// A file that cannot be opened gives the same empty result as an empty file.
inline std::vector<unsigned char> read_bytes(const std::string &path)
{
    std::vector<unsigned char> bytes;
    if (std::FILE *in = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(in)) != EOF)
            bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(in);
    }
    return bytes;
}

inline bool write_bytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose stands first so that it runs even after a short write. It also flushes buffered data,
    // so its failure means the file is incomplete.
    return std::fclose(out) == 0 && ok;
}

// Bytes whose every 256-byte page differs from its neighbours.
inline std::vector<unsigned char> pattern(std::size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    std::uint32_t x = seed;
    for (auto &b : bytes) {
        x = x * 1103515245u + 12345u;
        // The byte is taken from bits 16 to 23, as the low bits of such a generator repeat
        // quickly. Seed 1 gives x = 0x41C67EA6 and a first byte of 0xC6.
        b = static_cast<unsigned char>(x >> 16);
    }
    return bytes;
}

inline std::size_t count_of(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    // Matches do not overlap: "aa" is counted twice in "aaaa". The searched text must not be
    // empty, or the position would not advance.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}
