// vFlashErase, vFlashWrite and vFlashDone against a flash held in memory:
// how writes collect into blocks, gap fills, padding, mass erases per block,
// the attach-mode refusal and the restart after a download.
#include "gdbserver/session/gdb/gdb_flash_seam.h"
#include "gdbserver/target/flash/prog_mem_cache.h"
#include "tests/gdbserver/gdb/packet_text.h"
#include "tests/gdbserver/gdb/server_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFlashSize = 0x10000;
constexpr uint32_t kSector = 0x1000;

// 64 KB of flash at 0 in 4 KB sectors; records erases and writes.
class MemoryFlash : public Flash_program
{
public:
    explicit MemoryFlash(std::vector<std::string> *log) : Flash_program(0, kFlashSize), log_(log)
    {
        // One sector size from offset 0 on; the second entry has no sector size of its own.
        const FlashDeviceSector list[] = {{kSector, 0}, {0, 0xFFFFFFFFu}};
        uint32_t total = 0;
        const char *note = nullptr;
        (void)AppendSectors(0, kFlashSize, list, 2, &total, &note);
        // Starts as 0xFF, not as the driver's erased value 0xA5. A byte of 0xA5 in a test
        // therefore comes from padding, gap filling or a whole erase, never from memory left
        // untouched.
        content.assign(kFlashSize, 0xFF);
    }
    bool FlashSetup(FlashChip *) override { return true; }
    const char *FlashStart(FlashChip *, bool) override { return nullptr; }
    // Really overwrites the content, so an erase issued between two pieces would show up as lost
    // data and not just as an extra log entry.
    const char *FlashEraseAll(FlashChip *, bool mass) override
    {
        log_->push_back(mass ? "mass" : "erase all");
        std::fill(content.begin(), content.end(), erased);
        return nullptr;
    }
    // Succeeds without changing or logging anything: sector erases are invisible to the tests, and
    // the old content stays until it is programmed.
    const char *FlashErase(FlashChip *, uint32_t, uint32_t, bool) override { return nullptr; }
    // Logs address and length in hex and copies the data even when programError is set, so a
    // failing write still leaves its entry. There is no range check; the caller must stay within
    // kFlashSize.
    const char *FlashProgram(FlashChip *, uint32_t address, uint32_t length, const void *data, bool, int,
                             bool no_erase) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "program %X %X%s", address, length, no_erase ? " no-erase" : "");
        log_->push_back(line);
        std::memcpy(content.data() + address, data, length);
        return programError;
    }
    // Reports success without filling the caller's buffer. Compares and word reads against the
    // content are answered by MemoryFlashTarget instead.
    const char *FlashRead(FlashChip *, uint32_t, uint32_t, void *) override { return nullptr; }
    const char *FlashBlankCheck(FlashChip *, uint32_t, uint32_t) override { return nullptr; }
    const char *FlashVerify(FlashChip *, const void *, uint32_t, uint32_t, bool *, uint32_t *) override
    {
        return nullptr;
    }
    const char *FlashEnd(FlashChip *) override { return nullptr; }
    const char *FlashParameters(FlashDriverParams *out) override
    {
        *out = FlashDriverParams{};
        // Passes on the value that the fill tests expect in holes and padding.
        out->erased_value = erased;
        return nullptr;
    }

    std::vector<unsigned char> content;
    unsigned char erased = 0xA5;
    // Null means success, as for the other functions here that return a text; a test sets it to
    // make each program call fail.
    const char *programError = nullptr;

private:
    // Not owned. The target and the fixture use the same log, which is how one list can show the
    // order of erases, writes and restart steps.
    std::vector<std::string> *log_;
};

class QuietChip : public FlashChip
{
public:
    FlashMessageFn FlashMessageCallback(void **) override { return nullptr; }
    DirPath_Impl *FlashDriverDirs() override { return nullptr; }
    void FlashBaseKnown() override {}
    // Stays false throughout; the tests switch attach mode through MemoryFlashTarget::attach.
    bool FlashAttachMode() override { return false; }
    bool FlashHashingAllowed() override { return true; }
};

class MemoryFlashTarget : public GdbFlashTarget
{
public:
    // The flash is created first and then handed to the registry in areas. The raw pointer remains
    // for the tests to reach its content and settings, and is valid as long as areas is.
    explicit MemoryFlashTarget(std::vector<std::string> *log) : flash(new MemoryFlash(log)), log_(log)
    {
        areas.PMC_Register(flash, "Flash", 0, kFlashSize, "mem");
    }
    ProgMem_cache &flashAreas() override { return areas; }
    FlashChip *flashChip() override { return &chip; }
    bool attachMode() override { return attach; }
    bool compareForced() override { return forced; }
    // The return value tells whether the compare could be made, the flag tells its outcome:
    // different bytes are not an error.
    const char *compareWords(uint32_t address, const void *data, uint32_t length, bool *mismatch) override
    {
        *mismatch = std::memcmp(flash->content.data() + address, data, length) != 0;
        return nullptr;
    }
    const char *readWord(uint32_t address, uint32_t *value) override
    {
        std::memcpy(value, flash->content.data() + address, 4);
        return nullptr;
    }
    // Only logs the request. "start 1 1 40" reads as in flash, halt afterwards, image at 0x40.
    const char *startLoadedImage(bool in_flash, bool halt, uint32_t image_address, char *) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "start %d %d %X", in_flash, halt, image_address);
        log_->push_back(line);
        return nullptr;
    }
    // Fixed register values after a restart. The pc of 0x101 is what the tests later look for as
    // the load's entry point.
    const char *readSpPcPsr(uint32_t *sp, uint32_t *pc, uint32_t *xpsr) override
    {
        *sp = 0x20020000;
        *pc = 0x101;
        *xpsr = 0x01000000;
        return nullptr;
    }
    bool hasCycleCounter() override { return true; }
    const char *startCycleCounter() override
    {
        log_->push_back("cycles");
        return nullptr;
    }
    void disableScheduler() override { log_->push_back("scheduler off"); }
    bool hasMemoryRegions() override { return false; }
    int memoryRanges(uint32_t, GdbMemoryRange *, int) override { return 0; }
    bool inMemoryKind(uint32_t, uint32_t) override { return false; }

    ProgMem_cache areas;
    QuietChip chip;
    MemoryFlash *flash; // owned by the registry
    bool attach = false;
    bool forced = false; // the probe interface forces the compare

private:
    std::vector<std::string> *log_;
};

class FlashPacketTest : public ::testing::Test
{
protected:
    // Declared first because the flash target stores its address. The server comes last, so it is
    // destroyed before the objects it was given pointers to.
    std::vector<std::string> log;
    MemoryFlashTarget flash{&log};
    FakeTarget target;
    Gdb_sp_rem server{Wire::links()};

    void SetUp() override
    {
        Wire::reset();
        server.MsgRegisterChipSupp(&target);
        server.MsgRegisterFlashTarget(&flash);
        server.logging.target = true;
    }

    // Sends one packet and returns the reply body.
    std::string send(const std::string &body)
    {
        Wire::sends.clear();
        std::string bytes = packet(body);
        // The server takes a writable buffer, so the packet is copied and terminated; the length
        // passed on leaves out the terminator.
        std::vector<char> buffer(bytes.begin(), bytes.end());
        buffer.push_back('\0');
        auto length = static_cast<unsigned>(bytes.size());
        (void)server.MsgProcessCmd(buffer.data(), &length);
        const std::string all = Wire::all();
        // Cuts the body out between the first '$' and the last '#', so "+$OK#9A" gives "OK".
        // Without a framed reply the raw text is returned, for example a lone "+".
        const std::size_t dollar = all.find('$');
        const std::size_t hash = all.rfind('#');
        return dollar == std::string::npos || hash == std::string::npos ? all
                                                                        : all.substr(dollar + 1, hash - dollar - 1);
    }
    // The address goes out in hex and the data is appended as it is, zero bytes included.
    std::string write(uint32_t address, const std::string &bytes)
    {
        char head[32];
        std::snprintf(head, sizeof head, "vFlashWrite:%x:", address);
        return send(head + bytes);
    }
    std::string flashBytes(uint32_t address, uint32_t length)
    {
        return std::string(reinterpret_cast<const char *>(flash.flash->content.data()) + address, length);
    }
};

TEST_F(FlashPacketTest, HolesOfOneOrTwoBytesAreFilledWithTheErasedValue)
{
    EXPECT_EQ(send("vFlashErase:0,1000"), "OK");
    EXPECT_EQ(write(0, "abcd"), "OK");
    // "abcd" ends at 3 and "fgh" starts at 5, which leaves one byte open at 4. The two writes
    // become one block of 8 bytes.
    EXPECT_EQ(write(5, "fgh"), "OK");
    EXPECT_TRUE(log.empty()) << "nothing is written before vFlashDone";
    EXPECT_EQ(send("vFlashDone"), "OK");
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0], "program 0 8");
    // The literal is split because 'f' is a hex digit and would otherwise be read as part of the
    // \xA5 escape.
    EXPECT_EQ(flashBytes(0, 8), std::string("abcd\xA5"
                                            "fgh"));
}

TEST_F(FlashPacketTest, AHoleOfThreeBytesWritesThePendingBlockAtOnce)
{
    EXPECT_EQ(send("vFlashErase:0,1000"), "OK");
    EXPECT_EQ(write(0, "abcd"), "OK");
    // Bytes 4 to 6 are missing, one more than gets filled, so the first block is programmed here
    // and a new one starts at 7. That one is four bytes long and goes out without padding.
    EXPECT_EQ(write(7, "hijk"), "OK");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "program 0 4");
    EXPECT_EQ(send("vFlashDone"), "OK");
    EXPECT_EQ(log[1], "program 7 4") << "a block that does not start on a word is its own piece";
}

TEST_F(FlashPacketTest, APieceThatDoesNotEndOnAWordIsPaddedWithTheErasedValue)
{
    send("vFlashErase:100,6");
    // Six bytes end at 0x106; two bytes of the erased value bring the length to 8.
    EXPECT_EQ(write(0x100, "123456"), "OK");
    EXPECT_EQ(send("vFlashDone"), "OK");
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0], "program 100 8");
    EXPECT_EQ(flashBytes(0x100, 8), std::string("123456\xA5\xA5"));
}

TEST_F(FlashPacketTest, WritesOutsideFlashAreRefused)
{
    send("vFlashErase:0,1000");
    // The only flash area ends at 0xFFFF. The refusal comes with the write itself, not at
    // vFlashDone; the reply is a plain E22 and the reason is in errorText.
    EXPECT_EQ(write(0x100000, "abcd"), "E22");
    EXPECT_STREQ(server.errorText, "Et:90: Download into location outside Flash.");
    EXPECT_TRUE(log.empty());
}

TEST_F(FlashPacketTest, AttachModeCollectsButRefusesToReportADownload)
{
    flash.attach = true;
    send("vFlashErase:0,1000");
    EXPECT_EQ(write(0, "abcd"), "OK");
    // The hole before 0x10 is 12 bytes wide, which outside attach mode would write the first block
    // at once. The empty log thus covers this early write as well as the one at vFlashDone.
    EXPECT_EQ(write(0x10, "efgh"), "OK");
    EXPECT_EQ(send("vFlashDone"), "E22");
    EXPECT_STREQ(server.errorText, "Et:83: '-attach' (hot attach) is incompatible with flash operation.");
    EXPECT_TRUE(log.empty()) << "flash is never written in attach mode";
}

TEST_F(FlashPacketTest, DoneLogsTheSummaryAndRestartsFromTheImage)
{
    send("vFlashErase:0,1000");
    write(0x40, "abcd");
    // Adjoins the four bytes at 0x40, so both are programmed as one piece of 8.
    write(0x44, "efgh");
    EXPECT_EQ(send("vFlashDone"), "OK");
    // The order matters: the image is started only after it was programmed, and the scheduler and
    // cycle counter steps follow the restart. The whole log is compared, so an extra step fails
    // too.
    const std::vector<std::string> expected = {"program 40 8", "start 1 1 40", "scheduler off", "cycles"};
    EXPECT_EQ(log, expected);
    EXPECT_NE(Wire::log.find("Nt: Flash Write Done\n"), std::string::npos) << Wire::log;
    EXPECT_NE(Wire::log.find("Nt: Flash Program Summary: "), std::string::npos) << Wire::log;
    EXPECT_EQ(server.load.kind, 1);
    // This is the pc that readSpPcPsr reports, not the image address 0x40.
    EXPECT_EQ(server.load.entryPoint, 0x101u);
    EXPECT_TRUE(server.load.firstPcWrite);
    EXPECT_TRUE(server.execution.resetDone);
}

TEST_F(FlashPacketTest, AnUnchangedImageIsNotWritten)
{
    // Put in place directly, so the image is present without a program entry in the log.
    flash.flash->content[0x200] = 'a';
    flash.flash->content[0x201] = 'b';
    flash.flash->content[0x202] = 'c';
    flash.flash->content[0x203] = 'd';
    send("vFlashErase:200,4");
    write(0x200, "abcd");
    EXPECT_EQ(send("vFlashDone"), "OK");
    // Counts program entries alone, because the log may also hold the steps of a restart.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &s) { return s.rfind("program", 0) == 0; }),
              0);
    EXPECT_NE(Wire::log.find("Nt: Image and flash match - no write needed\n"), std::string::npos) << Wire::log;
}

TEST_F(FlashPacketTest, ADriverThatSkipsTheCompareWritesUnlessTheProbeForcesIt)
{
    // The driver asks for no compare, so equal bytes are written anyway. With the compare forced
    // by the probe the match is noticed and nothing is programmed.
    flash.flash->skip_compare = true;
    struct Case {
        bool forced;
        int programs;
        bool matched;
    };
    for (const Case c : {Case{false, 1, false}, Case{true, 0, true}}) {
        flash.forced = c.forced;
        // Server and flash live through both rounds, so each round must start with empty logs.
        log.clear();
        Wire::log.clear();
        // The image is already in flash in both rounds; a program entry can only mean that the
        // compare was left out.
        std::memcpy(flash.flash->content.data() + 0x200, "abcd", 4);
        send("vFlashErase:200,4");
        write(0x200, "abcd");
        EXPECT_EQ(send("vFlashDone"), "OK");
        EXPECT_EQ(
            std::count_if(log.begin(), log.end(), [](const std::string &s) { return s.rfind("program", 0) == 0; }),
            c.programs)
            << c.forced;
        EXPECT_EQ(Wire::log.find("Nt: Image and flash match - no write needed\n") != std::string::npos, c.matched)
            << Wire::log;
    }
}

// A block larger than the driver's buffer limit goes in pieces; the mass
// erase is decided once for the block, so later pieces never wipe earlier ones.
TEST_F(FlashPacketTest, ABlockAboveTheBufferLimitIsMassErasedOnce)
{
    // 0x3000 bytes at 0x1000 a piece make three pieces, and 12 KB is above the 4 KB threshold for
    // a mass erase. The six writes of 0x800 bytes adjoin, so they count as one block.
    flash.flash->programming_buffer_limit = 0x1000;
    flash.flash->size_threshold_kb = 4;
    const std::string image(0x3000, 'x');
    send("vFlashErase:0,3000");
    for (uint32_t at = 0; at < image.size(); at += 0x800)
        ASSERT_EQ(write(at, image.substr(at, 0x800)), "OK");
    EXPECT_EQ(send("vFlashDone"), "OK");
    // After the mass erase the pieces carry no-erase, since the flash under them is blank already.
    const std::vector<std::string> programs = {"mass", "program 0 1000 no-erase", "program 1000 1000 no-erase",
                                               "program 2000 1000 no-erase"};
    // Compares the first four entries and leaves out what the restart adds behind them.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4), programs);
    // Were the mass erase repeated, earlier pieces would read 0xA5 here.
    EXPECT_EQ(flashBytes(0, 0x3000), image);
}

TEST_F(FlashPacketTest, NoMassEraseAfterAPieceWasFoundEqual)
{
    flash.flash->programming_buffer_limit = 0x1000;
    flash.flash->size_threshold_kb = 4;
    std::string image(0x2000, 'y');
    // The 8 KB image is above the threshold, yet a mass erase would destroy this first piece,
    // which is skipped as equal and would not be written again. The second piece therefore goes
    // out without the no-erase mark.
    std::memset(flash.flash->content.data(), 'y', 0x1000); // the first piece is there already
    send("vFlashErase:0,2000");
    for (uint32_t at = 0; at < image.size(); at += 0x800)
        write(at, image.substr(at, 0x800));
    EXPECT_EQ(send("vFlashDone"), "OK");
    EXPECT_EQ(std::count(log.begin(), log.end(), "mass"), 0);
    EXPECT_EQ(log[0], "program 1000 1000");
    EXPECT_EQ(flashBytes(0, 0x2000), image);
}

TEST_F(FlashPacketTest, AProgramErrorIsTheReply)
{
    // The driver's own text must arrive unchanged in errorText, while GDB sees just E22.
    flash.flash->programError = "Ef(49): Flash driver reported an error";
    send("vFlashErase:0,4");
    write(0, "abcd");
    EXPECT_EQ(send("vFlashDone"), "E22");
    EXPECT_STREQ(server.errorText, "Ef(49): Flash driver reported an error");
    EXPECT_EQ(std::count(log.begin(), log.end(), "start 1 1 0"), 0) << "no restart after a failed download";
}

// The whole document against a golden file (written instead with
// QUIVER_REGENERATE_GOLDEN=1).
void expectMemoryMapGolden(const std::string &map, const char *name)
{
    const std::string path = std::string(GOLDEN_DIR) + "/" + name;
    // The temporary stream is closed at the end of this statement, before the file is read back.
    // In this mode the comparison checks the file just written, so a wrong map would pass.
    if (std::getenv("QUIVER_REGENERATE_GOLDEN") != nullptr)
        std::ofstream(path, std::ios::binary) << map;
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as empty and so fails against any real map; the path is printed to show
    // which one.
    EXPECT_EQ(map, std::string((std::istreambuf_iterator<char>(in)), {})) << path;
}

TEST_F(FlashPacketTest, MemoryMapListsTheFlashSectors)
{
    // Flash areas without a region list: the sectors only.
    expectMemoryMapGolden(server.memoryMapDocument(), "memory_map_flash_only.xml");
    // Neither: one RAM entry at 0.
    Gdb_sp_rem bare;
    expectMemoryMapGolden(bare.memoryMapDocument(), "memory_map_bare.xml");
}

} // namespace

namespace {

// With check_0 on, a load that does not start at 0 has its vector table checked.
TEST_F(FlashPacketTest, VectorCheckAfterALoadAwayFromZero)
{
    struct Case {
        std::string vectors;
        const char *warning; // null: none
    };
    // Each entry is a stack pointer and a reset vector, little-endian. Reset vector 0x200 lacks
    // the Thumb bit, 0x109 leads to erased flash at 0x108, and 0x201 leads to the instruction at
    // 0x200. The length of 8 is given because the literals contain zeros.
    const Case cases[] = {
        {std::string(8, '\xFF'), "Wt:41: Vectors still have erased values\n"},
        {std::string("\x00\x00\x02\x20\x00\x02\x00\x00", 8), "Wt:42: Invalid Reset vector - not a proper pointer\n"},
        {std::string("\x00\x00\x02\x20\x09\x01\x00\x00", 8), "Wt:45: Not a valid reset vector instruction\n"},
        {std::string("\x00\x00\x02\x20\x01\x02\x00\x00", 8), nullptr},
    };
    server.flashOptions.check0 = true;
    // Low byte first: the halfword is 0x4770, BX LR in Thumb.
    flash.flash->content[0x200] = 0x70; // an instruction at the sound entry point 0x200
    flash.flash->content[0x201] = 0x47;
    for (const Case &c : cases) {
        Wire::log.clear();
        send("vFlashErase:1000,8");
        write(0x1000, c.vectors);
        // The flash at 0x108 (entry of the third case) stays erased: 0xFFFF is no instruction.
        EXPECT_EQ(send("vFlashDone"), "OK");
        // A sound table must produce none of the three warnings, hence the search for their common
        // start.
        if (c.warning != nullptr)
            EXPECT_NE(Wire::log.find(c.warning), std::string::npos) << Wire::log;
        else
            EXPECT_EQ(Wire::log.find("Wt:4"), std::string::npos) << Wire::log;
    }
}

} // namespace
