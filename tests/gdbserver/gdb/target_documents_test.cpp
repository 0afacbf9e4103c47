// The target description for each core family and part against golden files
// (regenerated only on purpose, with QUIVER_REGENERATE_GOLDEN=1), and the
// page cache's reads counted on a fake target.
#include "gdbserver/session/gdb/page_cache.h"
#include "gdbserver/session/gdb/target_documents.h"
#include "tests/gdbserver/gdb/fake_target.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// One golden file and the arguments that must produce it. `golden` is a file name below GOLDEN_DIR
// and also supplies the test's name.
struct DescriptionCase {
    const char *golden;
    const char *family;
    uint32_t part;
    bool fpu;
    const char *fpuName;
};

class TargetDescription : public ::testing::TestWithParam<DescriptionCase>
{
};

TEST_P(TargetDescription, MatchesItsGolden)
{
    const DescriptionCase &c = GetParam();
    const std::string xml = gdbstub::target_description_xml(c.family, c.part, c.fpu, c.fpuName);
    const std::string path = std::string(GOLDEN_DIR) + "/" + c.golden;
    // The regeneration branch rewrites the file before it is read back below, so in that mode the
    // comparison sees the text just written and cannot detect a changed description.
    if (std::getenv("QUIVER_REGENERATE_GOLDEN") != nullptr)
        std::ofstream(path) << xml;
    // A file that cannot be opened reads as an empty string, so a missing golden shows up as a
    // mismatch with its path in the message.
    std::ifstream in(path);
    const std::string golden((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(xml, golden) << path;
}

// The second case spells the family in lower case, so a case-sensitive family match would fail it.
// The two 0xC27 cases differ in the FPU flag and have separate goldens.
INSTANTIATE_TEST_SUITE_P(Cores, TargetDescription,
                         ::testing::Values(DescriptionCase{"target_c20.xml", "Cortex-M", 0xC20, false, ""},
                                           DescriptionCase{"target_c27_fpu.xml", "cortex-m", 0xC27, true, ""},
                                           DescriptionCase{"target_c27.xml", "Cortex-M", 0xC27, false, ""},
                                           DescriptionCase{"target_d21_fpu.xml", "Cortex-M", 0xD21, true, ""},
                                           DescriptionCase{"target_arm9_vfp.xml", "ARM9", 0, true, "vfp9"}),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so the extension is cut off: "target_c20.xml"
                             // becomes "target_c20".
                             std::string name = info.param.golden;
                             return name.substr(0, name.find('.'));
                         });

TEST(TargetDescriptionTest, OtherFamiliesGetNoDocument)
{
    EXPECT_EQ(gdbstub::target_description_xml("Cortex-A", 0xC09, false, ""), "");
    // A null family and a null FPU name must be accepted and give the same empty result as an
    // unsupported family.
    EXPECT_EQ(gdbstub::target_description_xml(nullptr, 0, false, nullptr), "");
}

// A fake target whose memory is one flash and one RAM region, counting reads.
class CountingTarget : public FakeTarget
{
public:
    int reads = 0;
    unsigned lastLength = 0;
    std::vector<uint8_t> flash = std::vector<uint8_t>(0x4000);

    bool hasMemoryRegions() override { return true; }
    // Each mask must equal one single bit to match; a mask combining both kinds reports no region.
    // `last` is inclusive, so 0x4000 bytes of flash end at 0x3FFF.
    int memoryRegions(uint32_t kindMask, uint32_t *first, uint32_t *last, int) override
    {
        if (kindMask == (1u << 2)) {
            first[0] = 0;
            last[0] = static_cast<uint32_t>(flash.size() - 1);
            return 1;
        }
        if (kindMask == (1u << 8)) {
            first[0] = MEMORY_BASE;
            last[0] = MEMORY_BASE + MEMORY_SIZE - 1;
            return 1;
        }
        return 0;
    }
    // Counts calls rather than bytes, for flash and RAM alike, which lets a test tell a cache hit
    // (count unchanged) from a block fill. A null return means success.
    const char *readMemory(uint32_t address, unsigned items, unsigned itemSize, void *destination) override
    {
        ++reads;
        lastLength = items * itemSize;
        if (address < flash.size()) {
            std::memcpy(destination, flash.data() + address, items * itemSize);
            return nullptr;
        }
        return FakeTarget::readMemory(address, items, itemSize, destination);
    }
};

TEST(PageCacheTest, FlashReadsShareABlockAcrossStopsAndRamIsReadAgain)
{
    CountingTarget target;
    // The byte at address i is the low byte of i * 7, so neighbouring bytes differ and a wrong
    // offset into a block is noticed. Address 0x2064 holds 0xBC.
    for (size_t i = 0; i < target.flash.size(); ++i)
        target.flash[i] = static_cast<uint8_t>(i * 7);
    GdbPageCache cache;
    cache.setTarget(&target);
    uint8_t a[8] = {}, b[8] = {};
    ASSERT_EQ(cache.read(0x2000, 2, 4, a), nullptr);
    ASSERT_EQ(cache.read(0x2064, 2, 4, b), nullptr);
    EXPECT_EQ(target.reads, 1) << "two flash reads 100 bytes apart cost one block read";
    EXPECT_EQ(target.lastLength, GdbPageCache::BLOCK_SIZE);
    EXPECT_EQ(cache.block(0).start, 0x2000u - GdbPageCache::LEAD) << "block 0 fills first, 1 KB ahead";
    EXPECT_EQ(b[0], static_cast<uint8_t>(0x2064 * 7));
    // Plays the part of a stop. The next read lies inside the flash block already held, so the
    // count must stay at 1.
    cache.invalidateAll();
    ASSERT_EQ(cache.read(0x2010, 1, 4, a), nullptr);
    EXPECT_EQ(target.reads, 1) << "flash blocks stay usable after a stop";

    ASSERT_EQ(cache.read(FakeTarget::MEMORY_BASE + 0x10, 1, 4, a), nullptr);
    EXPECT_EQ(target.reads, 2);
    ASSERT_EQ(cache.read(FakeTarget::MEMORY_BASE + 0x20, 1, 4, a), nullptr);
    EXPECT_EQ(target.reads, 2);
    cache.invalidateAll();
    // Changes the memory behind the cache's back, so 0x5A can be seen only if the block is fetched
    // again.
    target.memory[0x20] = 0x5A;
    ASSERT_EQ(cache.read(FakeTarget::MEMORY_BASE + 0x20, 1, 1, a), nullptr);
    EXPECT_EQ(target.reads, 3) << "a RAM block is read again after a stop";
    EXPECT_EQ(a[0], 0x5A);
}

TEST(PageCacheTest, AReadLongerThanABlockIsCompletedAndWritesLeaveNoStaleBytes)
{
    CountingTarget target;
    for (size_t i = 0; i < target.flash.size(); ++i)
        target.flash[i] = static_cast<uint8_t>(i);
    GdbPageCache cache;
    cache.setTarget(&target);
    std::vector<uint8_t> out(0x2000);
    // 0x800 items of 4 bytes span 0x1000 to 0x2FFF. Checking each byte catches a gap or a repeat
    // where the cache joins its parts.
    ASSERT_EQ(cache.read(0x1000, 0x800, 4, out.data()), nullptr);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], static_cast<uint8_t>(0x1000 + i)) << i;

    uint8_t word[4] = {};
    ASSERT_EQ(cache.read(FakeTarget::MEMORY_BASE + 0x100, 1, 4, word), nullptr);
    const uint8_t written[4] = {1, 2, 3, 4};
    // Two halfwords cover offsets 0xFE to 0x101, which straddles the start of the word read
    // before. Its first two bytes must therefore become 3 and 4, the tail of `written`.
    ASSERT_EQ(cache.write(FakeTarget::MEMORY_BASE + 0xFE, 2, 2, written), nullptr);
    ASSERT_EQ(cache.read(FakeTarget::MEMORY_BASE + 0x100, 1, 4, word), nullptr);
    EXPECT_EQ(word[0], 3);
    EXPECT_EQ(word[1], 4);
}

} // namespace
