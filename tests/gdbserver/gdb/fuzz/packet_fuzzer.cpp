// libFuzzer entry for the whole packet handling of the stub: every rule's
// arguments, handlers and replies, with the chip support object over the
// in-process simulated target behind them (flash drivers, peripherals and
// a running image included), so nothing reaches the host.
//
// Input: the first byte sets the session (bit 0 non-stop, 1 MI mode, 2 page
// cache, 3 full logging, 4 hot attach, 5-7 the image in flash: a counter,
// four RTOS demos, the GDB test program, a breakpoint, a lock-up); the rest
// is lines. A line starting
// with 0x03 goes out as it stands (interrupts, acks, junk); "monitor TEXT"
// becomes qRcmd with TEXT hex-encoded, "symbol VALUE:NAME" the qSymbol reply
// with NAME hex-encoded; any other line is a packet body. The
// packets are framed with their right checksums. A target GDB started is
// polled for its stop after each packet, and interrupted when it keeps
// running. Replies must be whole packets with right checksums.
#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/session/gdb/chip_flash_target.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/gdb/processor_target_access.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/flash/flash_torvane.h"
#include "gdbserver/target/processor/processor_execution.h"
#include "tests/gdbserver/processor/sim_emu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using quiver::test::SimEmu;

namespace {

constexpr unsigned kMaxPackets = 64;
constexpr unsigned kRunningPolls = 20;

std::vector<std::string> g_sends;
uint64_t g_nowMs = 0;

bool record(void *, const char *data, unsigned length)
{
    g_sends.emplace_back(data, length);
    return true;
}

// With FUZZ_SHOW_REPLIES set (for looking at one input) the exchange and
// the server's and chip's messages go to standard error.
bool showing()
{
    static const bool show = std::getenv("FUZZ_SHOW_REPLIES") != nullptr;
    return show;
}
void discard(FILE *, const char *text)
{
    if (showing())
        std::fputs(text, stderr);
}
void quiet(const char *text, int)
{
    if (showing())
        std::fprintf(stderr, "%s\n", text);
}

// The server with the sleeps between polls of a running target taken out.
class FuzzServer : public Gdb_sp_rem
{
public:
    using Gdb_sp_rem::Gdb_sp_rem;

protected:
    void MsgPollSleep(unsigned) override {}
};

// Every send is an ack, or a packet or notification with its right checksum.
void checkSends()
{
    for (const std::string &s : g_sends) {
        if (showing())
            std::fprintf(stderr, "<- %s\n", s.c_str());
        if (s == "+" || s == "-")
            continue;
        const size_t start = s[0] == '+' ? 1 : 0;
        const bool framed = s.size() >= start + 4 && (s[start] == '$' || s[start] == '%') && s[s.size() - 3] == '#';
        unsigned sum = 0;
        for (size_t i = start + 1; framed && i < s.size() - 3; ++i)
            sum += static_cast<unsigned char>(s[i]);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", sum & 0xFF);
        if (!framed || s.compare(s.size() - 2, 2, digits) != 0) {
            std::fprintf(stderr, "malformed reply: %s\n", s.c_str());
            std::abort();
        }
    }
    g_sends.clear();
}

// The images the board can start with, read once.
const std::vector<unsigned char> &firmware(unsigned index)
{
    static const char *const kNames[] = {"counter",  "rtos_freertos", "rtos_threadx", "rtos_zephyr",
                                         "rtos_kvr", "gdbtest",       "breakpoint",   "lockup"};
    static std::vector<unsigned char> images[8];
    static bool read[8] = {};
    index %= 8;
    if (!read[index]) {
        std::ifstream in(std::string(TARGETSIM_FIRMWARE_DIR "/") + kNames[index] + ".bin", std::ios::binary);
        images[index].assign(std::istreambuf_iterator<char>(in), {});
        read[index] = true;
    }
    return images[index];
}

bool registerRegion(void *user, const char *name, uint32_t start, uint32_t size, const char *driver)
{
    auto *chip = static_cast<Chip_supp *>(user);
    Flash_program *flash = nullptr;
    const char *file = driver && driver[0] ? driver : chip->flash_driver;
    if (!chip->ChipCreateFlashDriver(&flash, name, file, start, size, 0, 4096, 0, 0))
        return true;
    // The driver's polls move a fake clock by a millisecond instead of
    // sleeping: the simulated core runs a short slice per poll.
    if (auto *driver = dynamic_cast<Flash_torvane *>(flash)) {
        driver->clock = [](void *) { return g_nowMs; };
        driver->sleep = [](void *, uint32_t) { ++g_nowMs; };
    }
    if (!chip->flash_areas_registry().PMC_Register(flash, name, start, size, driver))
        delete flash;
    return true;
}

// One simulated board with the chip set up as a session sets it up.
struct Board {
    // Short slices keep each poll of a running core cheap.
    TargetSim::Target target{TargetSim::TargetConfig{.sliceInstructions = 200}};
    Gdb_remote remote;
    DirPath_Impl partDirs{'/', ':', 4};
    DirPath_Impl flashDirs{'/', ':', 4};
    std::unique_ptr<Chip_supp> chip;

    Board(bool attach, unsigned image)
    {
        target.loadImage(0, firmware(image));
        target.reset(true);
        partDirs.Add(CHIPDATA_DIR);
        flashDirs.Add(FLASH_DRIVER_DIR);
        remote.part_directories = &partDirs;
        remote.flash_directories = &flashDirs;
        remote.vendor = "Torvane";
        remote.package = "SIMM7";
        remote.attach = attach;
        auto *emu = new SimEmu(target);
        if (emu->EmuConnect(0, false, nullptr, nullptr, 0, nullptr, nullptr)) {
            delete emu;
            return;
        }
        emu->attach = attach;
        chip = std::make_unique<Chip_supp>(emu, &remote);
        chip->sleep = [](unsigned) {};
        chip->SetSleep([](unsigned) {});
        chip->ChipRegisterMessageCB(quiet);
        bool halted = false, wasInReset = false;
        if (!chip->ChipInitialize() || chip->PrcConnect(false, !attach, &halted, &wasInReset, -1, 0)) {
            chip.reset();
            return;
        }
        XML_InfoListParse parse(chip->vendor, chip->chip_name(), nullptr);
        if (chip->ChipSetupTarget(&parse, false) || chip->ChipEnumMemoryRegions(&parse, registerRegion, chip.get()) ||
            chip->ChipTargetInit(&parse))
            chip.reset();
    }
};

std::string hex(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

void sendPacket(FuzzServer &server, std::vector<char> &buffer, const char *body, size_t length, bool raw)
{
    std::string framed;
    const std::string_view line(body, length);
    if (!raw && line.starts_with("monitor ")) {
        const std::string command = "qRcmd," + hex(line.substr(8));
        sendPacket(server, buffer, command.data(), command.size(), false);
        return;
    }
    if (const size_t colon = line.find(':'); !raw && line.starts_with("symbol ") && colon != line.npos) {
        const std::string symbol = "qSymbol:" + std::string(line.substr(7, colon - 7)) + ":" +
                                   hex(line.substr(colon + 1));
        sendPacket(server, buffer, symbol.data(), symbol.size(), false);
        return;
    }
    if (raw) {
        framed.assign(body, length);
    } else {
        unsigned sum = 0;
        for (size_t i = 0; i < length; ++i)
            sum += static_cast<unsigned char>(body[i]);
        char tail[4];
        std::snprintf(tail, sizeof tail, "#%02x", sum & 0xFF);
        framed = "$" + std::string(body, length) + tail;
    }
    if (framed.size() > Gdb_sp_rem::MAX_RBUFF)
        return;
    std::memcpy(buffer.data(), framed.data(), framed.size());
    auto n = static_cast<unsigned>(framed.size());
    (void)server.MsgProcessCmd(buffer.data(), &n);
}

// Polls a target GDB started until its stop is reported; interrupts it when
// it keeps running.
void settle(FuzzServer &server, std::vector<char> &buffer)
{
    for (int round = 0; round < 2 && server.execution.stopOwed && !server.commsDown; ++round) {
        for (unsigned i = 0; i < kRunningPolls && server.execution.stopOwed && !server.commsDown; ++i)
            (void)server.MsgCheckStillRunning(nullptr);
        if (server.execution.stopOwed && !server.commsDown)
            sendPacket(server, buffer, "\x03", 1, true);
    }
    for (unsigned i = 0; i < Gdb_sp_rem::kStopRequestPolls + 1 && server.execution.stopOwed && !server.commsDown; ++i)
        (void)server.MsgCheckStillRunning(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    Board board((options & 0x10) != 0, options >> 5);
    if (!board.chip) {
        std::fprintf(stderr, "the simulated board did not come up\n");
        std::abort();
    }
    ProcessorTargetAccess access(*board.chip);
    ChipFlashTarget flash(*board.chip);
    FuzzServer server(GdbServerLinks{record, nullptr, discard});
    server.MsgRegisterChipSupp(&access);
    server.MsgRegisterFlashTarget(&flash);
    server.nonStop.mode = options & 0x01;
    server.miMode = options & 0x02;
    server.pageCacheEnabled = options & 0x04;
    server.MsgSetDebugLevel(options & 0x08 ? 4 : 0);
    std::vector<char> buffer(Gdb_sp_rem::MAX_RBUFF + 1);
    g_sends.clear();

    const char *at = reinterpret_cast<const char *>(data) + 1;
    const char *const end = reinterpret_cast<const char *>(data) + size;
    for (unsigned packets = 0; at < end && packets < kMaxPackets && !server.commsDown; ++packets) {
        const char *line = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        const char *const lineEnd = line ? line : end;
        const size_t length = static_cast<size_t>(lineEnd - at);
        if (length > 0) {
            const bool raw = at[0] == '\x03';
            if (showing())
                std::fprintf(stderr, "-> %.*s\n", static_cast<int>(length), at);
            sendPacket(server, buffer, at, length, raw);
            settle(server, buffer);
            checkSends();
        }
        at = lineEnd + (line ? 1 : 0);
    }
    return 0;
}
