// Faults on the wire and in the probe's answers at the first, a middle and
// the last packet of memory operations of three runs, through the quiverserv
// program against the targetsim daemon (HID, four packets in flight). Whatever
// fails, no byte outside the ranges the requests name changes, every byte a
// request answered 0 wrote holds its value, no read returns another
// address's data, and the session's next request is served cleanly. A
// failed start-transfers leaves queued what it leaves with one packet in
// flight, on every probe.
#include "rpc_client.h"
#include "server_process.h"
#include "sim_daemon.h"
#include "test_ports.h"
#include "tests/targetsim/sim_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

using namespace quiver::test;

namespace {

enum Code : std::uint32_t {
    ClearErrors = 1,
    RepeatRead = 2,
    RepeatWrite = 3,
    QueueRead = 4,
    QueueWrite = 5,
    GetNumReads = 6,
    GetNumWrites = 7,
    CancelTransfers = 8,
    Start = 9,
    Read32 = 23,
    Connect = 26,
    ReadBlock = 39,
    WriteBlock = 40,
    InitApDp = 42,
    Lock = 43,
    Unlock = 44,
    SwdConnect = 47
};

constexpr std::uint32_t kRam = 0x20000000;
constexpr std::uint32_t kImageWords = 4096; // RAM's first 16 KB, where every operation stays
constexpr std::uint32_t kRunBytes = 0x400;
constexpr std::uint32_t kRunWords = kRunBytes / 4;
constexpr std::uint32_t kWriteRunsAt = kRam + 0x400; // runs 0x800 apart: a gap behind each
constexpr std::uint32_t kWriteBlockAt = kRam + 0x1800;
constexpr std::uint32_t kReadAt = kRam + 0x2800;
constexpr std::uint32_t kCheckAt = kRam + 0x3F00;
constexpr std::uint32_t kCswWordIncrement = 0x23000012;
constexpr std::uint8_t kWriteSelect = 0x08;
constexpr std::uint8_t kWriteCsw = 0x01;
constexpr std::uint8_t kWriteTar = 0x05;
constexpr std::uint8_t kReadDrw = 0x0F;
constexpr std::uint8_t kWriteDrw = 0x0D;
constexpr std::uint64_t kWaitPastRetries = 101; // the driver has the probe retry WAIT 100 times

// What the read region holds: a value no other address has.
std::uint32_t filled(std::uint32_t address)
{
    return 0xF1000000 | (address & 0xFFFFFF);
}

std::uint32_t wordAt(const std::vector<std::uint8_t> &bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::vector<std::uint8_t> bytesOf(const std::vector<std::uint32_t> &words)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
    return bytes;
}

enum class Operation { ReadBlockRequest, ReadRuns, WriteBlockRequest, WriteRuns };

const char *nameOf(Operation op)
{
    switch (op) {
    case Operation::ReadBlockRequest:
        return "read block (code 39)";
    case Operation::ReadRuns:
        return "three read runs (5, 9, 2)";
    case Operation::WriteBlockRequest:
        return "write block (code 40)";
    case Operation::WriteRuns:
        return "three write runs (5, 9, 3)";
    }
    return "";
}

// What an operation asked and what it was answered.
struct Outcome {
    std::vector<std::uint32_t> statuses;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> named; // byte ranges [first, end)
    std::map<std::uint32_t, std::uint32_t> written;             // by requests answered 0
    std::map<std::uint32_t, std::uint32_t> readOk;              // by requests answered 0
    std::map<std::uint32_t, std::uint32_t> readFailed;          // the payload of failed reads
    bool failed() const
    {
        for (std::uint32_t s : statuses)
            if (s != 0)
                return true;
        return false;
    }
};

// The DP/AP accesses of one operation, as the target logged them.
struct Access {
    bool ap = false;
    bool read = false;
    unsigned reg = 0;
};

// Where a fault hits: a wire fault on the nth transfer of a kind, or an
// answer fault on the nth command, counted inside the operation.
enum class Kind { Wait, Fault, LostAnswer, ShortAnswer, Unplug };

const char *nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Wait:
        return "WAIT past the retries";
    case Kind::Fault:
        return "FAULT";
    case Kind::LostAnswer:
        return "lost answer";
    case Kind::ShortAnswer:
        return "short answer";
    case Kind::Unplug:
        return "unplug";
    }
    return "";
}

// The probe a rig serves: targetsim's device and options, and its row of
// the server's probe table.
struct RigProbe {
    const char *name;
    const char *device;
    const char *tableRow;
    std::vector<std::string> options;
};

const RigProbe kHidFourInFlight{"HID, four packets in flight", "hid:SIM-A", kSimHidRow, {}};
const RigProbe kHidOneInFlight{"HID, one packet in flight", "hid:SIM-A", kSimHidRow, {"--packet-count", "1"}};
const RigProbe kQuiverProbe{"Quiver protocol", "quiver:SIM-A", kSimQuiverRow, {}};

// One daemon with its probe, one quiverserv and one RPC session: the cases
// of one rig run in turn, rigs run side by side.
class Rig
{
public:
    // On `port`, or a free one.
    void start(std::uint16_t port = 0, const RigProbe &probe = kHidFourInFlight)
    {
        client_.reset();
        server_.reset();
        daemon_ = std::make_unique<SimDaemon>();
        daemon_->startWith({probe.device}, probe.options);
        folder_ = std::make_unique<TempFolder>();
        folder_->write("Scripts/probetable.csv", probe.tableRow);
        if (port == 0)
            port = freeLoopbackPort();
        ServerLaunch launch = launchIn(*folder_, {"--no-telnet-defaults", "--port", std::to_string(port)});
        launch.environment = {"QUIVER_SIM_SOCKET=" + daemon_->socket()};
        server_ = std::make_unique<ServerProcess>(launch);
        std::optional<RpcClient> c = RpcClient::connect(port);
        ASSERT_TRUE(c) << server_->standardError();
        client_.emplace(std::move(*c));
        sim_.reset();

        ASSERT_EQ(call(Connect, {0, 1, 0, 0}).status, 0u);
        ASSERT_EQ(call(SwdConnect, {0, 0, 0, 0}).status, 0u);
        ASSERT_EQ(call(InitApDp, {0, 0, 0, 0}).status, 0u);
        // What reads meet: a value no other address has. Writes need no
        // fill: what they write differs from what is there.
        for (std::uint32_t address = kReadAt; address < kRam + 4 * kImageWords; address += 4) {
            char line[64];
            std::snprintf(line, sizeof line, "poke SIM-A %X %X", address, filled(address));
            ASSERT_EQ(control(line), "ok");
        }
        model_ = image();
        ASSERT_EQ(modelAt(kReadAt), filled(kReadAt));
        expectServedCleanly();
    }

    RpcReply call(std::uint32_t code, std::array<std::uint32_t, 4> params, std::vector<std::uint8_t> payload = {})
    {
        RpcRequest request{code, 1, params, std::move(payload)};
        const std::optional<RpcReply> reply = client_->call(request);
        EXPECT_TRUE(reply) << "no answer to code " << code;
        return reply.value_or(RpcReply{0xFFFFFFFF, {}, 0, {}});
    }

    std::string control(const std::string &line)
    {
        if (!sim_) {
            sim_.emplace();
            if (!sim_->connect(daemon_->socket())) {
                sim_.reset();
                return "no daemon";
            }
        }
        const std::optional<std::string> answer = sim_->control(line);
        if (!answer)
            sim_.reset();
        return answer.value_or("no answer");
    }

    // "counters": the wire-fault attempts and the commands so far.
    std::pair<std::uint64_t, std::uint64_t> counters()
    {
        std::istringstream in(control("counters SIM-A"));
        std::string ok;
        std::uint64_t attempts = 0;
        std::uint64_t commands = 0;
        in >> ok >> attempts >> commands;
        EXPECT_EQ(ok, "ok");
        return {attempts, commands};
    }

    std::vector<std::uint32_t> image()
    {
        std::vector<std::uint32_t> words;
        for (std::uint32_t at = 0; at < kImageWords; at += 1024) {
            char line[64];
            std::snprintf(line, sizeof line, "peek SIM-A %X 1024", kRam + 4 * at);
            std::istringstream in(control(line));
            std::string ok;
            in >> ok;
            EXPECT_EQ(ok, "ok");
            std::string hex;
            while (in >> hex)
                words.push_back(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
        }
        EXPECT_EQ(words.size(), kImageWords);
        words.resize(kImageWords);
        return words;
    }

    std::uint32_t modelAt(std::uint32_t address) const { return model_[(address - kRam) / 4]; }

    // The commands of the log since it was cleared, as bytes.
    std::vector<std::vector<std::uint8_t>> commandsSinceClear()
    {
        std::istringstream in(control("packets SIM-A 3000"));
        std::vector<std::vector<std::uint8_t>> out;
        for (std::string line; std::getline(in, line);) {
            if (line == "ok")
                continue;
            const std::string hex = line.substr(0, line.find(' '));
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            out.push_back(std::move(bytes));
        }
        return out;
    }

    std::vector<Access> accessesSinceClear()
    {
        std::istringstream in(control("accesses SIM-A 3000"));
        std::vector<Access> out;
        for (std::string line; std::getline(in, line);) {
            if (line.size() < 4 || line == "ok")
                continue;
            std::istringstream fields(line);
            std::string port, direction, reg;
            fields >> port >> direction >> reg;
            out.push_back(
                {port.rfind("AP", 0) == 0, direction == "R", static_cast<unsigned>(std::stoul(reg, nullptr, 16))});
        }
        return out;
    }

    // The next request of the session: a block read, answered 0 with the
    // words the target holds.
    void expectServedCleanly()
    {
        const RpcReply reply = call(ReadBlock, {0, kCheckAt, 64, 0});
        ASSERT_EQ(reply.status, 0u) << "the next request";
        ASSERT_EQ(reply.payload.size(), 64u);
        for (std::uint32_t i = 0; i < 16; ++i) {
            ASSERT_EQ(wordAt(reply.payload, 4 * i), modelAt(kCheckAt + 4 * i)) << "the next request, word " << i;
        }
    }

    Outcome run(Operation op, std::uint32_t seed)
    {
        Outcome out;
        auto value = [seed](std::uint32_t run, std::uint32_t word) { return seed << 16 | run << 10 | word; };
        switch (op) {
        case Operation::ReadBlockRequest: {
            const RpcReply reply = call(ReadBlock, {0, kReadAt, 3 * kRunBytes, 0});
            out.statuses.push_back(reply.status);
            auto &into = reply.status == 0 ? out.readOk : out.readFailed;
            for (std::size_t i = 0; i + 4 <= reply.payload.size(); i += 4)
                into[kReadAt + static_cast<std::uint32_t>(i)] = wordAt(reply.payload, i);
            if (reply.status == 0) {
                EXPECT_EQ(reply.payload.size(), 3 * kRunBytes);
            }
            break;
        }
        case Operation::WriteBlockRequest: {
            std::vector<std::uint32_t> words(3 * kRunWords);
            for (std::uint32_t i = 0; i < words.size(); ++i)
                words[i] = value(i / kRunWords, i % kRunWords);
            out.named.emplace_back(kWriteBlockAt, kWriteBlockAt + 3 * kRunBytes);
            const RpcReply reply = call(WriteBlock, {0, kWriteBlockAt, 3 * kRunBytes, 0}, bytesOf(words));
            out.statuses.push_back(reply.status);
            for (std::uint32_t i = 0; i < words.size() && reply.status == 0; ++i)
                out.written[kWriteBlockAt + 4 * i] = words[i];
            break;
        }
        case Operation::ReadRuns:
        case Operation::WriteRuns: {
            // As the stub sends a MEM-AP run: CSW and TAR queued and started,
            // then the repeat; a client stops at the first failure.
            const bool reading = op == Operation::ReadRuns;
            const std::uint32_t base = reading ? kReadAt : kWriteRunsAt;
            out.statuses.push_back(call(Lock, {}).status);
            for (std::uint32_t r = 0; r < 3 && !out.failed(); ++r) {
                const std::uint32_t at = base + 0x800 * r;
                if (!reading)
                    out.named.emplace_back(at, at + kRunBytes);
                out.statuses.push_back(call(QueueWrite, {0, kWriteCsw, kCswWordIncrement, 0}).status);
                out.statuses.push_back(call(QueueWrite, {0, kWriteTar, at, 0}).status);
                const std::uint32_t started = call(Start, {0, 0, 0, 0}).status;
                out.statuses.push_back(started);
                if (started != 0) {
                    (void)call(CancelTransfers, {});
                    break;
                }
                if (reading) {
                    const RpcReply reply = call(RepeatRead, {0, kRunWords, kReadDrw, 0});
                    out.statuses.push_back(reply.status);
                    auto &into = reply.status == 0 ? out.readOk : out.readFailed;
                    for (std::size_t i = 0; i + 4 <= reply.payload.size(); i += 4)
                        into[at + static_cast<std::uint32_t>(i)] = wordAt(reply.payload, i);
                } else {
                    std::vector<std::uint32_t> words(kRunWords);
                    for (std::uint32_t i = 0; i < kRunWords; ++i)
                        words[i] = value(r, i);
                    const std::uint32_t status = call(RepeatWrite, {0, kRunWords, kWriteDrw, 0}, bytesOf(words)).status;
                    out.statuses.push_back(status);
                    for (std::uint32_t i = 0; i < kRunWords && status == 0; ++i)
                        out.written[at + 4 * i] = words[i];
                }
            }
            (void)call(Unlock, {});
            break;
        }
        }
        return out;
    }

    // The checks after an operation: the target image against the model and
    // what the operation was answered. The model then takes the image.
    void expectSound(const Outcome &out)
    {
        const std::vector<std::uint32_t> now = image();
        for (std::uint32_t i = 0; i < kImageWords; ++i) {
            const std::uint32_t address = kRam + 4 * i;
            if (const auto w = out.written.find(address); w != out.written.end()) {
                ASSERT_EQ(now[i], w->second) << "a write answered 0 does not hold at 0x" << std::hex << address;
                continue;
            }
            bool named = false;
            for (const auto &[first, end] : out.named)
                named = named || (address >= first && address < end);
            if (!named) {
                ASSERT_EQ(now[i], model_[i]) << "changed outside the named ranges at 0x" << std::hex << address;
            }
        }
        for (const auto &[address, word] : out.readOk) {
            ASSERT_EQ(word, modelAt(address)) << "a read answered 0 at 0x" << std::hex << address;
        }
        for (const auto &[address, word] : out.readFailed) {
            ASSERT_TRUE(word == 0 || word == modelAt(address))
                << "a failed read returned another address's data at 0x" << std::hex << address;
        }
        model_ = now;
    }

    // The transfers and commands of a fault-free run of `op`, counted from
    // where the counters stand before it.
    struct Profile {
        std::vector<Access> accesses;
        std::uint64_t commands = 0;
    };
    Profile profile(Operation op)
    {
        Profile p;
        EXPECT_EQ(control("clear-log SIM-A"), "ok");
        const auto [attempts, commands] = counters();
        const Outcome out = run(op, 0xD0);
        EXPECT_FALSE(out.failed());
        expectSound(out);
        const auto [attemptsAfter, commandsAfter] = counters();
        p.accesses = accessesSinceClear();
        EXPECT_EQ(p.accesses.size(), attemptsAfter - attempts) << "one attempt a transfer";
        p.commands = commandsAfter - commands;
        expectServedCleanly();
        return p;
    }

    // One case: the fault set `at` transfers or commands into the operation.
    void runCase(Operation op, Kind kind, std::uint64_t at, std::uint32_t seed)
    {
        const auto [attempts, commands] = counters();
        std::string set;
        switch (kind) {
        case Kind::Wait:
            set = "wire-fault SIM-A wait " + std::to_string(attempts + at) + " " + std::to_string(kWaitPastRetries);
            break;
        case Kind::Fault:
            set = "wire-fault SIM-A fault " + std::to_string(attempts + at) + " 1";
            break;
        case Kind::LostAnswer:
            set = "answer-fault SIM-A no-answer " + std::to_string(commands + at);
            break;
        case Kind::ShortAnswer:
            set = "answer-fault SIM-A short-answer " + std::to_string(commands + at);
            break;
        case Kind::Unplug:
            set = "answer-fault SIM-A unplug " + std::to_string(commands + at);
            break;
        }
        ASSERT_EQ(control(set), "ok");
        const Outcome out = run(op, seed);
        if (kind == Kind::Unplug) {
            EXPECT_EQ(control("counters SIM-A"), "error: no device SIM-A") << "the fault was reached";
            EXPECT_TRUE(out.failed());
            expectSound(out);
            // The probe is gone: the next request answers so.
            const RpcReply next = call(Read32, {0, kCheckAt, 0, 0});
            EXPECT_NE(next.status, 0u);
            EXPECT_NE(next.status, 0xFFFFFFFFu);
            return;
        }
        const auto [attemptsAfter, commandsAfter] = counters();
        const bool onTheWire = kind == Kind::Wait || kind == Kind::Fault;
        ASSERT_GE(onTheWire ? attemptsAfter - attempts : commandsAfter - commands, at) << "the fault was reached";
        ASSERT_EQ(control("clear-faults SIM-A"), "ok");
        expectSound(out);
        expectServedCleanly();
    }

    // The first, a middle and the last of `positions` (1-based).
    static std::vector<std::uint64_t> firstMiddleLast(const std::vector<std::uint64_t> &positions)
    {
        if (positions.empty())
            return {};
        std::vector<std::uint64_t> out{positions.front()};
        if (positions.size() > 2)
            out.push_back(positions[positions.size() / 2]);
        if (positions.size() > 1)
            out.push_back(positions.back());
        return out;
    }

    // The wire positions of an operation: its SELECT, CSW and TAR writes and
    // its data transfers, the first, a middle and the last of each.
    static std::vector<std::pair<std::string, std::uint64_t>> wirePositions(const Profile &p)
    {
        struct Register {
            const char *name;
            bool ap;
            unsigned reg;
        };
        std::vector<std::pair<std::string, std::uint64_t>> out;
        for (const Register r : {Register{"SELECT", false, 0x8}, Register{"CSW", true, 0x0}, Register{"TAR", true, 0x4},
                                 Register{"DRW", true, 0xC}}) {
            std::vector<std::uint64_t> at;
            for (std::size_t i = 0; i < p.accesses.size(); ++i) {
                const Access &a = p.accesses[i];
                if (a.ap == r.ap && a.reg == r.reg && (a.read == false || r.reg == 0xC))
                    at.push_back(i + 1);
            }
            const std::vector<std::uint64_t> picked = firstMiddleLast(at);
            for (std::size_t k = 0; k < picked.size(); ++k)
                out.emplace_back(std::string(r.name) + (k == 0                   ? " (first)"
                                                        : k + 1 == picked.size() ? " (last)"
                                                                                 : " (middle)"),
                                 picked[k]);
        }
        return out;
    }

private:
    std::unique_ptr<SimDaemon> daemon_;
    std::unique_ptr<TempFolder> folder_;
    std::unique_ptr<ServerProcess> server_;
    std::optional<RpcClient> client_;
    std::optional<TargetSim::SimClient> sim_;
    std::vector<std::uint32_t> model_;
};

constexpr Operation kOperations[] = {Operation::ReadBlockRequest, Operation::ReadRuns, Operation::WriteBlockRequest,
                                     Operation::WriteRuns};

// Runs each job on its own thread and waits for them all.
void sideBySide(const std::vector<std::function<void()>> &jobs)
{
    std::vector<std::thread> threads;
    for (const auto &job : jobs)
        threads.emplace_back(job);
    for (std::thread &t : threads)
        t.join();
}

// The first, a middle and the last command of an operation.
std::vector<std::uint64_t> commandPositions(std::uint64_t commands)
{
    return Rig::firstMiddleLast({1, (commands + 1) / 2, commands});
}

// WAIT past the probe's retries and FAULT on SELECT, CSW, TAR and data
// transfers, and short answers, at the first, a middle and the last place
// of each operation, one server and session throughout.
TEST(WireFaultProcessTest, WireFaultsAndShortAnswersAnywhereInAQueue)
{
    Rig rig;
    rig.start();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::uint32_t seed = 1;
    for (const Operation op : kOperations) {
        SCOPED_TRACE(nameOf(op));
        const Rig::Profile p = rig.profile(op);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        for (const auto &[where, at] : Rig::wirePositions(p)) {
            for (const Kind kind : {Kind::Wait, Kind::Fault}) {
                SCOPED_TRACE(std::string(nameOf(kind)) + " on " + where);
                rig.runCase(op, kind, at, ++seed);
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
            }
        }
        for (const std::uint64_t at : commandPositions(p.commands)) {
            SCOPED_TRACE("short answer to command " + std::to_string(at) + " of " + std::to_string(p.commands));
            rig.runCase(op, Kind::ShortAnswer, at, ++seed);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
    }
}

// A lost answer (the host waits out its time limit for each) and the probe
// pulled out, at the first, a middle and the last command of each operation.
// Each operation and fault kind has its rig, side by side; a pulled-out
// probe takes its rig with it, so each unplug case starts a new one.
TEST(WireFaultProcessTest, LostAnswersAndUnplugsAnywhereInAQueue)
{
    const std::vector<std::uint16_t> ports = freeLoopbackPorts(2 * std::size(kOperations) * 3);
    std::vector<std::function<void()>> jobs;
    std::uint32_t seed = 0x40;
    for (const Kind kind : {Kind::LostAnswer, Kind::Unplug}) {
        for (const Operation op : kOperations) {
            const std::size_t firstPort = jobs.size() * 3;
            jobs.emplace_back([kind, op, &ports, firstPort, caseSeed = seed += 3] {
                Rig rig;
                for (int position = 0; position < 3; ++position) {
                    if (position == 0 || kind == Kind::Unplug)
                        rig.start(ports[firstPort + static_cast<std::size_t>(position)]);
                    if (::testing::Test::HasFatalFailure())
                        return;
                    const Rig::Profile p = rig.profile(op);
                    const std::vector<std::uint64_t> at = commandPositions(p.commands);
                    if (static_cast<std::size_t>(position) >= at.size())
                        return;
                    SCOPED_TRACE(std::string(nameOf(op)) + ", " + nameOf(kind) + " at command " +
                                 std::to_string(at[static_cast<std::size_t>(position)]) + " of " +
                                 std::to_string(p.commands));
                    rig.runCase(op, kind, at[static_cast<std::size_t>(position)], caseSeed + position);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
            });
        }
    }
    sideBySide(jobs);
}

// Start-transfers (code 9) answers for its own queued writes, with the
// server locked by the session (code 43) as without: a WAIT past the retries
// or a FAULT on their TAR is its answer, no DRW write behind that TAR lands
// anywhere, and the next request answers for itself.
TEST(WireFaultProcessTest, StartTransfersAnswersTheFailureOfItsOwnWrites)
{
    Rig rig;
    rig.start();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::uint32_t seed = 0xC0;
    for (const bool locked : {false, true}) {
        for (const std::uint32_t words : {3u, 24u}) { // one packet, three packets
            for (const Kind kind : {Kind::Wait, Kind::Fault}) {
                SCOPED_TRACE(std::string(locked ? "locked, " : "") + std::to_string(words) + " words, " + nameOf(kind) +
                             " on TAR");
                auto queueRun = [&](std::uint32_t at, std::uint32_t values) {
                    ASSERT_EQ(rig.call(QueueWrite, {0, kWriteCsw, kCswWordIncrement, 0}).status, 0u);
                    ASSERT_EQ(rig.call(QueueWrite, {0, kWriteTar, at, 0}).status, 0u);
                    for (std::uint32_t i = 0; i < words; ++i) {
                        ASSERT_EQ(rig.call(QueueWrite, {0, kWriteDrw, values << 16 | i, 0}).status, 0u);
                    }
                };
                if (locked) {
                    ASSERT_EQ(rig.call(Lock, {}).status, 0u);
                }
                // Unfaulted first: where its TAR write falls among the transfers.
                ASSERT_EQ(rig.control("clear-log SIM-A"), "ok");
                const std::uint64_t attempts = rig.counters().first;
                queueRun(kWriteRunsAt, ++seed);
                ASSERT_EQ(rig.call(Start, {0, 0, 0, 0}).status, 0u);
                const std::vector<Access> accesses = rig.accessesSinceClear();
                ASSERT_EQ(rig.counters().first - attempts, accesses.size());
                std::uint64_t tar = 0;
                for (std::size_t i = 0; i < accesses.size() && tar == 0; ++i)
                    tar = accesses[i].ap && !accesses[i].read && accesses[i].reg == 0x4 ? i + 1 : 0;
                ASSERT_NE(tar, 0u);
                Outcome done;
                for (std::uint32_t i = 0; i < words; ++i)
                    done.written[kWriteRunsAt + 4 * i] = seed << 16 | i;
                rig.expectSound(done);

                // TAR now points just past that run, outside every named
                // range: DRW writes behind a failed TAR would land there.
                const std::uint64_t now = rig.counters().first;
                const std::string ack = kind == Kind::Wait ? "wait " : "fault ";
                const std::uint64_t count = kind == Kind::Wait ? kWaitPastRetries : 1;
                ASSERT_EQ(
                    rig.control("wire-fault SIM-A " + ack + std::to_string(now + tar) + " " + std::to_string(count)),
                    "ok");
                queueRun(kWriteRunsAt + 0x800, ++seed);
                EXPECT_EQ(rig.call(Start, {0, 0, 0, 0}).status, kind == Kind::Wait ? 7u : 5u);
                (void)rig.call(CancelTransfers, {});
                ASSERT_EQ(rig.control("clear-faults SIM-A"), "ok");
                rig.expectSound(Outcome{}); // nothing written anywhere
                if (locked) {
                    ASSERT_EQ(rig.call(Unlock, {}).status, 0u);
                }
                rig.expectServedCleanly();
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
            }
        }
    }
}

// A queue start-transfers runs in three or more packets: a SELECT write (so
// that the driver adds none of its own), CSW, TAR and DRW writes or reads.
struct QueuedEntry {
    std::uint8_t request;
    std::uint32_t value;
    bool write;
};

constexpr std::uint32_t kQueueWords = 40;
constexpr std::uint32_t kFailedWritesAt = kWriteRunsAt;
constexpr std::uint32_t kNextWritesAt = kWriteRunsAt + 0x800;
constexpr std::uint32_t kNextReadsAt = kReadAt + 0x100;

std::vector<QueuedEntry> queueOf(bool reading, std::uint32_t seed)
{
    std::vector<QueuedEntry> q = {{kWriteSelect, 0, true},
                                  {kWriteCsw, kCswWordIncrement, true},
                                  {kWriteTar, reading ? kReadAt : kFailedWritesAt, true}};
    for (std::uint32_t i = 0; i < kQueueWords; ++i)
        q.push_back(reading ? QueuedEntry{kReadDrw, 0, false} : QueuedEntry{kWriteDrw, seed << 16 | i, true});
    return q;
}

// What a failed start left queued, as codes 7 and 6 answer it.
struct LeftQueued {
    std::uint32_t status = 0;
    std::uint32_t writes = 0;
    std::uint32_t reads = 0;
    bool operator==(const LeftQueued &) const = default;
};

// One rig's cases of a failed start-transfers: FAULT and WAIT past the
// retries on the middle transfer of the first, a middle and the last packet
// of a write queue and of a read queue. What stays queued is the entries
// behind the failed packet; after CancelTransfers nothing stays, and the
// session's next queue changes no word outside what it names and reads its
// own words.
void failedStarts(Rig &rig, bool quiver, std::map<std::string, LeftQueued> &answers)
{
    std::uint32_t seed = 0x300;
    auto queue = [&rig](const std::vector<QueuedEntry> &q) {
        for (const QueuedEntry &e : q) {
            const RpcReply reply = e.write ? rig.call(QueueWrite, {0, e.request, e.value, 0})
                                           : rig.call(QueueRead, {0, e.request, 0, 0});
            EXPECT_EQ(reply.status, 0u);
        }
    };
    for (const bool reading : {false, true}) {
        // A clean run first: the packets the queue goes out in.
        const std::vector<QueuedEntry> clean = queueOf(reading, ++seed);
        EXPECT_EQ(rig.control("clear-log SIM-A"), "ok");
        queue(clean);
        EXPECT_EQ(rig.call(Start, {0, 0, 0, 0}).status, 0u);
        std::vector<std::size_t> ends; // entries up to the end of each packet
        for (const std::vector<std::uint8_t> &command : rig.commandsSinceClear()) {
            if (!quiver && command.size() > 2 && command[0] == 0x05)
                ends.push_back((ends.empty() ? 0 : ends.back()) + command[2]);
            if (quiver && command.size() > 3 && command[0] == 0x0E)
                ends.push_back((ends.empty() ? 0 : ends.back()) + (command[2] | command[3] << 8));
        }
        // The attempt of each entry: the nth access of its kind is the nth
        // entry of that kind (a probe may add accesses of its own, such as
        // the RDBUFF reads behind posted AP reads).
        const std::vector<Access> accesses = rig.accessesSinceClear();
        std::vector<std::uint64_t> attemptOf;
        for (std::size_t e = 0, searched = 0; e < clean.size(); ++e) {
            const bool ap = clean[e].request & 1;
            const unsigned reg = clean[e].request & 0xC;
            while (searched < accesses.size() &&
                   !(accesses[searched].ap == ap && accesses[searched].read == !clean[e].write &&
                     accesses[searched].reg == reg))
                ++searched;
            attemptOf.push_back(++searched);
        }
        EXPECT_LE(attemptOf.back(), accesses.size()) << "every entry's access is logged";
        EXPECT_GE(ends.size(), 3u) << "three packets or more";
        EXPECT_EQ(ends.empty() ? 0 : ends.back(), clean.size()) << "no entry of the driver's own";
        Outcome written;
        for (std::uint32_t i = 0; i < kQueueWords && !reading; ++i)
            written.written[kFailedWritesAt + 4 * i] = seed << 16 | i;
        rig.expectSound(written);
        if (::testing::Test::HasFatalFailure() || ends.size() < 3)
            return;

        for (const std::size_t packet : {std::size_t{0}, ends.size() / 2, ends.size() - 1}) {
            for (const Kind kind : {Kind::Fault, Kind::Wait}) {
                const std::string name = std::string(reading ? "reads" : "writes") + ", " + nameOf(kind) +
                                         " in packet " + std::to_string(packet + 1) + " of " +
                                         std::to_string(ends.size());
                SCOPED_TRACE(name);
                const std::size_t from = packet == 0 ? 0 : ends[packet - 1];
                const std::uint64_t at = rig.counters().first + attemptOf[(from + ends[packet] - 1) / 2];
                ASSERT_EQ(rig.control(kind == Kind::Wait ? "wire-fault SIM-A wait " + std::to_string(at) + " " +
                                                               std::to_string(kWaitPastRetries)
                                                         : "wire-fault SIM-A fault " + std::to_string(at) + " 1"),
                          "ok");
                const std::vector<QueuedEntry> failing = queueOf(reading, ++seed);
                queue(failing);
                LeftQueued &left = answers[name];
                left.status = rig.call(Start, {0, 0, 0, 0}).status;
                left.writes = rig.call(GetNumWrites, {}).results[2];
                left.reads = rig.call(GetNumReads, {}).results[2];
                EXPECT_EQ(left.status, kind == Kind::Wait && !quiver ? 7u : 5u);
                LeftQueued behind{left.status, 0, 0};
                for (std::size_t i = ends[packet]; i < failing.size(); ++i)
                    ++(failing[i].write ? behind.writes : behind.reads);
                EXPECT_EQ(left, behind) << "left queued: " << left.writes << " writes, " << left.reads
                                        << " reads; behind the failed packet: " << behind.writes << " writes, "
                                        << behind.reads << " reads";

                EXPECT_EQ(rig.call(CancelTransfers, {}).status, 0u);
                EXPECT_EQ(rig.call(GetNumWrites, {}).results[2], 0u);
                EXPECT_EQ(rig.call(GetNumReads, {}).results[2], 0u);
                ASSERT_EQ(rig.control("clear-faults SIM-A"), "ok");
                ASSERT_EQ(rig.call(ClearErrors, {}).status, 0u);

                // The next queue: four writes and four reads.
                const std::vector<QueuedEntry> next = {{kWriteSelect, 0, true},
                                                       {kWriteCsw, kCswWordIncrement, true},
                                                       {kWriteTar, kNextWritesAt, true},
                                                       {kWriteDrw, seed << 16 | 0xA0, true},
                                                       {kWriteDrw, seed << 16 | 0xA1, true},
                                                       {kWriteDrw, seed << 16 | 0xA2, true},
                                                       {kWriteDrw, seed << 16 | 0xA3, true},
                                                       {kWriteTar, kNextReadsAt, true},
                                                       {kReadDrw, 0, false},
                                                       {kReadDrw, 0, false},
                                                       {kReadDrw, 0, false},
                                                       {kReadDrw, 0, false}};
                queue(next);
                const RpcReply started = rig.call(Start, {0, 0, 0, 0});
                ASSERT_EQ(started.status, 0u) << "the next start";
                ASSERT_EQ(started.results[4], 4u);
                ASSERT_EQ(started.payload.size(), 16u);
                for (std::uint32_t i = 0; i < 4; ++i) {
                    EXPECT_EQ(wordAt(started.payload, 4 * i), rig.modelAt(kNextReadsAt + 4 * i))
                        << "the next start's read " << i;
                }
                Outcome out;
                if (!reading)
                    out.named.emplace_back(kFailedWritesAt, kFailedWritesAt + 4 * kQueueWords);
                for (std::uint32_t i = 0; i < 4; ++i)
                    out.written[kNextWritesAt + 4 * i] = seed << 16 | (0xA0 + i);
                rig.expectSound(out);
                rig.expectServedCleanly();
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}

// A failed start-transfers (code 9) leaves queued what it leaves with one
// packet in flight: codes 7 and 6 answer the same with four in flight, on
// a Quiver-protocol probe they count the entries behind the failed packet.
TEST(WireFaultProcessTest, AFailedStartLeavesQueuedWhatOnePacketInFlightLeaves)
{
    const RigProbe *probes[] = {&kHidOneInFlight, &kHidFourInFlight, &kQuiverProbe};
    std::map<std::string, LeftQueued> answers[std::size(probes)];
    const std::vector<std::uint16_t> ports = freeLoopbackPorts(std::size(probes));
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < std::size(probes); ++i) {
        jobs.emplace_back([&, i] {
            SCOPED_TRACE(probes[i]->name);
            Rig rig;
            rig.start(ports[i], *probes[i]);
            if (!::testing::Test::HasFatalFailure())
                failedStarts(rig, probes[i] == &kQuiverProbe, answers[i]);
        });
    }
    sideBySide(jobs);
    EXPECT_EQ(answers[0].size(), 12u);
    for (const auto &[name, one] : answers[0]) {
        const auto four = answers[1].find(name);
        ASSERT_NE(four, answers[1].end()) << name;
        EXPECT_EQ(four->second, one) << name << ": one packet in flight leaves " << one.writes << " writes, "
                                     << one.reads << " reads; four leave " << four->second.writes << " writes, "
                                     << four->second.reads << " reads";
    }
}

} // namespace
