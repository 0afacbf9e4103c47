/*
 * Exercises DirPath_Impl as a bounded, ordered list of directories: filling it, walking it,
 * printing it and searching it for files. The fixture builds a temporary tree with subdirectories
 * a and b, and the order of the Add calls decides which directory is searched first. Printed and
 * traced text is captured in memory streams, so a stream has to be flushed or closed before its
 * text is read.
 */
#include "gdbserver/common/dir_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class DirPathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep the path distinct, so tests running in parallel do not
        // remove each other's files in TearDown.
        root_ = std::filesystem::temp_directory_path() /
                ("dirpath_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root_ / "a");
        std::filesystem::create_directories(root_ / "b");
        a_ = (root_ / "a").string();
        b_ = (root_ / "b").string();
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    void touch(const std::filesystem::path &path) { std::ofstream(path) << "x"; }

    std::filesystem::path root_;
    std::string a_, b_;
};

bool collect(const char *text, std::size_t length, void *user)
{
    // Builds the string from the given length, so the text need not end in a terminator.
    static_cast<std::vector<std::string> *>(user)->emplace_back(text, length);
    return true;
}

TEST_F(DirPathTest, CapacityBoundsTheList)
{
    DirPath_Impl list('/', ';', 16);
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(list.Add("d"));
    EXPECT_FALSE(list.Add("seventeenth"));
    EXPECT_EQ(list.count(), 16);
    EXPECT_FALSE(list.Add(nullptr));
}

TEST_F(DirPathTest, AddListKeepsOrder)
{
    DirPath_Impl list('/', ';', 16);
    ASSERT_TRUE(list.AddList("a;b;c"));
    std::vector<std::string> seen;
    EXPECT_TRUE(list.ForEach(collect, &seen));
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(DirPathTest, PrintAndPrintToText)
{
    DirPath_Impl list('/', ';', 4);
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *stream = open_memstream(&text, &size);
    // An empty list returns false and writes nothing, not even the prefix.
    EXPECT_FALSE(list.Print(std::fprintf, stream, "P", nullptr, "|"));
    // The stream buffers its output; size is brought up to date by a flush or a close.
    std::fflush(stream);
    EXPECT_EQ(size, 0u);
    list.Add("one");
    list.Add("two");
    EXPECT_TRUE(list.Print(std::fprintf, stream, "[", "]", "|"));
    std::fclose(stream);
    EXPECT_STREQ(text, "[one]|[two]");
    std::free(text);

    char buffer[12] = "x";
    // Appends after the existing "x". Twelve bytes hold eleven characters and the terminator, so
    // the text ends just before "two".
    list.PrintToText(buffer, sizeof buffer, "-d ", " ", "");
    EXPECT_STREQ(buffer, "x-d one -d "); // cut at the buffer's size
}

TEST_F(DirPathTest, FindOpenSearchesInOrderAndTraces)
{
    touch(root_ / "b" / "drv.cfx");
    touch(root_ / "a" / "both.cfx");
    touch(root_ / "b" / "both.cfx");
    DirPath_Impl list('/', ';', 4);
    list.Add(a_.c_str());
    list.Add(b_.c_str());
    char *trace = nullptr;
    std::size_t trace_size = 0;
    std::FILE *trace_stream = open_memstream(&trace, &trace_size);
    list.SetTrace(trace_stream, "T: ");

    char buffer[1024];
    std::size_t needed = 0;
    std::FILE *file = list.FindOpen(buffer, sizeof buffer, &needed, "drv", ".cfx", "rb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer), b_ + "/drv.cfx");

    // Both directories hold this file; a was added first, so its copy is the one returned.
    const unsigned length = list.FindPath(buffer, sizeof buffer, "both.cfx", "rb");
    EXPECT_EQ(std::string(buffer), a_ + "/both.cfx");
    EXPECT_EQ(length, std::strlen(buffer));
    EXPECT_EQ(list.FindPath(buffer, sizeof buffer, "missing.cfx", "rb"), 0u);
    // Closing completes the trace text. The list was given this stream, so no search may follow.
    std::fclose(trace_stream);
    const std::string traced(trace);
    std::free(trace);
    EXPECT_NE(traced.find("T: \"drv.cfx\" found in \"" + b_ + "/\"\n"), std::string::npos) << traced;
    EXPECT_NE(traced.find("T: \"missing.cfx\" not found\n"), std::string::npos) << traced;
}

TEST_F(DirPathTest, NameWithSeparatorIsUsedAsGiven)
{
    touch(root_ / "a" / "file.bin");
    DirPath_Impl list('/', ';', 4);
    // The list holds b while the file lies in a, so a lookup through the list could not find it.
    list.Add(b_.c_str());
    const std::string path = a_ + "/file.bin";
    char buffer[1024];
    EXPECT_EQ(list.FindPath(buffer, sizeof buffer, path.c_str(), "rb"), path.size());
    EXPECT_EQ(std::string(buffer), path);
}

TEST_F(DirPathTest, TooSmallBufferReportsTheLengthNeeded)
{
    DirPath_Impl list('/', ';', 4);
    const std::string dir(19, 'd'); // 19 + 1 + 9 + 1 = 30
    list.Add(dir.c_str());
    char buffer[20];
    errno = 0;
    // A failed call counts the terminator in its result, unlike a successful one, which returns
    // the string length.
    EXPECT_EQ(list.FindPath(buffer, sizeof buffer, "file.name", "rb"), 30u);
    EXPECT_EQ(errno, ENOMEM);
}

} // namespace
