// vyr_emu_cm_quiver on a pipe with the test as its GDB: packets go out one
// at a time and replies are read with a time-out, with the simulated target
// behind quiverserv.
#pragma once

#include "tests/gdbserver/processor/chain_fixture.h"
#include "tests/gdbserver/processor/child_pipe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quiver::test {

// A word as GDB writes it in register and memory packets: little-endian hex.
inline std::string le_hex(std::uint32_t value)
{
    // Eight digits and the terminator. The low byte comes first, so 0x12345678 becomes "78563412".
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", value & 0xFF, value >> 8 & 0xFF, value >> 16 & 0xFF,
                  value >> 24);
    return text;
}

// Binary packet data with GDB's escapes.
inline std::string escaped(const std::string &bytes)
{
    std::string out;
    for (char c : bytes) {
        // These four bytes have a meaning in the protocol. Each is sent as '}' followed by the
        // byte with bit 5 flipped, so '#' (0x23) becomes '}' and 0x03.
        if (c == '#' || c == '$' || c == '}' || c == '*') {
            out += '}';
            out += static_cast<char>(c ^ 0x20);
        } else {
            out += c;
        }
    }
    return out;
}

inline std::string file_text(const std::string &path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline std::string image(const char *name)
{
    return std::string(TARGETSIM_FIRMWARE_DIR) + "/" + name;
}

inline std::string hex(const std::string &text)
{
    std::string out;
    // Taken as unsigned char, since a negative char would widen to "ffffff80" and no longer fit
    // two digits.
    for (unsigned char c : text) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

inline std::string word_hex(std::uint32_t value)
{
    // Most significant digit first and without leading zeros, as packet addresses are written;
    // this is the opposite byte order to le_hex.
    char text[9];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

class PacketChainTest : public ChainTest
{
protected:
    static constexpr int kWait = 60000;

    // The daemon with `firmware` in flash (and `daemon_options`), the stub
    // with `stub_options` after the chain's own; answers the first `?`.
    void start_stub(const char *firmware, const std::vector<std::string> &stub_options = {},
                    const std::vector<std::string> &daemon_options = {})
    {
        start_chain(image(firmware), daemon_options);
        const std::filesystem::path bin = folder.path() / "bin";
        std::filesystem::create_directories(bin);
        // copy_file throws when the destination exists, so the stub can be started once per test
        // folder.
        std::filesystem::copy_file(STUB_PROGRAM, bin / "vyr_emu_cm_quiver");
        std::filesystem::copy_file(CLIENT_LIBRARY, bin / "libquiverclient.so");
        stub_log = (folder.path() / "stub.log").string();
        std::vector<std::string> args = {(bin / "vyr_emu_cm_quiver").string(),
                                         "--quiver-port",
                                         std::to_string(port),
                                         "-x",
                                         CHIPDATA_DIR,
                                         "--flash-dir",
                                         FLASH_DRIVER_DIR};
        args.insert(args.end(), stub_options.begin(), stub_options.end());
        ASSERT_TRUE(stub.start(args, stub_log));
        // The stub connects to the target when GDB's first packet arrives.
        ASSERT_EQ(request("?").substr(0, 1), "S") << log();
    }

    void send(const std::string &body)
    {
        // The checksum is the byte sum modulo 256: "?" goes out as "$?#3f". The body must already
        // be escaped, because it is sent as it stands.
        unsigned sum = 0;
        for (unsigned char c : body)
            sum += c;
        char tail[4];
        std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
        ASSERT_TRUE(stub.write("$" + body + tail));
    }

    // The next packet from the stub: "$body" or "%body"; "" on time-out.
    // Replies are acknowledged.
    std::string next_packet(int timeout_ms = kWait)
    {
        std::string found;
        stub.read_until(
            [&](const std::string &out) {
                // Searches from the first byte not yet consumed and skips anything before a packet
                // start, such as '+' acknowledgements.
                for (std::size_t i = read_at; i < out.size(); ++i) {
                    if (out[i] != '$' && out[i] != '%')
                        continue;
                    // A packet counts once both checksum digits are there; until then the reader
                    // keeps waiting and read_at does not move.
                    const std::size_t hash = out.find('#', i);
                    if (hash == std::string::npos || hash + 3 > out.size())
                        return false;
                    found = out.substr(i, hash - i);
                    read_at = hash + 3;
                    return true;
                }
                return false;
            },
            timeout_ms);
        // Notifications, which start with '%', are not acknowledged in the protocol.
        if (!found.empty() && found[0] == '$')
            (void)stub.write("+");
        return found;
    }

    // One packet and the body of its reply.
    std::string request(const std::string &body)
    {
        // Takes whichever packet comes next as the reply and drops its first character, so a
        // time-out is told apart from an empty reply by the "<no reply>" text.
        send(body);
        const std::string reply = next_packet();
        return reply.empty() ? "<no reply>" : reply.substr(1);
    }

    std::uint32_t read_word(std::uint32_t address)
    {
        const std::string r = request("m" + word_hex(address) + ",4");
        // Anything but eight digits, such as an error reply, gives this marker instead of a value.
        if (r.size() != 8)
            return 0xDEADDEAD;
        std::uint32_t v = 0;
        // The last byte is the most significant, so "78563412" is gathered as 12, 34, 56, 78 into
        // 0x12345678.
        for (int i = 3; i >= 0; --i)
            v = v << 8 |
                static_cast<std::uint32_t>(std::stoul(r.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16));
        return v;
    }

    std::uint32_t pc()
    {
        // Register number f is 15, the program counter. A reply of the wrong length gives 0.
        const std::string r = request("pf");
        std::uint32_t v = 0;
        for (int i = 3; i >= 0 && r.size() == 8; --i)
            v = v << 8 |
                static_cast<std::uint32_t>(std::stoul(r.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16));
        return v;
    }

    std::string monitor(const std::string &command)
    {
        // Reads a single reply packet: "OK" is passed on as it is, anything else is decoded as hex
        // text.
        const std::string r = request("qRcmd," + hex(command));
        if (r == "OK")
            return r;
        std::string text;
        for (std::size_t i = 0; i + 1 < r.size(); i += 2)
            text += static_cast<char>(std::stoi(r.substr(i, 2), nullptr, 16));
        return text;
    }

    std::string log()
    {
        std::ifstream in(stub_log);
        return std::string((std::istreambuf_iterator<char>(in)), {}) + "\nfrom GDB side: " + stub.output();
    }

    void TearDown() override
    {
        // The stub is a client of the chain, so it is finished before the chain goes down.
        stub.finish(10000);
        ChainTest::TearDown();
    }

    ChildPipe stub;
    std::string stub_log;
    // Offset into everything the stub has written so far. It only moves forward, past the packets
    // handed out.
    std::size_t read_at = 0;
};

} // namespace quiver::test
