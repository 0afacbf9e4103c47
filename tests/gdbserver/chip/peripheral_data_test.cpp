// A hand-built peripheral block over the simulator's peripheral space:
// names, runs, write-only and read-volatile registers, fields, formats and
// the enable condition.
#include "gdbserver/target/chip/peripheral_data.h"
#include "gdbserver/target/processor/processor.h"
#include "tests/gdbserver/processor/sim_emu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace quiver::test;

namespace {

// Writable arrays, because make_reg takes a plain char pointer, to which a string literal does not
// convert.
char k_u0[] = "U0", k_uart[] = "UART", k_desc[] = "A serial port", k_g[] = "G", k_r[] = "R", k_r2[] = "R2",
     k_wo[] = "WO", k_rv[] = "RV", k_f[] = "F", k_dec[] = "DEC";
// Register addresses are this base plus the group and register offsets, so R2 at offset 0x4 sits
// at 0x40000004.
constexpr std::uint32_t kBase = 0x40000000;

// Builds one peripheral with a single instance U0, one group G and five registers, then hands it
// to a simulated processor. The tests address registers by their place in the flattened list,
// where a field comes right after its register: 0 is R, 1 is R.F, 2 is R2, 3 is WO, 4 is RV and 5
// is DEC. Inserting a register or field here shifts those numbers in the tests.
class PeripheralDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        emu = new SimEmu(target);
        ASSERT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
        // The capture ends before the result is asserted, so a failed connect does not leave
        // stderr captured for later tests.
        testing::internal::CaptureStderr();
        cpu = std::make_unique<Processor_plain>(emu, &remote);
        const char *text = cpu->MemConnectToAP(kMemApNone, -2, nullptr);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(text, nullptr);
        cpu->connected_to_processor = true;

        // The record members have no initialisers, so each is reset before use and whatever is not
        // set below starts from a known state.
        field = PERIPH_FIELD{};
        field.id = k_f;
        // Lowest and highest bit, both included: bits 4 to 7, so a register value of 0xA5 gives
        // the field 0xA.
        field.offset[0] = 4;
        field.offset[1] = 7;
        field.format = kFormatBinary;
        regs[0] = make_reg(k_r, 0x0, &regs[1]);
        regs[0].fields = &field;
        regs[1] = make_reg(k_r2, 0x4, &regs[2]);
        regs[1].format = kFormatHex0x;
        regs[2] = make_reg(k_wo, 0x8, &regs[3]);
        regs[2].writeOnly = 1;
        regs[3] = make_reg(k_rv, 0xC, &regs[4]);
        regs[3].readVolatile = 1;
        // The null link ends the register list.
        regs[4] = make_reg(k_dec, 0x10, nullptr);
        regs[4].format = kFormatDecimal;
        group = PERIPH_GROUP{};
        group.id = k_g;
        group.registers = regs;
        instance = PERIPH_INST{};
        instance.id = k_u0;
        instance.base = kBase;
        periph = PERIPH{};
        periph.id = k_uart;
        periph.description = k_desc;
        periph.groups = &group;
        periph.instances = &instance;
        block = new Peripheral_data;
        // Loading takes the instance off the list in periph, so one call uses up one instance.
        block->PrcSpecLoadFromPeriph(&periph, nullptr);
        // From here on the processor deletes the block with itself; the raw pointer in the fixture
        // is valid only while cpu lives.
        cpu->AddPeriph(block);
    }
    // Makes a 32-bit register with everything else zero: no fields, default format, neither
    // write-only nor read-volatile. Callers set those after the call.
    static PERIPH_REG make_reg(char *id, std::uint32_t offset, PERIPH_REG *next)
    {
        PERIPH_REG r{};
        r.id = id;
        r.offset = offset;
        r.size = 4;
        r.bitSize = 32;
        r.next = next;
        return r;
    }
    // Writes straight to target memory, past the block, so the values the block remembers stay as
    // they were. The write itself adds accesses to the log, which is why tests clear the log after
    // poking and before counting.
    void poke(std::uint32_t offset, std::uint32_t value)
    {
        ASSERT_EQ(cpu->MemWrite1Word(kBase + offset, value), nullptr);
        ASSERT_EQ(cpu->MemCompleteReadWrite1(nullptr), nullptr);
    }
    // Counts access port reads whose register address ends in 0xC, the data register (DRW) of a
    // memory access port. The mask drops the upper address bits.
    unsigned drw_reads()
    {
        unsigned n = 0;
        for (const auto &a : target.log().accesses)
            n += a.ap && a.read && (a.address & 0xF) == 0xC;
        return n;
    }

    // Members are destroyed in reverse order, so cpu goes before the remote and the target it was
    // built on.
    TargetSim::Target target;
    Gdb_remote remote;
    SimEmu *emu = nullptr;
    std::unique_ptr<Processor_plain> cpu;
    PERIPH_FIELD field;
    PERIPH_REG regs[5];
    PERIPH_GROUP group;
    PERIPH_INST instance;
    PERIPH periph;
    Peripheral_data *block = nullptr;
};

TEST_F(PeripheralDataTest, NamesRunsFieldsAndFormats)
{
    EXPECT_EQ(periph.instances, nullptr) << "the instance was taken off the pending list";
    int count = 0;
    // Five registers and one field make six entries.
    const REG_DEFINITION *defs = block->PrcSpcGetRegListNames(&count);
    ASSERT_EQ(count, 6);
    EXPECT_STREQ(defs[0].name, "U0.G.R");
    EXPECT_STREQ(defs[1].name, "U0.G.R.F");
    EXPECT_EQ(defs[1].is_bit_field, 1);
    EXPECT_STREQ(defs[2].name, "U0.G.R2");
    int number = -1, size = 0;
    const char *found = nullptr;
    // The lookup by name must give the same number as the position in the list, since that number
    // is what the read and write calls take.
    ASSERT_TRUE(cpu->PrcLookupRegByName("U0.G.R.F", &number, &found, &size, nullptr));
    EXPECT_EQ(number, 1);

    poke(0x0, 0x000000A5);
    poke(0x4, 0x12345678);
    // R and R2 follow each other: one run of two words.
    target.log().clear();
    std::uint32_t v[3] = {};
    // First and last number are both included, so 0 to 2 gives three values. Number 1 is the
    // field, cut out of R's word and not fetched separately.
    ASSERT_EQ(cpu->PrcReadRegs(1, 0, 2, v, false, "U0"), nullptr);
    EXPECT_EQ(v[0], 0xA5u);
    EXPECT_EQ(v[1], 0xAu);
    EXPECT_EQ(v[2], 0x12345678u);
    // Register address 0x4 of the access port is the transfer address (TAR). One write to it shows
    // that both words came from a single run; reading them apart would set the address twice.
    unsigned tar_writes = 0;
    for (const auto &a : target.log().accesses)
        tar_writes += a.ap && !a.read && (a.address & 0xF) == 0x4;
    EXPECT_EQ(tar_writes, 1u);

    // A write-only register costs no access.
    target.log().clear();
    ASSERT_EQ(cpu->PrcReadRegs(1, 3, 3, v, false, "U0"), nullptr);
    // v[0] still held 0xA5 from the read above, so the zero was stored by this call.
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(drw_reads(), 0u);

    // A read-volatile register keeps its remembered value until forced.
    poke(0xC, 7);
    ASSERT_EQ(cpu->PrcReadRegs(1, 4, 4, v, false, "U0"), nullptr);
    // The target already holds 7, but an unforced read gives the remembered value, which is zero
    // before the first fetch.
    EXPECT_EQ(v[0], 0u);
    ASSERT_EQ(block->PrcSpcReadRegisterValues(4, 4, v, true), nullptr);
    EXPECT_EQ(v[0], 7u);
    poke(0xC, 9);
    // The target now holds 9; the 7 from the forced read shows that this call did not fetch again.
    ASSERT_EQ(block->PrcSpcReadRegisterValues(4, 4, v, false), nullptr);
    EXPECT_EQ(v[0], 7u);

    // A field is written by read-modify-write of its register.
    const std::uint32_t f = 0x3;
    ASSERT_EQ(cpu->PrcWriteRegs(1, 1, 1, &f, true, "U0"), nullptr);
    std::uint32_t r = 0;
    // Reads memory directly instead of through the block. R held 0xA5, and writing 3 to bits 4 to
    // 7 gives 0x35: the low 5 must survive.
    ASSERT_EQ(cpu->MemRead1Word(kBase, &r, true, nullptr), nullptr);
    EXPECT_EQ(r, 0x35u);

    // The third argument is the width in bits and sets the number of digits: 4 bits give four
    // binary digits, 8 bits two hex digits and 16 bits four.
    EXPECT_EQ(block->PFormatRule(kFormatBinary, 0x3, 4, 0), "0b0011");
    EXPECT_EQ(block->PFormatRule(kFormatDecimal, 5, 32, 0), "5") << "no minus before every value";
    EXPECT_EQ(block->PFormatRule(kFormatHex, 0xA, 8, 0), "0A");
    EXPECT_EQ(block->PFormatRule(kFormatHex0x, 0xA, 16, 0), "0x000A");
    // Nothing here supplies a name for the value 3, so the enum format falls back to a marked hex
    // number.
    EXPECT_EQ(block->PFormatRule(kFormatEnum, 3, 8, 0), "UNKNOWN(0x3)");

    std::vector<char> text(512);
    ASSERT_TRUE(cpu->PrcFormatCoreRegs(1, 512, text.data(), false, 1, "U0", true));
    // Names are padded to the longest one in the group, which puts two blanks after U0.G.R to line
    // up with U0.G.R.F.
    EXPECT_NE(std::string(text.data()).find("[+U0]\nU0.G.R  =00000035\nU0.G.R.F=0b0011\n"), std::string::npos)
        << text.data();
}

// A second group H whose register BAD answers a bus error: the run that holds
// it fails, so the block is read register by register and only BAD shows as
// an error, in every layout.
TEST_F(PeripheralDataTest, DisplayMarksGroupsAndOnlyTheUnreadableRegister)
{
    char k_h[] = "H", k_a[] = "A", k_bad[] = "BAD";
    // The first element points at the second while the array is being initialised, which is fine
    // because only its address is taken.
    PERIPH_REG second[2] = {make_reg(k_a, 0x0, &second[1]), make_reg(k_bad, 0x4, nullptr)};
    PERIPH_GROUP h{};
    h.id = k_h;
    h.offset = 0x100;
    h.registers = second;
    // The block was loaded in SetUp, yet the output below shows the records as changed here. It
    // works from the live records, so they must stay valid while the block is in use.
    group.next = &h;
    // Shortening G renumbers the list: 0 is R, 1 is R.F, 2 is H.A and 3 is H.BAD.
    regs[0].next = nullptr; // group G holds R (with its field F) only
    poke(0x0, 0x35);
    poke(0x100, 0x11);
    // Group offset 0x100 plus register offset 0x4 gives BAD.
    target.peripherals().faultAt(0x104);

    std::vector<char> text(1024);
    // Returns the text of one layout. A false result is put in front of the text, so it fails the
    // comparison and still shows what was written.
    const auto display = [&](int columns) {
        // Emptied first so that text left from the previous layout cannot pass for this one's.
        text[0] = '\0';
        testing::internal::CaptureStderr(); // the probe's notes on the bus fault
        const bool ok = cpu->PrcFormatCoreRegs(1, static_cast<unsigned>(text.size()), text.data(), true, columns, "U0",
                                               true);
        testing::internal::GetCapturedStderr();
        return ok ? std::string(text.data()) : std::string("(cut short) ") + text.data();
    };
    EXPECT_EQ(display(1), "[+U0]\nU0.G.R  =00000035\nU0.G.R.F=0b0011\n\n[-H]\nU0.H.A  =00000011\nU0.H.BAD=error\n");
    EXPECT_EQ(display(2), "[+U0]\nU0.G.R  =00000035  U0.G.R.F=0b0011\n\n[-H]\nU0.H.A  =00000011  U0.H.BAD=error\n");
    // Two entries do not fill a row of three columns, so the gap after the second one stays; with
    // two columns the row is full and ends without it.
    EXPECT_EQ(display(3), "[+U0]\nU0.G.R  =00000035  U0.G.R.F=0b0011  \n\n[-H]\nU0.H.A  =00000011  U0.H.BAD=error  \n");
    // The machine-readable form opens with the block read's error.
    const std::string raw = display(-1);
    // The wording of the error is not checked, so the rows are found by the first line that starts
    // with a minus and a brace. Adding 1 below skips the newline in front of it.
    const std::size_t rows = raw.find("\n-{");
    ASSERT_NE(rows, std::string::npos) << raw;
    EXPECT_EQ(raw.substr(0, 8), "[+U0]\n#E") << raw;
    EXPECT_EQ(raw.substr(rows + 1), "-{u0.g.r}U0.G.R=00000035\n+{u0.g.r.f}U0.G.R.F=0b0011\n\n[-H]\n"
                                    "-{u0.h.a}U0.H.A=00000011\n?-{u0.h.bad}U0.H.BAD=error\n");

    // Without show-errors a failed block read shows nothing; a readable register alone still shows.
    testing::internal::CaptureStderr();
    // Number -1 asks for all registers, and that block read includes BAD.
    EXPECT_FALSE(
        block->PrcSpcFormatRegisters(static_cast<unsigned>(text.size()), text.data(), -1, 0, false, 1, false, false));
    ASSERT_TRUE(
        block->PrcSpcFormatRegisters(static_cast<unsigned>(text.size()), text.data(), 2, 0, false, 1, false, false));
    EXPECT_STREQ(text.data(), "U0.H.A=00000011\n");
    // A buffer too small for every row is cut short, never overrun.
    std::vector<char> small(60, 'x');
    EXPECT_FALSE(
        block->PrcSpcFormatRegisters(static_cast<unsigned>(small.size()), small.data(), -1, 0, true, 1, false, false));
    EXPECT_LT(std::strlen(small.data()), small.size());
    testing::internal::GetCapturedStderr();
}

// A condition names a register, with an optional mask and an optional comparison with == or !=.
// The register is read again at each check: with R at 1 the masked test holds, and after R becomes
// 2 the same text gives 2 & 1 = 0, which is not 1.
TEST_F(PeripheralDataTest, EnableConditionMasksAndCompares)
{
    poke(0x0, 0x1);
    EXPECT_TRUE(block->PrcSpcIsEnabled("U0.G.R&0x1==1"));
    EXPECT_TRUE(block->PrcSpcIsEnabled("U0.G.R"));
    EXPECT_FALSE(block->PrcSpcIsEnabled("U0.G.R!=1"));
    EXPECT_TRUE(block->PrcSpcIsEnabled(""));
    EXPECT_FALSE(block->PrcSpcIsEnabled("NOPE==1")) << "an unknown register makes it false";
    poke(0x0, 0x2);
    EXPECT_FALSE(block->PrcSpcIsEnabled("U0.G.R&0x1==1"));
}

} // namespace

#include "gdbserver/target/chip/peripheral_file.h"

#include <string>
#include <vector>

namespace {

// Stands in for the XML reader: the test chooses the parse result and the warning, and Connect
// records the ids it accepts. Only the id BAD is refused; null means connected.
class FakeReader : public PeripheralFileReader
{
public:
    bool parses = true;
    const char *warning = nullptr;
    std::vector<std::string> connected;
    bool Parse(const char *) override { return parses; }
    int ErrorLine() const override { return 12; }
    std::string ErrorText() const override { return "Element nesting too deep: 'x'."; }
    const char *Warning() const override { return warning; }
    char *Connect(PERIPH_INST *instance) override
    {
        if (std::string(instance->id) == "BAD")
            return strdup("no such peripheral");
        connected.emplace_back(instance->id);
        return nullptr;
    }
};

// At namespace scope because the message callback is a lambda without captures. It outlives a
// test, so the test clears it before use.
std::vector<std::string> g_messages;

// Neither a warning nor an instance that cannot be connected makes the load fail: both are
// reported in order and the result stays true. The message for BAD is built from the instance's id
// and derived_from, not from the text Connect returned.
TEST(PeripheralFileTest, MessagesOfTheFileAndTheInstances)
{
    FakeReader reader;
    reader.warning = "File ends inside an element";
    char good[] = "GPIO_A", bad[] = "BAD", from_good[] = "GPIO", from_bad[] = "NOPE";
    PERIPH_INST second{};
    second.id = bad;
    second.derived_from = from_bad;
    PERIPH_INST first{};
    first.id = good;
    first.derived_from = from_good;
    first.next = &second;
    g_messages.clear();
    std::string last;
    EXPECT_TRUE(LoadPeripheralFile(
        "p.xml", [](const char *t, int) { g_messages.emplace_back(t); }, reader, &first, &last));
    EXPECT_EQ(g_messages, (std::vector<std::string>{"XML Warning in p.xml: File ends inside an element",
                                                    "Cannot find definition 'NOPE' for peripheralInstance 'BAD'"}));
    EXPECT_EQ(reader.connected, std::vector<std::string>{"GPIO_A"});
    EXPECT_EQ(last, g_messages.back());

    reader.parses = false;
    testing::internal::CaptureStdout();
    // With no callback the message goes to standard output with a prefix and a newline. The
    // instance list and the last-message pointer may be null too.
    EXPECT_FALSE(LoadPeripheralFile("q.xml", nullptr, reader, nullptr, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Nc: XML Error in peripheral file q.xml on line 12: Element nesting too deep: 'x'.\n");
}

// Loading a description does not give a block a parent. This one is never passed to AddPeriph, so
// reads and writes both return the same error text.
TEST_F(PeripheralDataTest, ABlockOutsideAProcessorRefusesRegisterAccess)
{
    Peripheral_data orphan;
    orphan.PrcSpecLoadFromPeriph(&periph, nullptr);
    std::uint32_t values[2] = {};
    const char *kNoParent = "Ep(40). Internal: no parent for peripheral specification.";
    EXPECT_STREQ(orphan.PrcSpcReadRegisterValues(0, 1, values, true), kNoParent);
    EXPECT_STREQ(orphan.PrcSpcWriteRegisterValues(0, 1, values, true), kNoParent);
}

} // namespace

namespace {

// Heap copies, unlike the fixture's static names, because the records that hold them are released
// during the test.
char *copy(const char *text)
{
    return strdup(text);
}

// Allocates with calloc and runs no constructor, so it suits plain records only; all fields and
// links start as zero.
template <typename T>
T *zeroed()
{
    return static_cast<T *>(std::calloc(1, sizeof(T)));
}

TEST_F(PeripheralDataTest, SharedDescriptionsLiveAsLongAsTheirLastBlock)
{
    auto *p = zeroed<PERIPH>();
    p->id = copy("TIM");
    p->description = copy("Timer");
    p->size = 0x10;
    auto *g = zeroed<PERIPH_GROUP>();
    g->id = copy("G");
    p->groups = g;
    auto *r = zeroed<PERIPH_REG>();
    r->id = copy("CNT");
    r->offset = 0x4;
    r->size = 4;
    r->bitSize = 32;
    r->group = g;
    g->registers = r;
    // Each instance is put at the head of the list, so counting down leaves TIM_1 first. The bases
    // are 0x40000000 for TIM_1 and 0x40000100 for TIM_2.
    for (std::uint32_t n : {2u, 1u}) {
        auto *instance = zeroed<PERIPH_INST>();
        instance->id = copy(n == 1 ? "TIM_1" : "TIM_2");
        instance->base = kBase + 0x100 * (n - 1);
        instance->next = p->instances;
        p->instances = instance;
    }
    auto shared = std::make_shared<const PeripheralDescriptions>(p, nullptr);
    // Watches the descriptions without keeping them alive.
    const std::weak_ptr<const PeripheralDescriptions> watch = shared;
    // The load unlinks the instance from p->instances, and that is what moves the loop on. The
    // pointer is taken beforehand so the instance can be freed afterwards; the block no longer
    // needs it.
    while (PERIPH_INST *instance = p->instances) {
        auto *b = new Peripheral_data;
        b->PrcSpecLoadFromPeriph(p, nullptr, shared);
        gdbstub::PeriphInstFree(instance);
        cpu->AddPeriph(b);
    }
    // Gives up the test's own reference, leaving just those of the two blocks.
    shared.reset();
    EXPECT_FALSE(watch.expired()) << "the blocks hold the records";
    // TIM_2's base offset 0x100 plus CNT's offset 0x4. The read below uses number 0, as numbers
    // count within the named block.
    poke(0x104, 0x1234);
    std::uint32_t value = 0;
    ASSERT_EQ(cpu->PrcReadRegs(1, 0, 0, &value, false, "TIM_2"), nullptr);
    EXPECT_EQ(value, 0x1234u);
    // Destroys the processor and with it its blocks, including the fixture's own, so block must
    // not be used after this.
    cpu.reset();
    EXPECT_TRUE(watch.expired()) << "freed with the last block";
}

} // namespace
