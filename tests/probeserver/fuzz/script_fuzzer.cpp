// libFuzzer entry for the script language as the telnet and console sessions
// run it, with the probe commands over a probe API that knows one stand-in
// probe (a fake HID device and a fake wire driver), so no hardware is reached.
//
// The first byte chooses the mode: bit 0 clear - the rest is lines typed one
// by one (bit 1: on the console, else on telnet); bit 0 set - the rest is a
// program file, LOADed, RUN, then SAVEd and LOADed again, and the
// listing must survive the round trip. Programs run under a budget of lines,
// WAIT only moves a fake clock.
//
// Files are only made in a private folder the fuzzer works in: a '/' after a
// '"' on its line (where a file name could be) becomes '_'.
#include "probeserver/api/probe_api.h"
#include "probeserver/script/interpreter.h"
#include "probeserver/script/probe_commands.h"
#include "probeserver/script/session_entry.h"
#include "tests/probeserver/fake_probe_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace quiver;

namespace {

constexpr long kLineBudget = 4000;
constexpr std::size_t kMaxLines = 64;
constexpr long kTransferBudget = 2000;

// A host whose clock only moves in WAIT and whose programs stop after a
// budget of lines.
class BudgetHost : public script::ScriptHost
{
public:
    bool wait(std::uint32_t ms) override
    {
        now_us += static_cast<std::uint64_t>(ms) * 1000;
        return true;
    }
    std::uint64_t counter() override { return now_us += 7; }
    std::uint64_t counter_frequency() override { return 1'000'000; }
    bool keep_running() override { return ++lines < kLineBudget; }

    long lines = 0;
    std::uint64_t now_us = 1'000'000;
};

// The stand-in wire driver with a budget of transfers per input: a long
// MEMDUMP is a legitimate request, but it must not take the fuzzer's time.
class BudgetDriver : public test::FakeProbeDriver
{
public:
    Status readDpAp(ProbeRecord &r, std::uint32_t tap, std::uint8_t request, std::uint32_t &value) override
    {
        return spend() ? FakeProbeDriver::readDpAp(r, tap, request, value) : spent();
    }
    Status writeDpAp(ProbeRecord &r, std::uint32_t tap, std::uint8_t request, std::uint32_t value) override
    {
        return spend() ? FakeProbeDriver::writeDpAp(r, tap, request, value) : spent();
    }
    Status repeatRead(ProbeRecord &r, std::uint32_t tap, std::uint8_t request, std::span<std::uint32_t> values) override
    {
        return spend() ? FakeProbeDriver::repeatRead(r, tap, request, values) : spent();
    }
    Status repeatWrite(ProbeRecord &r, std::uint32_t tap, std::uint8_t request,
                       std::span<const std::uint32_t> values) override
    {
        return spend() ? FakeProbeDriver::repeatWrite(r, tap, request, values) : spent();
    }
    Status startTransfers(ProbeRecord &r, std::uint32_t core, drivers::TransferSource &source,
                          std::span<std::uint32_t> reads, std::uint32_t &wordsRead) override
    {
        return spend() ? FakeProbeDriver::startTransfers(r, core, source, reads, wordsRead) : spent();
    }

    long budget = 0;

private:
    static Status spent() { return probe::status::kUnsupported; }
    bool spend() { return --budget >= 0; }
};

// A HID device that takes every report and never answers.
class SilentDevice final : public transports::HidDevice
{
public:
    int write(std::span<const std::uint8_t> report) override { return static_cast<int>(report.size()); }
    int readReport(std::span<std::uint8_t>, int) override { return 0; }
    std::optional<std::u16string> indexedString(int) override { return std::nullopt; }
    std::size_t inputReportLength() const override { return 65; }
    std::size_t outputReportLength() const override { return 65; }
};

class OneProbeBackend final : public transports::HidBackend
{
public:
    bool initialise() override { return true; }
    std::vector<transports::HidDeviceEntry> enumerate(std::uint16_t, std::uint16_t) override
    {
        transports::HidDeviceEntry entry;
        entry.path = "fuzz-hid:F1";
        entry.vendorId = 0x1209;
        entry.productId = 0xDA42;
        entry.serialNumber = u"F1";
        entry.product = u"Fuzz CMSIS-DAP";
        entry.usagePage = 0xFF00;
        return {entry};
    }
    std::unique_ptr<transports::HidDevice> open(const std::string &) override
    {
        return std::make_unique<SilentDevice>();
    }
};

// The probe layer, made once in the private folder.
struct ProbeLayer {
    OneProbeBackend backend;
    BudgetDriver driver;
    probes::ProbeManager manager{backend, probes::ProbeDrivers{&driver, nullptr, nullptr}};
    probes::ProbeApi api{manager, probes::ProbeApiSettings{}};
    script::ScriptProbeCommands commands{api};

    ProbeLayer()
    {
        std::ofstream("probetable.csv") << "0x1209, 0xDA42, 64, 1, 1, 1, 0, 1, \"CMSIS-DAP\", 0xFF00, -1, 0xFFFF\n";
        std::string errors;
        manager.loadTable("probetable.csv", errors);
    }
};

bool enterPrivateFolder()
{
    char folder[] = "/tmp/quiver_script_fuzz_XXXXXX";
    return ::mkdtemp(folder) != nullptr && ::chdir(folder) == 0;
}

// Keeps file names inside the private folder.
std::string confined(std::string_view text)
{
    std::string out(text);
    bool quoted = false;
    for (char &c : out) {
        if (c == '\n')
            quoted = false;
        else if (c == '"')
            quoted = true;
        else if (c == '/' && quoted)
            c = '_';
    }
    return out;
}

// Control bytes shown as \xNN, so that a difference can be seen.
std::string visible(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// The listing with blanks at line ends dropped: a file line's trailing CR
// is its terminator, so a stored line's trailing blank need not come back.
std::string listing(script::ScriptInterpreter &interpreter, std::string &out)
{
    out.clear();
    interpreter.execute_line("LIST\n");
    std::string trimmed;
    for (char c : out) {
        if (c == '\n')
            while (!trimmed.empty() && trimmed.back() != '\0' && std::strchr(" \t\r\v\f", trimmed.back()))
                trimmed.pop_back();
        trimmed += c;
    }
    return trimmed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const bool inside = enterPrivateFolder();
    if (!inside)
        std::abort();
    static ProbeLayer probes;
    // Probes stay closed between inputs.
    for (std::uint32_t index = 1; index <= 8; ++index)
        (void)probes.manager.close(index);
    probes.driver.budget = kTransferBudget;

    BudgetHost host;
    script::VariableBlock variables{};
    script::ScriptInterpreter interpreter(host, &probes.commands);
    std::string out;
    interpreter.bind_variables(&variables);
    static const bool show = std::getenv("FUZZ_SHOW_OUTPUT") != nullptr; // for looking at one input
    interpreter.set_standard_output([&out](std::string_view text) {
        if (show)
            std::fprintf(stderr, "%.*s", static_cast<int>(text.size()), text.data());
        if (out.size() < 1'000'000)
            out.append(text);
    });
    interpreter.use_standard_output();

    const std::string text = confined(std::string_view(reinterpret_cast<const char *>(data) + 1, size - 1));
    if ((data[0] & 1) == 0) {
        std::size_t at = 0;
        for (std::size_t lines = 0; at <= text.size() && lines < kMaxLines; ++lines) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at) + "\n";
            host.lines = 0;
            if (data[0] & 2) {
                if (script::run_console_line(interpreter, line) != 0)
                    break;
            } else {
                if (script::telnet_session_word(line) != script::SessionWord::None)
                    break;
                (void)script::run_telnet_line(interpreter, line, [](std::string_view text) {
                    if (show)
                        std::fprintf(stderr, "%.*s", static_cast<int>(text.size()), text.data());
                    return true;
                });
            }
            at = end + 1;
        }
        return 0;
    }

    std::ofstream("program.txt", std::ios::binary) << text;
    interpreter.execute_line("LOAD \"program.txt\"\n");
    host.lines = 0;
    interpreter.execute_line("RUN\n");
    // RUN may have changed the program (a line that types NEW, say): the
    // round trip starts from what is there now.
    const std::string before = listing(interpreter, out);
    interpreter.execute_line("SAVE \"saved.txt\"\n");
    interpreter.execute_line("NEW\n");
    interpreter.execute_line("LOAD \"saved.txt\"\n");
    const std::string after = listing(interpreter, out);
    if (before != after) {
        std::fprintf(stderr, "program changed by SAVE and LOAD\n--- before\n%s--- after\n%s", visible(before).c_str(),
                     visible(after).c_str());
        std::abort();
    }
    return 0;
}
