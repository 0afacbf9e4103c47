#include "tools/gensource/output_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// One file is one file by any name: a hard link, a path through a linked
// folder, or a new name reached through another path. Devices take both.
TEST(OutputFiles, OneFileByAnyNameIsAClash)
{
    const fs::path dir = fs::temp_directory_path() / ("gensource_apart_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "in.txt") << "input\n";
    fs::create_hard_link(dir / "in.txt", dir / "hard.txt");
    fs::create_directory_symlink("folder", dir / "linked");
    const std::string d = dir.string() + "/";
    const struct {
        std::vector<NamedFile> outputs;
        const char *error;
    } cases[] = {
        {{{"-o", d + "hard.txt"}},
         "-o DIR/hard.txt and --in DIR/in.txt are one file: an output may not replace an "
         "input; nothing written"},
        {{{"-o", d + "folder/new.h"}, {"--header", d + "linked/new.h"}},
         "-o DIR/folder/new.h and --header DIR/linked/new.h are one file: each output needs a file of its own; "
         "nothing written"},
        {{{"-o", d + "folder/new.h"}, {"--header", d + "linked/other.h"}}, ""},
        {{{"-o", "/dev/null"}, {"--header", "/dev/null"}}, ""},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_EQ(checkOutputsApart({{"--in", d + "in.txt"}}, c.outputs, error), *c.error == '\0');
        std::string expected = c.error;
        for (std::size_t at; (at = expected.find("DIR/")) != std::string::npos;)
            expected.replace(at, 4, d);
        EXPECT_EQ(error, expected);
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace Quiver::Generated
