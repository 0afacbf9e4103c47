/*
 * Opens small ELF images through ELF_file and checks which segments come back, what the error text
 * says and whether a failure counts as a format error. A test builds bytes with elf32_image, turns
 * them into a path with file(), and passes that to ElfOpen before it asks ElfGetMemoryData for
 * segments. Malformed images come from the writer's overrides or from patching single header bytes
 * of a finished image. One reader serves a whole table of failing files, so each failed open must
 * leave it without segments and ready for the next.
 */
#include "standins/elf/elf_file.h"

#include "tests/standins/elf/elf32_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

class ElfFileTest : public ::testing::Test
{
protected:
    // The process id keeps parallel runs apart and the counter keeps the files of one test apart.
    // The path is recorded even when the write fails, and TearDown ignores the result of unlink.
    std::string file(const std::vector<unsigned char> &bytes)
    {
        std::string path = ::testing::TempDir() + "elf_file_test_" + std::to_string(getpid()) + "_" +
                           std::to_string(count_++) + ".elf";
        EXPECT_TRUE(write_file(path, bytes));
        paths_.push_back(path);
        return path;
    }
    void TearDown() override
    {
        for (const std::string &p : paths_)
            unlink(p.c_str());
    }

    ELF_file elf;
    // Tests preset this to the opposite of what they expect, so an ElfOpen that never writes it is
    // caught.
    bool invalid = false;
    char error[ELF_file::kErrorTextSize] = "";

private:
    std::vector<std::string> paths_;
    int count_ = 0;
};

TEST_F(ElfFileTest, LoadableSegmentsByKindInHeaderOrder)
{
    std::vector<Elf32Segment> segments(4);
    segments[0].address = 0x20000000;
    segments[0].bytes = {1, 2, 3, 4};
    segments[1].address = 0x20001000; // no file bytes: kind 0
    segments[1].mem_size = 0x100;
    segments[2].type = 4; // PT_NOTE: not loadable
    segments[2].bytes = {9, 9};
    segments[3].address = 0x08000000;
    segments[3].bytes = {5, 6};
    // The temporary path string lives until the end of the full expression, so its c_str() stays
    // valid during the call.
    ASSERT_TRUE(elf.ElfOpen(file(elf32_image(segments)).c_str(), &invalid, error)) << error;
    uint32_t address = 0, length = 0;
    const unsigned char *data = nullptr;
    ASSERT_NE(elf.ElfGetMemoryData(ELF_file::kMemInitialised, 0, &address, &data, &length), 0u);
    EXPECT_EQ(address, 0x20000000u);
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(data[3], 4);
    // The index counts within one kind: header 3 is number 1 here, because headers 1 and 2 are not
    // of this kind.
    ASSERT_NE(elf.ElfGetMemoryData(ELF_file::kMemInitialised, 1, &address, &data, &length), 0u);
    EXPECT_EQ(address, 0x08000000u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(elf.ElfGetMemoryData(ELF_file::kMemInitialised, 2, &address, &data, &length), 0u);
    ASSERT_NE(elf.ElfGetMemoryData(ELF_file::kMemOther, 0, &address, &data, &length), 0u);
    EXPECT_EQ(address, 0x20001000u);
    // The length is that of the file bytes, so the memory size of 0x100 does not show up here.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(elf.ElfGetMemoryData(ELF_file::kMemOther, 1, &address, &data, &length), 0u);
    EXPECT_EQ(elf.ElfGetMemoryData(ELF_file::kMemOther, -1, &address, &data, &length), 0u);
    elf.ElfClose();
    EXPECT_EQ(elf.ElfGetMemoryData(ELF_file::kMemInitialised, 0, &address, &data, &length), 0u);
}

TEST_F(ElfFileTest, MalformedFilesAreInvalidFormat)
{
    Elf32Segment past;
    past.bytes = {1, 2, 3, 4};
    // The image is 52 + 32 + 4 = 88 bytes, so 0x1000 bytes from offset 84 cannot fit.
    past.file_size = 0x1000; // runs past the end of the file
    Elf32Segment far_offset;
    far_offset.bytes = {1};
    far_offset.file_offset = 0x7FFFFFF0;
    Elf32Segment wraps;
    // 0xFFFFFFF0 + 0x20 is 0x100000010, which is 0x10 in 32 bits.
    wraps.address = 0xFFFFFFF0;
    wraps.bytes.assign(0x20, 0);
    Elf32Segment wraps_bss;
    wraps_bss.address = 0xFFFFFF00;
    // There are no file bytes here, so only a check on the memory size can notice that 0xFFFFFF00
    // + 0x200 wraps.
    wraps_bss.mem_size = 0x200;
    // The segment of this image is bad too, so the expected text also fixes the order: the machine
    // is checked before the segments. The next image does the same for e_phentsize.
    std::vector<unsigned char> x86 = elf32_image({past});
    x86[18] = 62; // e_machine
    std::vector<unsigned char> wide = elf32_image({wraps});
    wide[42] = 56; // e_phentsize of a 64-bit header
    Elf32Segment code;
    code.address = 0x1000;
    code.bytes.assign(16, 0xAB);
    // EI_DATA big-endian: the header's fields read byte-swapped (e_machine 0x2800).
    std::vector<unsigned char> big_endian = elf32_image({code});
    // The expected text names EI_DATA and not a machine number, so this byte has to be checked
    // before e_machine.
    big_endian[5] = 2;
    // e_phnum 0xFFFF without section headers to hold the real count.
    std::vector<unsigned char> extended = elf32_image({code});
    extended[44] = 0xFF;
    extended[45] = 0xFF;
    // The same with a section header 0 whose count (sh_info) is 1.
    std::vector<unsigned char> extended_small = extended;
    // The section header goes to the end of the image, at 52 + 32 + 16 = 100, and e_shoff gets
    // that offset byte by byte, low byte first.
    const auto section_at = static_cast<std::uint32_t>(extended_small.size());
    extended_small.resize(section_at + 40, 0);
    // A count of 1 would have fitted into e_phnum itself, so the escape value 0xFFFF is not
    // justified and the file is refused.
    extended_small[section_at + 28] = 1; // sh_info
    for (int i = 0; i < 4; ++i)
        extended_small[32 + i] = static_cast<unsigned char>(section_at >> (8 * i)); // e_shoff
    extended_small[48] = 1;                                                         // e_shnum
    // Two program headers claimed, one in the file.
    std::vector<unsigned char> short_headers = elf32_image({code});
    short_headers[44] = 2;
    // After the file header 40 bytes remain: one whole program header and 8 bytes of the second.
    short_headers.resize(52 + 32 + 8);
    struct Case {
        std::vector<unsigned char> bytes;
        // Null means that some text must be set but its wording is not fixed.
        const char *error;
    } cases[] = {
        {x86, "e_machine 62 is not Arm (40)"},
        {wide, "e_phentsize 56 is not the size of a program header (32)"},
        {elf32_image({past}), "segment 0 lies past the end of the file"},
        {elf32_image({far_offset}), "segment 0 lies past the end of the file"},
        {elf32_image({wraps}), "segment 0 runs past the 32-bit address space"},
        {elf32_image({wraps_bss}), "segment 0 runs past the 32-bit address space"},
        {elf32_image({}, true), nullptr},
        {{'n', 'o', 't', ' ', 'e', 'l', 'f'}, nullptr},
        {{}, "empty file"},
        {big_endian, "not little-endian (EI_DATA 2)"},
        {extended, "bad program-header count: e_phnum 0xFFFF, and no section header 0 holds the count"},
        {extended_small, "bad program-header count: e_phnum 0xFFFF, and section header 0 gives 1"},
        {short_headers, "bad program-header count: e_phnum 2, but the file holds 1 program headers"},
    };
    for (const Case &c : cases) {
        invalid = false;
        EXPECT_FALSE(elf.ElfOpen(file(c.bytes).c_str(), &invalid, error));
        EXPECT_TRUE(invalid);
        EXPECT_NE(error[0], '\0');
        if (c.error) {
            EXPECT_STREQ(error, c.error);
        }
        EXPECT_EQ(elf.ElfGetMemoryData(ELF_file::kMemInitialised, 0, nullptr, nullptr, nullptr), 0u);
    }
}

TEST_F(ElfFileTest, MissingFileIsNotAFormatError)
{
    invalid = true;
    EXPECT_FALSE(elf.ElfOpen("/nonexistent/driver.elf", &invalid, error));
    EXPECT_FALSE(invalid);
    EXPECT_STREQ(error, "No such file or directory");
    // All outputs are optional on failure, so a null path with null outputs still returns false.
    EXPECT_FALSE(elf.ElfOpen(nullptr, nullptr, nullptr));
}

} // namespace
