// Flash operations that lose nothing the user did not name, with the real
// program on the simulated target: range erases, images refused before the
// first erase, broken image and driver files, and loads cut off by a reset or
// a lost probe. Every test reads the flash back past the wire afterwards.
#include "tests/gdbserver/session/elf_writer.h"
#include "tests/gdbserver/session/stub_chain_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks that flash commands which are refused or cut short leave the flash in the state their
// messages claim. The tests put known data in with load_binary, run the stub with the command
// under test, match its exit code and stderr text, and compare the simulator's flash with an
// expected image. Faults are set through control(), which has to be called before the load when a
// reset is to hit a given command. Sectors are 4 KB, so sector N starts at N * 0x1000. The
// constant is the size of the one flash area, 0x00000000-0x0003FFFF.
constexpr std::uint32_t kFlashSize = 0x40000;

class FlashSafetyTest : public StubChainTest
{
protected:
    // Reads the entire area, so a comparison also catches changes far from the addresses a test
    // names.
    std::string whole_flash() { return flash(0, kFlashSize); }

    // Gives the same bytes for the same length and seed. i * 7 alone repeats after 256 bytes; the
    // i / 251 term shifts it, so data that lands a page or a sector off does not compare equal.
    // With seed 1, byte 0 is 31, byte 256 is 1792 + 1 + 31, which is 0x20 in its low byte, and
    // byte 4096 is 28672 + 16 + 31, which is 0x2F.
    static std::string pattern(std::size_t length, int seed)
    {
        std::string data;
        for (std::size_t i = 0; i < length; ++i)
            data.push_back(static_cast<char>((i * 7 + i / 251 + static_cast<std::size_t>(seed) * 31) & 0xFF));
        return data;
    }

    // The result comes back unchecked: a caller that needs the data in place has to assert exit
    // code 0 itself.
    stubtest::RunResult load_binary(const std::string &data, std::uint32_t base, const char *name = "image.bin")
    {
        const std::string file = path(name);
        elftest::write_file(file, data);
        // The longest text, such as 0xFFFFFFFF, takes ten characters and the terminator.
        char at[16];
        std::snprintf(at, sizeof at, "0x%X", base);
        return stub({"--flash-load", file, "--load-base", at});
    }
};

// The sectors at 0x4000 and 0x7000 keep their data on either side of the erased pair, so an erase
// rounded outwards would show.
TEST_F(FlashSafetyTest, RangeEraseTakesExactlyTheNamedSectorsAndRefusesRangesOffSectorBounds)
{
    // Four 4 KB sectors at 0x4000 hold data; the range names the middle two.
    ASSERT_EQ(load_binary(pattern(0x4000, 1), 0x4000).exit_code, 0);
    std::string expected = whole_flash();
    // replace() below throws when its position is past the end of the string, so a short read has
    // to stop the test here.
    ASSERT_EQ(expected.size(), kFlashSize);

    auto result = stub({"--flash-erase", "--base", "0x5000", "--size", "0x2000"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Nt: Erase flash at 0x5000 size 0x2000\n"), std::string::npos) << result.err;
    // From here on this is the state after the one valid erase; the refused ranges are compared
    // against it unchanged.
    expected.replace(0x5000, 0x2000, std::string(0x2000, '\xFF'));
    EXPECT_TRUE(whole_flash() == expected) << "flash outside 0x5000-0x6FFF changed, or the range is not erased";

    struct Case {
        // base and size are strings because they reach the command line as written: 0xFFFFFFFF, -1
        // and 4294967295 all have to come out as the same size. text need only occur somewhere in
        // stderr. In the first case 0x4100 with size 0x1000 ends at 0x50FF and so touches the
        // sectors at 0x4000 and 0x5000, which is why the message offers base 0x4000 and size
        // 0x2000.
        const char *base, *size, *text;
    } refused[] = {
        {"0x4100", "0x1000",
         "Ef: erase range 0x4100[0x1000] is not on sector bounds: the sectors that hold it span 0x4000-0x5FFF "
         "(--base 0x4000 --size 0x2000); nothing was erased\n"},
        {"0x7000", "0x800",
         "Ef: erase range 0x7000[0x800] is not on sector bounds: the sectors that hold it span 0x7000-0x7FFF "
         "(--base 0x7000 --size 0x1000); nothing was erased\n"},
        {"0x3F000", "0x2000",
         "Ed:04: Failed to erase flash: Ef: erase range 0x3F000[0x2000] runs past the end of flash area 'MFlash256' "
         "(0x00000000-0x0003FFFF); nothing was erased\n"},
        {"0x4000", "0", "Ef: erase range 0x4000[0x0] does not lie in flash sectors\n"},
        // The all-ones size is a size like any other, however it is written.
        {"0x5000", "0xFFFFFFFF",
         "Ed:04: Failed to erase flash: Ef: erase range 0x5000[0xFFFFFFFF] runs past the end of flash area "
         "'MFlash256' (0x00000000-0x0003FFFF); nothing was erased\n"},
        {"0x5000", "-1", "Ef: erase range 0x5000[0xFFFFFFFF] runs past the end of flash area 'MFlash256'"},
        {"0x5000", "4294967295", "Ef: erase range 0x5000[0xFFFFFFFF] runs past the end of flash area 'MFlash256'"},
    };
    // The all-ones sizes test the end calculation: 0x5000 + 0xFFFFFFFF is 0x4FFF in 32 bits, so an
    // end worked out that way would seem to lie inside the area.
    for (const Case &c : refused) {
        result = stub({"--flash-erase", "--base", c.base, "--size", c.size});
        EXPECT_EQ(result.exit_code, 1) << c.base << "\n" << result.err;
        EXPECT_NE(result.err.find(c.text), std::string::npos) << c.base << "\n" << result.err;
        EXPECT_EQ(result.err.find("Erase completed"), std::string::npos) << result.err;
        // Compared inside the loop, so that a change is pinned on the range that caused it.
        EXPECT_TRUE(whole_flash() == expected) << c.base << " " << c.size << ": a refused erase changed the flash";
    }

    // A blank check of a range past the area is refused the same way, not
    // taken as the whole flash.
    result = stub({"--flash-check", "--base", "0x5000", "--size", "0xFFFFFFFF"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Nt: Blank check failed - Ef: blank check range 0x5000[0xFFFFFFFF] runs past the end "
                              "of flash area 'MFlash256' (0x00000000-0x0003FFFF)\n"),
              std::string::npos)
        << result.err;
}

// beyond.elf and across.elf begin with a valid block at 0x8000, so a load that checked each block
// just before writing it would change the flash before it met the bad one.
TEST_F(FlashSafetyTest, ImagesWithABlockOutsideFlashAreRefusedBeforeAnythingIsWritten)
{
    // Data already lies where those valid blocks would go, so both an erase and a write there
    // would show in the last comparison.
    ASSERT_EQ(load_binary(pattern(0x2000, 2), 0x8000).exit_code, 0);
    const std::string before = whole_flash();
    struct Case {
        // The section index in text counts from 0, so the second block of an image is section 1.
        // In across.elf 0x3FFF0 + 0x20 is 0x40010, 16 bytes past the area.
        const char *name;
        std::string file;
        const char *text;
    } cases[] = {
        {"beyond.elf", elftest::elf_image({{0x8000, std::string(16, 'A')}, {0x40000, std::string(16, 'B')}}),
         "Ed:05: File 'beyond.elf' load failure: ELF data section 1 at 0x00040000 len 0x10 lies outside the flash "
         "areas ('MFlash256' 0x00000000-0x0003FFFF) - nothing written\n"},
        {"across.elf", elftest::elf_image({{0x8000, std::string(16, 'A')}, {0x3FFF0, std::string(0x20, 'B')}}),
         "Ed:05: File 'across.elf' load failure: ELF data section 1 at 0x0003FFF0 len 0x20 runs past the end of "
         "flash area 'MFlash256' (0x00000000-0x0003FFFF) - nothing written\n"},
        {"ram.elf", elftest::elf_image({{0x20000000, std::string(64, 'R')}}),
         "Ed:05: File 'ram.elf' load failure: ELF data section 0 at 0x20000000 len 0x40 lies outside the flash "
         "areas ('MFlash256' 0x00000000-0x0003FFFF) - nothing written\n"},
        {"odd.elf", elftest::elf_image({{0x1003, std::string(7, 'O')}}),
         "Ed:05: File 'odd.elf' load failure: ELF data section 0 at 0x00001003 len 0x7 is aligned to 1 byte; flash "
         "is written in 4-byte words from 4-byte boundaries - nothing written\n"},
    };
    for (const Case &c : cases) {
        elftest::write_file(path(c.name), c.file);
        const auto result = stub({"--flash-load", path(c.name)});
        EXPECT_EQ(result.exit_code, 1) << c.name << "\n" << result.err;
        EXPECT_NE(result.err.find(c.text), std::string::npos) << c.name << "\n" << result.err;
        // The refusal has to come before the load announces itself, not part of the way through
        // it.
        EXPECT_EQ(result.err.find("Nt: Loading"), std::string::npos) << c.name << "\n" << result.err;
    }
    // 0x3F000 + 0x2000 is 0x41000: the first sector of this image fits and the second does not, so
    // writing just the part that fits would be caught below.
    const auto big = load_binary(pattern(0x2000, 3), 0x3F000, "big.bin");
    EXPECT_EQ(big.exit_code, 1) << big.err;
    EXPECT_NE(big.err.find("Ed:05: File 'big.bin' load failure: Binary section 0 at 0x0003F000 len 0x2000 runs past "
                           "the end of flash area 'MFlash256' (0x00000000-0x0003FFFF) - nothing written\n"),
              std::string::npos)
        << big.err;
    // The length 0x10 is a whole number of words; the start at 0x9002 is enough for the refusal.
    const auto half = load_binary(pattern(0x10, 3), 0x9002, "half.bin");
    EXPECT_EQ(half.exit_code, 1) << half.err;
    EXPECT_NE(half.err.find("Ed:05: File 'half.bin' load failure: Binary section 0 at 0x00009002 len 0x10 is aligned "
                            "to 2 bytes; flash is written in 4-byte words from 4-byte boundaries - nothing written\n"),
              std::string::npos)
        << half.err;
    // One comparison serves for all the refusals above, as none of them may write.
    EXPECT_TRUE(whole_flash() == before) << "a refused load changed the flash";
}

// The firmware files have to fail in the ELF reader, the driver files during chip setup, before a
// load begins.
TEST_F(FlashSafetyTest, BrokenFirmwareAndDriverFilesAreNamedWithWhatIsWrong)
{
    // Each image starts out well formed and has one header field changed, so the message is about
    // that field. The ELF fields are little-endian, so for small values in two-byte fields the low
    // byte is enough: e_machine goes from 40 to 62.
    std::string x86 = elftest::elf_image({{0x8000, std::string(16, 'X')}});
    x86[18] = 62; // e_machine: x86-64
    std::string phent = elftest::elf_image({{0x8000, std::string(16, 'P')}});
    phent[42] = 40; // e_phentsize
    std::string big_endian = elftest::elf_image({{0x8000, std::string(16, 'B')}});
    big_endian[5] = 2; // EI_DATA: big-endian
    std::string extended = elftest::elf_image({{0x8000, std::string(16, 'E')}});
    extended[44] = extended[45] = '\xFF'; // e_phnum 0xFFFF, and no section header 0 with the count
    struct Firmware {
        const char *name;
        std::string file;
        const char *text;
        bool verify_too = true; // the verify reads files through the same reader as the load
    } firmware[] = {
        {"x86.elf", x86, "Et:55: Invalid ELF file 'x86.elf': e_machine 62 is not Arm (40)\n"},
        {"phent.elf", phent,
         "Et:55: Invalid ELF file 'phent.elf': e_phentsize 40 is not the size of a program header (32)\n"},
        {"big.elf", big_endian, "Et:55: Invalid ELF file 'big.elf': not little-endian (EI_DATA 2)\n", false},
        {"xnum.elf", extended,
         "Et:55: Invalid ELF file 'xnum.elf': bad program-header count: e_phnum 0xFFFF, and no section header 0 "
         "holds the count\n",
         false},
        {"zero.elf", "", "Et:55: Invalid ELF file 'zero.elf': empty file\n", false},
    };
    for (const Firmware &f : firmware) {
        elftest::write_file(path(f.name), f.file);
        for (const char *operation : {"--flash-load", "--flash-verify"}) {
            if (!f.verify_too && std::string(operation) == "--flash-verify")
                continue;
            const auto result = stub({operation, path(f.name)});
            EXPECT_EQ(result.exit_code, 1) << f.name << "\n" << result.err;
            EXPECT_NE(result.err.find(f.text), std::string::npos) << f.name << "\n" << result.err;
        }
    }

    // Driver files in a folder of their own, searched after the usual one.
    const std::string drivers = path("drivers");
    std::filesystem::create_directories(drivers);
    // The bytes are the same in every run, as the unsigned product wraps in a defined way. The
    // first one is 0, not the 0x7F that opens an ELF file.
    std::string random_bytes;
    for (int i = 0; i < 4096; ++i)
        random_bytes.push_back(static_cast<char>((i * 2654435761u) >> 13));
    std::string huge = elftest::elf_image({{0x20000000, std::string(72, 'H')}});
    // The first program header follows the 52-byte ELF header. p_filesz is at offset 16 in it, so
    // 19 is its top byte; the 72 bytes are 0x48, which gives 0x7F000048, far more than the file
    // holds.
    huge[52 + 19] = '\x7F'; // p_filesz 0x7F000048
    struct Driver {
        const char *name;
        std::string file;
        // Not a plain literal, because some texts contain the drivers folder, which is known only
        // at run time.
        std::string text;
        // False leaves the file unwritten, so that the search through the folders finds nothing.
        bool exists = true;
    } broken[] = {
        {"random.elf", random_bytes,
         "Ef: VendorFlashInit: Flash driver file '" + drivers + "/random.elf' is unusable: not an ELF file.\n"},
        {"huge.elf", huge,
         "Ef: VendorFlashInit: Flash driver file '" + drivers +
             "/huge.elf' is unusable: segment 0 lies past the end of the file.\n"},
        {"empty.elf", elftest::elf_image({{0x20000000, "", 0, 0, 0x100}}),
         "Ef: VendorFlashInit: Flash driver has no initialized code/data.\n"},
        {"zero.elf", "",
         "Ef: VendorFlashInit: Flash driver file '" + drivers + "/zero.elf' is unusable: empty file.\n"},
        {"missing.elf", "",
         "Wc: can't find a flash driver called 'missing.elf'\nEf: VendorFlashInit: Flash driver file not found: "
         "'missing.elf' is in none of the --flash-dir folders '" +
             std::string(FLASH_DRIVER_DIR) + "', '" + drivers + "'",
         false},
    };
    // A valid image at a word boundary, so that the failure has to come from the driver.
    const std::string data = path("data.bin");
    elftest::write_file(data, pattern(0x100, 4));
    const std::string before = flash(0x8000, 0x1000);
    for (const Driver &d : broken) {
        if (d.exists)
            elftest::write_file(drivers + "/" + d.name, d.file);
        // The region spans the same 256 KB as the usual area but names the broken driver by its
        // bare file name, which leaves finding it to the folder search.
        const auto result = stub({"--flash-dir", drivers, "--region-clear", "--region",
                                  std::string("MFlash256,0x0,0x40000,") + d.name, "--flash-load", data, "--load-base",
                                  "0x8000"});
        EXPECT_EQ(result.exit_code, 1) << d.name << "\n" << result.err;
        EXPECT_NE(result.err.find(d.text), std::string::npos) << d.name << "\n" << result.err;
        EXPECT_NE(result.err.find("Ed:03: Failed on chip setup: a flash region could not be set up (see above) - the "
                                  "session ends\n"),
                  std::string::npos)
            << d.name << "\n"
            << result.err;
        // "Not found" only where there is no file.
        EXPECT_EQ(result.err.find("Flash driver file not found") != std::string::npos, !d.exists) << d.name << "\n"
                                                                                                  << result.err;
        EXPECT_EQ(result.err.find("Nt: Loading"), std::string::npos) << d.name << "\n" << result.err;
    }
    // Read once after all the drivers: none of them may have touched the sector the image was
    // aimed at.
    EXPECT_TRUE(flash(0x8000, 0x1000) == before);
}

// Commands 1 to 17 complete sector 16; command 18 erases sector 17, and 19 and 20 are its first
// two pages. So one sector is complete when the reset strikes.
TEST_F(FlashSafetyTest, AResetAtAFlashCommandNamesTheSectorFirstAndCountsOnlyCompletedSectors)
{
    // Three 4 KB sectors at 0x10000: an erase and sixteen page commands each,
    // so the twentieth command falls inside the second sector.
    const std::string data = pattern(0x3000, 5);
    ASSERT_EQ(control(std::string("flash-reset-at ") + kSerial + " 20"), "ok");
    // The reset leaves the driver call unanswered, so the load has to wait out this timeout before
    // it can report the failure.
    program_ms = "1000";
    trace = "1"; // the driver's registers after the timeout
    const auto result = load_binary(data, 0x10000);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    // The sector number is the address divided by 0x1000: 0x11000 is sector 17, and the completed
    // sector 16 is 0x10000-0x10FFF.
    const std::size_t line = result.err.find("Ef: Flash programming failed in sector 17 at 0x00011000 (reset seen) - "
                                             "sectors already written: 16 (0x00010000-0x00010FFF)\n");
    EXPECT_NE(line, std::string::npos) << result.err;
    // The cause comes before the post-mortem.
    const std::size_t registers = result.err.find("Wc: Driver Register State\n");
    EXPECT_NE(registers, std::string::npos) << result.err;
    EXPECT_LT(line, registers) << result.err;
    // Each sector gets a summary of its own with a total of 1, so one complete sector means one
    // such line; the failed sector reports 0 written.
    EXPECT_EQ(count_of(result.err, "Sectors written: 1, unchanged: 0, total: 1\n"), 1u) << result.err;
    EXPECT_NE(result.err.find("Sectors written: 0, unchanged: 0, total: 1 - sector 17 failed\n"), std::string::npos)
        << result.err;

    // What the summary says is what the flash holds.
    ASSERT_EQ(control(std::string("flash-reset-at ") + kSerial + " 0"), "ok");
    EXPECT_TRUE(flash(0x10000, 0x1000) == data.substr(0, 0x1000));
    // This sector was erased and only some of its sixteen pages were started, so it cannot match.
    // What it does hold is left open.
    EXPECT_FALSE(flash(0x11000, 0x1000) == data.substr(0x1000, 0x1000));
    // The load stops at the failure, so the third sector is still erased.
    EXPECT_TRUE(flash(0x12000, 0x1000) == std::string(0x1000, '\xFF'));
}

// The unplug strikes at a moment that varies from run to run, so the failed sector is read from
// the message and the other expectations are worked out from it.
TEST_F(FlashSafetyTest, AProbeUnpluggedMidLoadNamesTheSectorAndTheWrittenOnesHoldTheData)
{
    // Sixteen sectors at 0x20000; the probe goes once a few are programmed.
    const std::string data = pattern(0x10000, 6);
    // The watcher is a process of its own: forking the stub from a program
    // with a second thread could leave the child stuck on a lock before exec.
    const pid_t watcher = ::fork();
    ASSERT_GE(watcher, 0);
    // The child leaves through _exit on each path, which skips the exit handlers and the fixture's
    // cleanup; those belong to the parent.
    if (watcher == 0) {
        // Each round sleeps at least 1 ms, so the child gives up with status 1 after a minute or
        // more if the pages do not come.
        for (int i = 0; i < 60000; ++i) {
            std::istringstream in(control(std::string("flash-commands ") + kSerial));
            std::string ok;
            // Starting from zero keeps a refused or short reply from passing for 40 pages.
            unsigned erases = 0, words = 0, pages = 0;
            in >> ok >> erases >> words >> pages;
            // 40 pages are two sectors of 16 and half of a third, out of 256 for the whole load,
            // so much of the load is left to interrupt. The exit status tells the parent whether
            // the unplug was accepted.
            if (ok == "ok" && pages >= 40)
                ::_exit(control(std::string("unplug ") + kSerial) == "ok" ? 0 : 1);
            ::usleep(1000);
        }
        ::_exit(1);
    }
    const stubtest::RunResult result = load_binary(data, 0x20000);
    // The wait comes after the load because the child has to poll while the stub is running.
    int status = 0;
    ::waitpid(watcher, &status, 0);
    // A child that gave up or was killed by a signal does not count as an unplug.
    const bool unplugged = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ASSERT_TRUE(unplugged) << result.err;
    EXPECT_EQ(result.exit_code, 1) << result.err;
    const std::size_t at = result.err.find("Ef: Flash programming failed in sector ");
    ASSERT_NE(at, std::string::npos) << result.err;
    // Cut down to the one line, so that the searches below cannot match text elsewhere in the
    // output.
    const std::string line = result.err.substr(at, result.err.find('\n', at) - at);
    EXPECT_NE(line.find("(probe lost: "), std::string::npos) << line;
    // "... in sector N at 0x... (probe lost: ...) - sectors already written: 32-M (...)"
    unsigned failed = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Ef: Flash programming failed in sector %u", &failed), 1) << line;
    // 0x20000 is sector 32, so a higher number means at least one sector was completed. The sums
    // below rely on that, as failed - 32 is the number of completed sectors.
    ASSERT_GT(failed, 32u) << line;
    char written[64];
    // The last sector written is failed - 1, and its last byte lies just below the failed sector.
    // With failed at 35 the text is 32-34 (0x00020000-0x00022FFF).
    std::snprintf(written, sizeof written, "sectors already written: %s%u (0x00020000-0x%08X)",
                  failed == 33 ? "" : "32-", failed - 1, 0x1000u * failed - 1);
    if (failed == 33)
        std::snprintf(written, sizeof written, "sectors already written: 32 (0x00020000-0x00020FFF)");
    EXPECT_NE(line.find(written), std::string::npos) << line;
    EXPECT_EQ(count_of(result.err, "Sectors written: 1, unchanged: 0, total: 1\n"), failed - 32) << result.err;

    // The target is still there behind the unplugged probe: the sectors named
    // as written hold the data, the failed one does not.
    const std::uint32_t done = (failed - 32) * 0x1000;
    // With failed at 35, done is 0x3000: the data has to match over 0x20000-0x22FFF, and the
    // failed sector starts at 0x23000.
    EXPECT_TRUE(flash(0x20000, done) == data.substr(0, done));
    EXPECT_FALSE(flash(0x20000 + done, 0x1000) == data.substr(done, 0x1000));
}

// Nothing is loaded first, so the flash reads as FF bytes. Neighbouring bytes of the pattern
// differ, so no word of the file is FFFFFFFF and each one is a mismatch.
TEST_F(FlashSafetyTest, VerifyAgainstErasedFlashReadsEachByteOnce)
{
    const std::string file = path("odd.bin");
    // 0xFC74 is 64628 bytes: whole words, but not a whole number of sectors or 256-byte pages. The
    // range ends at 0x3FC73, inside the area.
    elftest::write_file(file, pattern(0xFC74, 7));
    const auto result = stub({"--flash-verify", file, "--load-base", "0x30000"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    // The total has to equal the file's length; a part read twice and counted twice would raise
    // it.
    EXPECT_NE(result.err.find("Nt: Read 0xFC74 bytes in "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("- verify FAILED\n"), std::string::npos) << result.err;
    // The listing stops at 20 words, although all 16157 differ.
    EXPECT_EQ(count_of(result.err, "' != flash FFFFFFFF '....'\n"), 20u) << result.err;
    EXPECT_NE(result.err.find("Nt: @00030000 - file "), std::string::npos) << result.err;
    // 0x30000 + 19 * 4 is 0x3004C, the twentieth word counted from the base.
    EXPECT_NE(result.err.find("Nt: @0003004C - file "), std::string::npos) << result.err;
}

} // namespace
