// Names that clients give for files: inside the script folder they open,
// anything that leads out (absolute, "..", links) is refused with EACCES.
#include "temp_dir.h"

#include "probeserver/script/script_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quiver::script::testing {
namespace {

struct NameCase {
    const char *name; // "@" stands for the folder's absolute path
    bool opens;       // for reading
    const char *label;
};

// Builds a small tree for each test: Scripts with two files and several links, and beside it a
// folder that must stay out of reach. The targets outside really exist, so a refusal cannot come
// from a missing file.
class ScriptFolderTest : public ::testing::TestWithParam<NameCase>
{
protected:
    ScriptFolderTest()
    {
        std::filesystem::create_directories(root.file("Scripts/sub"));
        std::filesystem::create_directories(root.file("outside"));
        root.write("Scripts/a.bas", "10 PRINT 1\n");
        root.write("Scripts/sub/b.bas", "10 PRINT 2\n");
        root.write("outside/secret", "private\n");
        std::filesystem::create_symlink(root.file("outside/secret"), root.file("Scripts/out-link"));
        std::filesystem::create_symlink(root.file("outside"), root.file("Scripts/out-dir"));
        // A relative target is resolved from the folder that holds the link, so this one also
        // reaches outside/secret.
        std::filesystem::create_symlink("../outside/secret", root.file("Scripts/relative-out-link"));
        std::filesystem::create_symlink("sub/b.bas", root.file("Scripts/in-link"));
        // A second path to the same script folder, for the test that names the folder through a
        // link.
        std::filesystem::create_symlink(root.file("Scripts"), root.file("scripts-alias"));
    }

    std::string folder() const { return root.file("Scripts"); }
    // "@/a.bas" becomes the absolute path of a.bas, and "@" alone the folder itself. The real path
    // is known only at run time, so the table cannot hold it.
    std::string expand(const std::string &name) const
    {
        return name.starts_with("@") ? folder() + name.substr(1) : name;
    }

    TempDir root;
};

TEST_P(ScriptFolderTest, OpensOnlyWhatLiesInside)
{
    // Cleared so that a value left by an earlier call cannot satisfy the check below.
    errno = 0;
    const int fd = open_in_folder(folder(), expand(GetParam().name), O_RDONLY);
    if (GetParam().opens) {
        EXPECT_GE(fd, 0) << std::strerror(errno);
    } else {
        EXPECT_LT(fd, 0);
        EXPECT_EQ(errno, EACCES);
    }
    if (fd >= 0)
        ::close(fd);
}

// What counts is where a name ends up, not how it is written: "./sub/../a.bas" climbs but stays
// inside and opens, while "sub/../../outside/secret" climbs one step too far. The folder itself
// and an empty name are refused as well. The labels become part of the test names, where only
// letters, digits and underscores are allowed.
INSTANTIATE_TEST_SUITE_P(
    Names, ScriptFolderTest,
    ::testing::Values(NameCase{"a.bas", true, "Plain"}, NameCase{"sub/b.bas", true, "InASubfolder"},
                      NameCase{"./sub/../a.bas", true, "DotsThatStayInside"},
                      NameCase{"@/a.bas", true, "AbsoluteInside"},
                      NameCase{"@/sub/../a.bas", true, "AbsoluteWithDotsInside"},
                      NameCase{"in-link", true, "LinkThatStaysInside"}, NameCase{"../outside/secret", false, "DotDot"},
                      NameCase{"sub/../../outside/secret", false, "DotDotBelowASubfolder"},
                      NameCase{"@/../outside/secret", false, "AbsoluteThatClimbsOut"},
                      NameCase{"/etc/passwd", false, "AbsoluteElsewhere"},
                      NameCase{"out-link", false, "AbsoluteLinkOut"},
                      NameCase{"relative-out-link", false, "RelativeLinkOut"},
                      NameCase{"out-dir/secret", false, "LinkedFolderOut"}, NameCase{"", false, "Empty"},
                      NameCase{"@", false, "TheFolderItself"}, NameCase{"sub/..", false, "TheFolderItselfByDots"}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.label); });

TEST_F(ScriptFolderTest, CreatingThroughALinkOutLeavesTheTargetUntouched)
{
    // O_TRUNC would empty the target if the link were followed, so the content check below shows
    // that the file was never opened for writing.
    const int fd = open_in_folder(folder(), "out-link", O_WRONLY | O_CREAT | O_TRUNC);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(TempDir::read(root.file("outside/secret")), "private\n");
    // Here the last name does not exist yet and the link is a folder on the way; no new file may
    // appear behind it.
    EXPECT_LT(open_in_folder(folder(), "out-dir/new", O_WRONLY | O_CREAT), 0);
    EXPECT_FALSE(std::filesystem::exists(root.file("outside/new")));
}

TEST_F(ScriptFolderTest, FolderNamedThroughALinkTakesAbsoluteNamesByEitherPath)
{
    const std::string alias = root.file("scripts-alias");
    // The folder is given by its alias, while the file is named once through the alias and once
    // through the real path. Comparing the path texts alone would refuse the second one.
    for (const std::string &name : {alias + "/a.bas", folder() + "/a.bas"}) {
        const int fd = open_in_folder(alias, name, O_RDONLY);
        EXPECT_GE(fd, 0) << name;
        if (fd >= 0)
            ::close(fd);
    }
}

} // namespace
} // namespace quiver::script::testing
