// A 100,000-byte image programmed with chiprun into erased flash through the
// real chain: 25 sectors by the checksum path, with progress lines, then
// verified.
#include "tests/gdbserver/chip/chiprun_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ChiprunErasedFlashTest : public ChiprunTest
{
protected:
    void SetUp() override { start_chain(); }
};

TEST_F(ChiprunErasedFlashTest, ProgramsTwentyFiveSectorsThenVerifies)
{
    const std::vector<unsigned char> image = hundred_kilobyte_image();
    ASSERT_EQ(image.size(), 100000u);
    const std::string image_file = path("image.bin");
    ASSERT_TRUE(write_bytes(image_file, image));

    auto result = chiprun({"program", image_file, "0x0"}, "SIMM7", {"-g"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Sectors written: 25, unchanged: 0, total: 25\n"), std::string::npos) << result.out;
    // Progress lines as the pages go out, the last one at the image's end.
    EXPECT_GT(count_of(result.out, "Ps: ("), 10u) << result.out;
    EXPECT_NE(result.out.find("Ps: (100) at "), std::string::npos) << result.out;

    result = chiprun({"verify", image_file, "0x0"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
}

} // namespace
