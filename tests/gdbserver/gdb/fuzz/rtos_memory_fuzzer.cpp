// libFuzzer entry for RTOS awareness over target memory that may be corrupt:
// thread lists with loops, wild pointers, huge counts and names without an
// end. The kernel's structures come from the input, GDB's side is fixed: the
// symbol dialogue, the thread list, and per thread its extra information,
// selection, registers and liveness.
//
// Input: byte 0 bit 0 - hot attach instead of a started target; then 40
// little-endian words, the symbol values in the order the stub asks for
// them; then the bytes of flash from 0 (0x800) and of RAM from 0x20000000
// (0x2000), zero where the input ends. Replies must be whole packets.
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "tests/gdbserver/gdb/fake_target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFlashSize = 0x800;
constexpr uint32_t kRamBase = 0x20000000;
constexpr uint32_t kRamSize = 0x2000;
constexpr unsigned kSymbols = 40;
constexpr unsigned kMaxThreads = 16;

std::vector<std::string> g_sends;

bool record(void *, const char *data, unsigned length)
{
    g_sends.emplace_back(data, length);
    return true;
}

void discard(FILE *, const char *text)
{
    static const bool show = std::getenv("FUZZ_SHOW_REPLIES") != nullptr; // for looking at one input
    if (show)
        std::fputs(text, stderr);
}

// Flash and RAM windows filled from the input; the core's registers fixed.
class MemoryTarget : public FakeTarget
{
public:
    std::vector<uint8_t> flash = std::vector<uint8_t>(kFlashSize);
    std::vector<uint8_t> ram = std::vector<uint8_t>(kRamSize);

    const char *readMemory(uint32_t address, unsigned items, unsigned itemSize, void *destination) override
    {
        uint8_t *at = window(address, uint64_t{items} * itemSize);
        if (at == nullptr)
            return "Ee(24). Data abort on memory access.";
        std::memcpy(destination, at, size_t{items} * itemSize);
        return nullptr;
    }
    const char *writeMemory(uint32_t address, unsigned items, unsigned itemSize, const void *source) override
    {
        uint8_t *at = window(address, uint64_t{items} * itemSize);
        if (at == nullptr)
            return "Ee(24). Data abort on memory access.";
        std::memcpy(at, source, size_t{items} * itemSize);
        return nullptr;
    }

private:
    uint8_t *window(uint32_t address, uint64_t length)
    {
        if (address < kFlashSize && address + length <= kFlashSize)
            return flash.data() + address;
        if (address >= kRamBase && address - kRamBase + length <= kRamSize)
            return ram.data() + (address - kRamBase);
        return nullptr;
    }
};

std::string hex(const std::string &text)
{
    std::string out;
    char digits[3];
    for (unsigned char c : text) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        out += digits;
    }
    return out;
}

std::string unhex(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// Sends one packet; gives the body of the last reply ("" when none). Every
// reply must be framed with its right checksum.
std::string ask(Gdb_sp_rem &server, const std::string &body)
{
    unsigned sum = 0;
    for (unsigned char c : body)
        sum += c;
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
    std::string bytes = "$" + body + tail;
    std::vector<char> buffer(bytes.begin(), bytes.end());
    buffer.push_back('\0');
    auto length = static_cast<unsigned>(bytes.size());
    g_sends.clear();
    (void)server.MsgProcessCmd(buffer.data(), &length);
    std::string last;
    for (const std::string &s : g_sends) {
        if (s == "+")
            continue;
        const size_t start = s[0] == '+' ? 1 : 0;
        unsigned check = 0;
        for (size_t i = start + 1; s.size() >= start + 4 && i < s.size() - 3; ++i)
            check += static_cast<unsigned char>(s[i]);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", check & 0xFF);
        if (s.size() < start + 4 || s[start] != '$' || s[s.size() - 3] != '#' ||
            s.compare(s.size() - 2, 2, digits) != 0) {
            std::fprintf(stderr, "malformed reply to %s: %s\n", body.c_str(), s.c_str());
            std::abort();
        }
        last = s.substr(start + 1, s.size() - start - 4);
    }
    return last;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    MemoryTarget target;
    target.attach = data[0] & 1;
    for (unsigned i = 0; i < target.registers.size(); ++i)
        target.registers[i] = 0x1000 + i;
    uint32_t symbols[kSymbols] = {};
    size_t at = 1;
    for (unsigned i = 0; i < kSymbols && at + 4 <= size; ++i, at += 4)
        std::memcpy(&symbols[i], data + at, 4);
    at = 1 + 4 * kSymbols;
    for (size_t i = 0; i < kFlashSize && at < size; ++i, ++at)
        target.flash[i] = data[at];
    for (size_t i = 0; i < kRamSize && at < size; ++i, ++at)
        target.ram[i] = data[at];

    Gdb_sp_rem server(GdbServerLinks{record, nullptr, discard});
    server.MsgRegisterChipSupp(&target);
    server.MsgSetDebugLevel(4);
    server.execution.hasRunSinceConnect = !target.attach;

    std::string answer = ask(server, "qSymbol::");
    for (unsigned asked = 0; answer.rfind("qSymbol:", 0) == 0 && asked < 64; ++asked) {
        char value[12] = "";
        if (asked < kSymbols && symbols[asked] != 0)
            std::snprintf(value, sizeof value, "%x", symbols[asked]);
        answer = ask(server, std::string("qSymbol:") + value + ":" + answer.substr(8));
    }

    std::vector<std::string> threads;
    for (std::string list = ask(server, "qfThreadInfo"); !list.empty() && list[0] == 'm' && threads.size() < 256;
         list = ask(server, "qsThreadInfo")) {
        for (size_t from = 1; from <= list.size() && threads.size() < 256;) {
            size_t comma = list.find(',', from);
            if (comma == std::string::npos)
                comma = list.size();
            threads.push_back(list.substr(from, comma - from));
            from = comma + 1;
        }
    }
    (void)ask(server, "qC");
    (void)ask(server, "?");
    threads.push_back("0");
    threads.push_back("7fffffff");
    for (size_t i = 0; i < threads.size() && i < kMaxThreads; ++i) {
        const std::string &id = threads[i];
        (void)unhex(ask(server, "qThreadExtraInfo," + id));
        (void)ask(server, "T" + id);
        (void)ask(server, "Hg" + id);
        (void)ask(server, "g");
        (void)ask(server, "pf");
        (void)ask(server, "p19");
        (void)ask(server, "P0=44332211");
        (void)ask(server, "qRcmd," + hex("register_display core"));
    }
    (void)ask(server, "qRcmd," + hex("info"));
    (void)ask(server, "Hg0");
    return 0;
}
