/*
 * Drives Chip_supp over an in-process simulated target, from finding the chip through set-up,
 * memory regions and plug-ins to creating flash drivers. Tests fill in remote, build a connected
 * chip with make_chip, usually call ChipInitialize to settle chip name and part file, and then
 * pass one XML_InfoListParse to ChipSetupTarget and the calls that follow it. Functions that
 * return text report success with null. Results are checked in the chip's fields, in the messages
 * gathered by record, and in captured standard error, which carries different lines from the
 * callback.
 */
#include "gdbserver/target/chip/chip_supp.h"

#include "gdbserver/common/dir_path.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/flash/flash_torvane.h"
#include "tests/gdbserver/flash/driver_image.h"
#include "tests/gdbserver/processor/sim_emu.h"
#include "tests/standins/elf/elf32_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quiver::test;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Global because the message callback has no user argument through which a test could pass its own
// list. SetUp of the fixture empties it, so messages do not carry over between tests.
std::vector<std::string> g_messages;

// Level and text are joined into one string, such as "1:Torvane: SIMM7", so a single comparison
// checks both.
void record(const char *text, int level)
{
    g_messages.push_back(std::to_string(level) + ":" + text);
}

TEST(PathFileNameTest, FileNamePartOfAPath)
{
    // Slash, backslash and colon each end a directory part, and the last of them counts: "a\\b/c"
    // gives c. Null and empty paths give null, but "dir/" gives an empty string, so callers have
    // to tell the two apart.
    struct Case {
        const char *path;
        const char *name;
    } cases[] = {{"C:\\a\\b.exe", "b.exe"}, {"C:x", "x"},       {"", nullptr}, {nullptr, nullptr},
                 {"/opt/x/y.so", "y.so"},   {"plain", "plain"}, {"dir/", ""},  {"a\\b/c", "c"}};
    for (const Case &c : cases) {
        const char *got = PathFileName(c.path);
        if (c.name == nullptr) {
            EXPECT_EQ(got, nullptr) << (c.path ? c.path : "(null)");
        } else {
            EXPECT_STREQ(got, c.name) << c.path;
        }
    }
}

// Base for the tests that need a chip. The constructor of Chip_supp receives the address of
// remote, so a test sets vendor, package and plug-in before it calls make_chip.
class ChipSuppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_messages.clear();
        part_dirs.Add(CHIPDATA_DIR);
        remote.part_directories = &part_dirs;
        remote.vendor = "Torvane";
    }

    // A chip over the in-process simulator, connected to its MEM-AP.
    std::unique_ptr<Chip_supp> make_chip()
    {
        // A second make_chip call overwrites emu, which then refers to the emulator of the newest
        // chip.
        emu = new SimEmu(target);
        EXPECT_EQ(emu->EmuConnect(0, false, nullptr, nullptr, 0, nullptr, nullptr), nullptr);
        // Output from construction and connection is swallowed, so that a test's own capture
        // starts with what it wants to check. GoogleTest allows one standard error capture at a
        // time, so make_chip must not be called while another is running.
        CaptureStderr();
        auto chip = std::make_unique<Chip_supp>(emu, &remote);
        const char *text = chip->MemConnectToAP(kMemApNone, -2, nullptr);
        GetCapturedStderr();
        EXPECT_EQ(text, nullptr) << text;
        // Later waits return at once. The connection above still ran with the chip's own sleep
        // function.
        chip->sleep = [](unsigned) {};
        // Registered after the connection, so g_messages holds nothing that was said while
        // connecting.
        chip->ChipRegisterMessageCB(record);
        return chip;
    }

    // Compares whole lines, so the level prefix must be given too.
    bool has(const std::string &line) const
    {
        for (const std::string &m : g_messages)
            if (m == line)
                return true;
        return false;
    }

    TargetSim::Target target;
    Gdb_remote remote;
    DirPath_Impl part_dirs{'/', ':', 4};
    SimEmu *emu = nullptr;
};

TEST_F(ChipSuppTest, InitializeFindsTheChipOrSaysWhereItLooked)
{
    remote.package = "cm3"; // dropped: the default chip is taken
    auto chip = make_chip();
    ASSERT_TRUE(chip->ChipInitialize());
    EXPECT_STREQ(chip->chip_name(), "SIMM7");
    EXPECT_EQ(chip->part_file(), "torvane_simm7.xml");

    remote.package = "NOPE";
    auto unknown = make_chip();
    CaptureStderr();
    EXPECT_FALSE(unknown->ChipInitialize());
    const std::string out = GetCapturedStderr();
    // Searched for as a fragment, because the message goes on with the places that were looked in.
    EXPECT_NE(out.find("Nc: Didn't find chip 'NOPE' vendor 'Torvane' in "), std::string::npos) << out;
    EXPECT_NE(out.find("Ea: part information directories:\nEa: -x \"" CHIPDATA_DIR "\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Nc: chip initialization failed - Ec(04). Chip name unknown in library.\n"), std::string::npos);

    // The package is still NOPE, yet the output must be exactly the vendor error. An empty vendor
    // is therefore refused before the search for the chip has anything to report.
    remote.vendor = "";
    auto no_vendor = make_chip();
    CaptureStderr();
    EXPECT_FALSE(no_vendor->ChipInitialize());
    EXPECT_EQ(GetCapturedStderr(),
              "Nc: chip initialization failed - Ec(03). Vendor string is empty - but one is required\n");
}

TEST_F(ChipSuppTest, SetupTakesOverThePartAndListsTheRegions)
{
    remote.package = "SIMM7";
    auto chip = make_chip();
    ASSERT_TRUE(chip->ChipInitialize());
    // Built after ChipInitialize, which settles the chip name used here. The same object then
    // serves set-up, the region walk and ChipTargetInit, so it must live through them and set-up
    // must come first.
    XML_InfoListParse parse(chip->vendor, chip->chip_name(), nullptr);
    ASSERT_EQ(chip->ChipSetupTarget(&parse, false), nullptr);
    EXPECT_TRUE(has("1:Torvane: SIMM7"));
    EXPECT_STREQ(chip->version, "1.0");
    EXPECT_STREQ(chip->family_name, "Simulated Cortex-M7");
    EXPECT_STREQ(chip->full_chip_name, "Torvane SIMM7");
    EXPECT_EQ(chip->part_id, 0x0D720001u);
    EXPECT_STREQ(chip->flash_driver, "sim_flash_v2.elf");
    EXPECT_EQ(chip->system_reset_kind, 3);
    EXPECT_EQ(chip->core_reset_kind, 3);
    EXPECT_TRUE(chip->has_flash);
    EXPECT_TRUE(chip->clock_accurate);
    EXPECT_STREQ(chip->flash_areas_registry().default_driver_name(), "sim_flash_v2.elf");

    std::vector<std::string> flash;
    // The user pointer carries the vector because a lambda with captures cannot become a plain
    // function pointer. Returning true asks for the next region.
    ASSERT_EQ(chip->ChipEnumMemoryRegions(
                  &parse,
                  [](void *user, const char *name, std::uint32_t start, std::uint32_t size, const char *driver) {
                      char line[200];
                      std::snprintf(line, sizeof line, "%s 0x%X 0x%X %s", name, start, size, driver);
                      static_cast<std::vector<std::string> *>(user)->push_back(line);
                      return true;
                  },
                  &flash),
              nullptr);
    // Only the flash region is listed here, although the memory map checked below also holds
    // RamLoc128.
    EXPECT_EQ(flash, (std::vector<std::string>{"MFlash256 0x0 0x40000 sim_flash_v2.elf"}));
    std::string regions;
    // The map is a linked list ended by null, and its order is part of the expected text. The RAM
    // entry must have an empty driver string, not a null one, since %s needs a valid pointer.
    for (const Memory_type *m = chip->memory_map; m != nullptr; m = m->next) {
        char line[200];
        std::snprintf(line, sizeof line, "%s kind %u 0x%08X[0x%X] ro %d wo %d volatile %d program %d driver '%s'\n",
                      m->name, m->kind, m->start, m->size, m->read_only, m->write_only, m->is_volatile, m->programmable,
                      m->flash_driver);
        regions += line;
    }
    // The sizes agree with the names: 0x40000 is 256 KiB and 0x20000 is 128 KiB. Flash is both
    // read-only and programmable, so read_only does not rule out programming through the driver.
    EXPECT_EQ(regions, "MFlash256 kind 2 0x00000000[0x40000] ro 1 wo 0 volatile 0 program 1 driver 'sim_flash_v2.elf'\n"
                       "RamLoc128 kind 8 0x20000000[0x20000] ro 0 wo 0 volatile 1 program 0 driver ''\n");
    EXPECT_EQ(chip->ChipTargetInit(&parse), nullptr);
    EXPECT_EQ(chip->peripheral_file(), "torvane_simm7_periph.xml");
}

TEST_F(ChipSuppTest, SetupWithoutChipNameOrPartFails)
{
    auto chip = make_chip();
    // ChipInitialize is skipped in both halves. First there is no chip name at all, then a name
    // that no part information covers. The returned text is the same, and the line on standard
    // error tells which chip was missing.
    XML_InfoListParse parse("Torvane", nullptr, nullptr);
    EXPECT_STREQ(chip->ChipSetupTarget(&parse, false),
                 "Ec(01). Bad flash driver initialization, Invalid part, XML, or configuration.");
    remote.package = "OTHER";
    auto other = make_chip();
    XML_InfoListParse none("Torvane", "OTHER", nullptr);
    CaptureStderr();
    EXPECT_STREQ(other->ChipSetupTarget(&none, false),
                 "Ec(01). Bad flash driver initialization, Invalid part, XML, or configuration.");
    EXPECT_NE(GetCapturedStderr().find("Nc: required information about Torvane chip OTHER not found\n"),
              std::string::npos);
}

TEST_F(ChipSuppTest, WithoutPluginTheBaseAnswers)
{
    auto chip = make_chip();
    // Filled beforehand so that the base's own answer, "Unknown", is seen to replace it.
    char cause[128] = "x";
    chip->PrcStateGetResetCause(cause, false);
    EXPECT_STREQ(cause, "Unknown");
    // Null means success here. With a plug-in loaded that lacks this entry point, the same call
    // returns kNoPluginSupport instead.
    EXPECT_EQ(chip->ChipSetXtalPll(12000000, 4), nullptr);
    EXPECT_EQ(chip->ChipSwvSupport(1, 2, 3, 4, 5, 6), 1);
    EXPECT_STREQ(chip->MemBFaultErr(0x1234), "Em(12). Target rejected debug access at location 0x00001234");
    // Traced: the probe's diagnostics would follow; a failed query leaves the text as it was.
    chip->trace_mask = 0x10000;
    EXPECT_STREQ(chip->MemDPFaultErr(0x10), "Em(17). Debug port inaccessible after access at location 0x00000010");
}

class PluginTest : public ChipSuppTest
{
protected:
    void SetUp() override
    {
        // The base part runs first, as it sets up remote with the vendor and directories that the
        // plug-in tests also need.
        ChipSuppTest::SetUp();
        remote.package = "SIMM7";
    }
    // The plug-ins are built into Library/ beside this fake program path.
    std::unique_ptr<Chip_supp> make_plugin_chip(const char *name)
    {
        remote.chip_plugin = name;
        auto chip = make_chip();
        // Can be set after construction because the plug-in is opened in ChipInitialize, but it
        // has to be in place before that call.
        chip->executable_path = std::string(PLUGIN_DIR) + "/test_program";
        return chip;
    }
};

TEST_F(PluginTest, EntryPointsOverrideDeclineOrAreMissing)
{
    auto chip = make_plugin_chip("libtest_chip_plugin.so");
    ASSERT_TRUE(chip->ChipInitialize());
    ASSERT_NE(chip->plugin(), nullptr);
    // The plug-in exports a pointer variable, and the loader stores the address of the host's chip
    // in it. The extra dereference reads that variable.
    EXPECT_EQ(*chip->plugin()->chip, chip.get());
    EXPECT_NE(chip->plugin()->ChipSetup, nullptr);
    EXPECT_EQ(chip->plugin()->ChipSetXtalPll, nullptr);

    // ChipSetup answered: no built-in set-up, no part information.
    XML_InfoListParse parse(chip->vendor, chip->chip_name(), nullptr);
    EXPECT_EQ(chip->ChipSetupTarget(&parse, true), nullptr);
    // The part name stays empty because a ChipSetup that answers replaces the built-in set-up,
    // which would have filled it from the part file.
    EXPECT_STREQ(chip->part_name, "");
    EXPECT_FALSE(has("1:Torvane: SIMM7"));

    // An entry point may answer one call and decline the next: 0x1001 gets the plug-in's text,
    // while 0x1000 falls through to the base text.
    EXPECT_STREQ(chip->MemBFaultErr(0x1001), "Ec: plug-in bus fault");
    EXPECT_STREQ(chip->MemBFaultErr(0x1000), "Em(12). Target rejected debug access at location 0x00001000");
    EXPECT_EQ(chip->ChipSwvSupport(2, 0, 0, 0, 0, 0), 42);
    // An entry point the plug-in does not export gives this marker and does not fall back to the
    // base, which would have returned null.
    EXPECT_STREQ(chip->ChipSetXtalPll(1, 2), kNoPluginSupport);
    char cause[128] = "kept";
    chip->PrcStateGetResetCause(cause, false);
    // The base would have written "Unknown", so the unchanged text shows that it did not run.
    EXPECT_STREQ(cause, "kept");
    // Declined: the base start runs.
    EXPECT_NE(chip->PrcStartExecution(false, false, 0, false), kNoPluginSupport);
}

TEST_F(PluginTest, MissingPluginOrChipExportFails)
{
    auto missing = make_plugin_chip("libnot_there.so");
    CaptureStderr();
    EXPECT_FALSE(missing->ChipInitialize());
    EXPECT_EQ(GetCapturedStderr(), "Nc: chip initialization failed - Ec(05). Can't open support plugin for chip.\n");
    // The callback and standard error report the same failure with different codes, Ec(03) here
    // and Ec(05) above.
    EXPECT_TRUE(has("0:Ec(03). Library plugin not found."));
    EXPECT_EQ(missing->plugin(), nullptr);

    // This library is found but does not give the loader the chip variable it needs. It is
    // refused, and plugin() must be null afterwards, as for a missing file.
    auto no_chip = make_plugin_chip("libtest_chip_plugin_nochip.so");
    CaptureStderr();
    EXPECT_FALSE(no_chip->ChipInitialize());
    GetCapturedStderr();
    EXPECT_EQ(no_chip->plugin(), nullptr);
}

// Adds a driver file on disk for the chip to load, removed again after the test.
class FlashDriverTest : public ChipSuppTest
{
protected:
    std::string driver_file(const DriverImage &image)
    {
        // The whole image becomes one segment at the driver's load address. The process id in the
        // file name keeps test programs running in parallel apart, while a second call within one
        // test overwrites the first file.
        Elf32Segment s;
        s.address = DriverImage::kLoadBase;
        s.bytes = image.bytes();
        path = ::testing::TempDir() + "chip_driver_" + std::to_string(getpid()) + ".elf";
        EXPECT_TRUE(write_file(path, elf32_image({s})));
        return path;
    }
    void TearDown() override { unlink(path.c_str()); }
    std::string path;
};

TEST_F(FlashDriverTest, TransferBufferIsCappedAndErrorsDeleteTheDriver)
{
    auto chip = make_chip();
    const std::string file = driver_file(DriverImage{});
    // A buffer size of 0 means no wish and gives 4096, which is also the ceiling: 8192 is cut to
    // 4096, while 512 and 1 are kept.
    struct Case {
        std::uint32_t buffer, limit;
    } cases[] = {{0, 4096}, {8192, 4096}, {512, 512}, {4096, 4096}, {1, 1}};
    for (const Case &c : cases) {
        Flash_program *driver = nullptr;
        ASSERT_TRUE(chip->ChipCreateFlashDriver(&driver, "FLASH", file.c_str(), 0, 0x40000, 0, c.buffer, 0, 0));
        EXPECT_EQ(static_cast<Flash_torvane *>(driver)->transfer_limit, c.limit) << c.buffer;
        // The driver belongs to the caller once creation succeeds, and it is deleted while the
        // chip still exists.
        delete driver;
    }
    Flash_program *driver = nullptr;
    CaptureStderr();
    EXPECT_FALSE(chip->ChipCreateFlashDriver(&driver, "FLASH", nullptr, 0, 0x40000, 0, 0, 0, 0));
    EXPECT_FALSE(chip->ChipCreateFlashDriver(&driver, "FLASH", "/nonexistent/driver.elf", 0, 0x40000, 0, 0, 0, 0));
    const std::string out = GetCapturedStderr();
    EXPECT_NE(out.find("Ec: vendor chip initialization failed - Ec(07). No flash driver provided for flash region.\n"),
              std::string::npos);
    EXPECT_NE(out.find("Ec: vendor chip initialization failed - Ef: VendorFlashInit: Flash driver file not found.\n"),
              std::string::npos);
    // After a failed creation the pointer is null, so the caller has nothing to delete.
    EXPECT_EQ(driver, nullptr);
}

TEST_F(FlashDriverTest, DynamicDriverInAttachModeTakesTheRegion)
{
    auto chip = make_chip();
    // Set after make_chip, which creates the emulator that emu points to.
    emu->attach = true;
    DriverImage image;
    image.flags = 1u << 6;
    // The image states no size of its own, so the region passed to ChipCreateFlashDriver has to
    // supply base and length.
    image.flash_size = 0;
    const std::string file = driver_file(image);
    struct Case {
        // The sector must divide the length evenly. 0x3000 is 0x30 sectors of 0x100, but 0x1080 is
        // not a multiple of 0x100, so 0x80 is used, giving 0x21 sectors.
        std::uint32_t length, sector;
    } cases[] = {{0x3000, 0x100}, {0x1080, 0x80}};
    for (const Case &c : cases) {
        Flash_program *driver = nullptr;
        CaptureStderr();
        ASSERT_TRUE(chip->ChipCreateFlashDriver(&driver, "FLASH", file.c_str(), 0x08000000, c.length, 0, 0, 0, 0));
        char expected[120];
        std::snprintf(expected, sizeof expected,
                      "Nc: Can't query uninitialized dynamic flash driver in attach mode - assuming base 0x8000000 len "
                      "0x%X\n",
                      c.length);
        EXPECT_NE(GetCapturedStderr().find(expected), std::string::npos);
        EXPECT_EQ(driver->uniform_sector_size, c.sector);
        EXPECT_EQ(driver->flash_base, 0x08000000u);
        delete driver;
    }
}

} // namespace

namespace {

// Part files written for one test, found through the part-information path.
class TakeOverTest : public ChipSuppTest
{
protected:
    void SetUp() override
    {
        // Must come first, since the base sets the shared directories and vendor that are replaced
        // below. From then on CHIPDATA_DIR is no longer searched.
        ChipSuppTest::SetUp();
        dir = ::testing::TempDir() + "takeover_" + std::to_string(getpid());
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        other_dirs.Add(dir.c_str());
        remote.part_directories = &other_dirs;
        remote.vendor = "Acme";
        remote.package = "P1";
    }
    // The files go before the directory, because rmdir refuses one that is not empty. A file made
    // without write would not be in the list and would keep the directory alive.
    void TearDown() override
    {
        for (const std::string &f : files)
            unlink(f.c_str());
        rmdir(dir.c_str());
    }
    void write(const std::string &name, const std::string &text)
    {
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(write_file(path, std::vector<unsigned char>(text.begin(), text.end())));
        files.push_back(path);
    }
    // The directory file maps P1 to p1.xml, and p1.xml holds the given info elements. Both must be
    // on disk before ChipInitialize looks the chip up; set-up from the part file is left to the
    // test.
    std::unique_ptr<Chip_supp> set_up(const std::string &infos)
    {
        write("Acme_directory.xml",
              "<directory><chips vendor=\"Acme\"><chip name=\"P1\" xml_file=\"p1.xml\"/></chips></directory>");
        write("p1.xml", "<infoList vendor=\"Acme\">" + infos + "</infoList>");
        auto chip = make_chip();
        EXPECT_TRUE(chip->ChipInitialize());
        return chip;
    }

    DirPath_Impl other_dirs{'/', ':', 4};
    std::string dir;
    std::vector<std::string> files;
};

TEST_F(TakeOverTest, LaterInfoWinsAndDefaultsFillTheGaps)
{
    auto chip = set_up("<info name=\"P1\" match_ID=\"0x11\"><chip><name ver=\"9\">First</name><family>F</family>"
                       "<reset sys=\"none\" core=\"fake\"/></chip></info>"
                       "<info name=\"P1\" match_ID=\"0x22\" flash_driver=\"late.elf\"><chip><name>Second</name>"
                       "<reset sys=\"??\" core=\"??\"/>"
                       "<memory id=\"Flash\" type=\"Flash\"/><memory id=\"RAM\" type=\"RAM\"/>"
                       "<memoryInstance id=\"Lost\" derived_from=\"Nowhere\" location=\"0x1000\" size=\"0x100\"/>"
                       "<memoryInstance id=\"Loose\" location=\"0x2000\" size=\"0x100\"/>"
                       "<memoryInstance id=\"F\" derived_from=\"flash\" location=\"0x0\" size=\"0x800\"/>"
                       "<memoryInstance id=\"R\" derived_from=\"RAM\" location=\"0x20000000\" size=\"0x400\"/>"
                       "</chip></info>");
    XML_InfoListParse parse(chip->vendor, chip->chip_name(), nullptr);
    // Read before set-up, because an unknown core reset must leave this value alone, whatever it
    // was.
    const int core_before = chip->core_reset_kind;
    ASSERT_EQ(chip->ChipSetupTarget(&parse, false), nullptr);
    EXPECT_STREQ(chip->part_name, "Second");
    EXPECT_EQ(chip->part_id, 0x22u);
    EXPECT_STREQ(chip->version, "unknown");
    EXPECT_STREQ(chip->family_name, "????");
    EXPECT_STREQ(chip->flash_driver, "late.elf");
    EXPECT_EQ(chip->system_reset_kind, 1);         // "??": unknown
    EXPECT_EQ(chip->core_reset_kind, core_before); // "??": unchanged
    EXPECT_TRUE(chip->has_flash);

    std::vector<std::string> names;
    ASSERT_EQ(chip->ChipEnumMemoryRegions(
                  &parse,
                  [](void *user, const char *name, std::uint32_t, std::uint32_t, const char *) {
                      static_cast<std::vector<std::string> *>(user)->push_back(name);
                      return true;
                  },
                  &names),
              nullptr);
    // Of the four instances, Lost names a definition that does not exist and Loose names none, so
    // both drop out. R is RAM and not listed here. F remains, its "flash" matching the id Flash
    // despite the case.
    EXPECT_EQ(names, (std::vector<std::string>{"F"}));
    EXPECT_TRUE(has("0:Memory Instance Lost: cannot find matching definition Nowhere"));
    int regions = 0;
    for (const Memory_type *m = chip->memory_map; m != nullptr; m = m->next)
        ++regions;
    // F and R; the two instances without a definition do not reach the map either.
    EXPECT_EQ(regions, 2);
    // A refusing callback ends the walk with the failure text.
    EXPECT_STREQ(
        chip->ChipEnumMemoryRegions(
            &parse, [](void *, const char *, std::uint32_t, std::uint32_t, const char *) { return false; }, nullptr),
        "Nc: enumeration of memory regions in XML informatoin failed");
}

TEST_F(TakeOverTest, NameVersionAttributeAndText)
{
    auto chip = set_up("<info name=\"P1\"><chip><name ver=\"2.5\">Named</name><vendor>AcmeCo</vendor>"
                       "<reset sys=\"fake\" core=\"none\"/></chip></info>");
    XML_InfoListParse parse(chip->vendor, chip->chip_name(), nullptr);
    ASSERT_EQ(chip->ChipSetupTarget(&parse, false), nullptr);
    EXPECT_STREQ(chip->version, "2.5");
    EXPECT_STREQ(chip->part_name, "Named");
    // The vendor in the full name is the one the chip was looked up with, Acme, and not the AcmeCo
    // of the vendor element.
    EXPECT_STREQ(chip->full_chip_name, "Acme Named");
    // The reset words become numbers: "fake" gives 2 and "none" gives 0.
    EXPECT_EQ(chip->system_reset_kind, 2);
    EXPECT_EQ(chip->core_reset_kind, 0);
    EXPECT_FALSE(chip->has_flash);
}

TEST_F(TakeOverTest, NoMatchingInfoIsReported)
{
    // The directory file still lists P1, so ChipInitialize succeeds inside set_up. The mismatch
    // comes out only when set-up reads p1.xml and finds P2.
    auto chip = set_up("<info name=\"P2\"><chip><name>Other</name></chip></info>");
    XML_InfoListParse parse(chip->vendor, chip->chip_name(), nullptr);
    CaptureStderr();
    EXPECT_STREQ(chip->ChipSetupTarget(&parse, false),
                 "Ec(01). Bad flash driver initialization, Invalid part, XML, or configuration.");
    GetCapturedStderr();
    EXPECT_TRUE(has("0:XML Error in part info file p1.xml: no matching info 'P1'"));
}

} // namespace
