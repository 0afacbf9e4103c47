#include "tools/gensource/output_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Quiver::Generated {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A link is written through: it stays a link, and the file it names gets
// the contents, next to a regular output replaced as usual.
TEST(OutputFiles, ALinkIsWrittenThroughAndStaysALink)
{
    const fs::path dir = fs::temp_directory_path() / ("gensource_outputs_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "target.h") << "old header\n";
    fs::create_symlink("target.h", dir / "link.h");
    std::ofstream(dir / "out.cpp") << "old source\n";

    std::string error;
    ASSERT_TRUE(
        writeOutputs({{(dir / "link.h").string(), "new header\n"}, {(dir / "out.cpp").string(), "new\n"}}, error))
        << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.h"));
    EXPECT_EQ(readAll(dir / "target.h"), "new header\n");
    EXPECT_EQ(readAll(dir / "out.cpp"), "new\n");

    // A link to a folder is refused before anything is written.
    fs::create_directories(dir / "folder");
    fs::create_symlink("folder", dir / "folder.h");
    EXPECT_FALSE(
        writeOutputs({{(dir / "out.cpp").string(), "newer\n"}, {(dir / "folder.h").string(), "header\n"}}, error));
    EXPECT_EQ(error, (dir / "folder.h").string() + ": cannot write: Is a directory");
    EXPECT_EQ(readAll(dir / "out.cpp"), "new\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 5u) << "no temporary file left";
    fs::remove_all(dir);
}

} // namespace
} // namespace Quiver::Generated
