// The blocks of ELF and binary files as the command-line flash operations see
// them: walk order, the sorted walk's joins, and refused files.
#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/main/image_blocks.h"
#include "tests/gdbserver/session/elf_writer.h"
#include "tests/probeserver/server_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gdbstub;

namespace {

// Checks how the image walkers turn ELF and binary files into blocks. Each test writes small files
// into a temporary folder and walks them with collect as the callback, then compares the copies
// gathered in a vector of Seen, or the stderr text when a file is refused. The field following
// holds the start of the next block in walk order; for the single block of a binary file it is
// that block's end.
struct Seen {
    std::uint32_t address;
    std::string bytes;
    std::uint32_t following;
};

// user must point to a vector of Seen. The bytes are copied, so the tests can compare them after
// the walk has returned.
bool collect(const MemoryBlock &b, void *user)
{
    static_cast<std::vector<Seen> *>(user)->push_back(
        {b.address, std::string(reinterpret_cast<const char *>(b.data), b.length), b.following});
    return true;
}

class ImageBlocksTest : public ::testing::Test
{
protected:
    quiver::test::TempFolder folder;
    // Returns the full path, while the messages expected below quote the bare file name.
    std::string file(const std::string &name, const std::string &content)
    {
        const std::string path = (folder.path() / name).string();
        elftest::write_file(path, content);
        return path;
    }
};

TEST_F(ImageBlocksTest, SortedWalkJoinsAdjacentBlocksInAddressOrder)
{
    // The segments are listed from the highest address down, so the order has to come from the
    // walk. 0x1000 + 4 is 0x1004, so A and B meet and are joined; the gap from 0x1008 to 0x2000
    // keeps C apart.
    const std::string path = file("parts.elf",
                                  elftest::elf_image({{0x2000, "CCCC"}, {0x1004, "BBBB"}, {0x1000, "AAAA"}}));
    std::vector<Seen> seen;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(for_each_elf_block_sorted(path.c_str(), collect, &seen));
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].address, 0x1000u);
    EXPECT_EQ(seen[0].bytes, "AAAABBBB");
    // The start of the next block, not the end of this one at 0x1008.
    EXPECT_EQ(seen[0].following, 0x2000u);
    EXPECT_EQ(seen[1].address, 0x2000u);
    EXPECT_EQ(seen[1].bytes, "CCCC");
}

TEST_F(ImageBlocksTest, FileOrderWalkKeepsTheBlocksApart)
{
    const std::string path = file("parts.elf", elftest::elf_image({{0x1004, "BBBB"}, {0x1000, "AAAA"}}));
    std::vector<Seen> seen;
    EXPECT_TRUE(for_elf_file(path.c_str(), collect, &seen));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].address, 0x1004u);
    // The next block in file order, which here lies below the current one, so following may be
    // less than address.
    EXPECT_EQ(seen[0].following, 0x1000u);
}

TEST_F(ImageBlocksTest, RefusedFilesSayWhy)
{
    struct Case {
        const char *name;
        std::string content;
        const char *message;
    };
    // In wrap.elf 0xFFFFFFF0 + 0x20 is 0x100000010, which needs more than 32 bits. For text.elf
    // just the start of the message is checked, not the reason after it.
    const Case cases[] = {
        {"empty.elf", elftest::elf_image({{0x1000, "", 0, 0, 0x100}}),
         "Et:57: ELF file has no initialized code/data: 'empty.elf'\n"},
        {"overlap.elf", elftest::elf_image({{0x1000, "AAAAAAAA"}, {0x1004, "BBBB"}}),
         "Et:55: Invalid ELF file 'overlap.elf': blocks at 0x00001000 and 0x00001004 overlap\n"},
        {"twice.elf", elftest::elf_image({{0x1000, "AAAA"}, {0x1000, "BBBB"}}),
         "Et:55: Invalid ELF file 'twice.elf': blocks at 0x00001000 and 0x00001000 overlap\n"},
        {"past.elf", elftest::elf_image({{0x1000, "AAAA", 0, 0x10000}}),
         "Et:55: Invalid ELF file 'past.elf': segment 0 lies past the end of the file\n"},
        {"wrap.elf", elftest::elf_image({{0xFFFFFFF0u, std::string(0x20, 'W')}}),
         "Et:55: Invalid ELF file 'wrap.elf': segment 0 runs past the 32-bit address space\n"},
        {"text.elf", "not an image", "Et:55: Invalid ELF file 'text.elf': "},
    };
    for (const Case &c : cases) {
        const std::string path = file(c.name, c.content);
        std::vector<Seen> seen;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(for_each_elf_block_sorted(path.c_str(), collect, &seen)) << c.name;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        // The whole file has to be judged before a block is handed out: in overlap.elf the first
        // block is valid by itself, and even that one must not arrive.
        EXPECT_TRUE(seen.empty()) << c.name;
    }
    ::testing::internal::CaptureStderr();
    // The null user works only because a file that cannot be opened yields no block; collect would
    // dereference it.
    EXPECT_FALSE(for_elf_file((folder.path() / "missing.elf").c_str(), collect, nullptr));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Et:56: Cannot open ELF file 'missing.elf': "),
              std::string::npos);
}

TEST_F(ImageBlocksTest, BinaryFileIsOneBlockAtTheBase)
{
    const std::string path = file("ten.bin", "0123456789");
    std::vector<Seen> seen;
    EXPECT_TRUE(for_binary_file(path.c_str(), 0x1000, collect, &seen));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].address, 0x1000u);
    EXPECT_EQ(seen[0].bytes, "0123456789");
    // The ten bytes end at 0x1000 + 10, which is 0x100A.
    EXPECT_EQ(seen[0].following, 0x100Au);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(for_binary_file((folder.path() / "none.bin").c_str(), 0, collect, &seen));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Et:58: Cannot open binary file 'none.bin'\n");
}

} // namespace
