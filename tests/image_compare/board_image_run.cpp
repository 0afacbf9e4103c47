/*
 * Runs a simulation program through the shell in a temporary directory of its own and gathers its
 * output, trace and frames. runBoardImage does a single run, runBoardImageTwice compares two
 * parallel ones, and frameMatchesReference decodes one frame and passes it to matchesReference. A
 * BoardImageRun owns its directory and its destructor may remove it, so frames have to be read
 * while the object is alive.
 */
#include "tests/image_compare/board_image_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

namespace Quiver::Testing {

namespace fs = std::filesystem;

// Binary mode keeps a PNG's bytes unchanged. A file that can't be opened gives an empty string,
// which frameBytes relies on to show a missing frame.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pads to five digits; a larger number just gets longer, so 100000 gives "frame_100000.png". The
// longest int still fits the buffer.
std::string frameName(int blank)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05d.png", blank);
    return name;
}

BoardImageRun::BoardImageRun(BoardImageRun &&other) noexcept
    : ok(other.ok), dir(std::move(other.dir)), out(std::move(other.out)), err(std::move(other.err)),
      trace(std::move(other.trace))
{
    // A moved-from path has an unspecified value. Cleared, it keeps the source's destructor from
    // removing the directory that now belongs to this object.
    other.dir.clear();
}

BoardImageRun::~BoardImageRun()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Counts only failures recorded so far: a run destroyed before a later check fails has already
    // lost its directory. Outside a test there is no test info, and the directory is removed.
    const bool failed = test && test->result()->Failed();
    if (!dir.empty() && !failed) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
}

::testing::AssertionResult BoardImageRun::readFrame(int blank, RgbaImage &image) const
{
    if (!readPng(framePath(blank).string(), image))
        return ::testing::AssertionFailure() << "no readable frame " << framePath(blank).string();
    return ::testing::AssertionSuccess();
}

BoardImageRun runBoardImage(const std::string &program, const std::string &tag, const BoardImageOptions &options)
{
    BoardImageRun run;
    // Two runs alive in one process need different tags, since the same name would make the second
    // delete the first one's directory.
    run.dir = fs::temp_directory_path() / (tag + "_" + std::to_string(::getpid()));
    fs::remove_all(run.dir);
    fs::create_directories(run.dir);
    // The settings stand before the program as shell assignments, so they reach its environment
    // only.
    std::string command = options.settings;
    if (options.trace)
        command += " ORU_SIM_TRACE=" + (run.dir / "trace.txt").string();
    command += " ORU_SIM_OUT=" + (run.dir / "frames").string() + " " + program + " > " +
               (run.dir / "run.out").string() + " 2> " + (run.dir / "run.err").string();
    const int status = std::system(command.c_str());
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.out = readFile(run.dir / "run.out");
    run.err = readFile(run.dir / "run.err");
    if (options.trace)
        run.trace = readFile(run.dir / "trace.txt");
    return run;
}

namespace {

// Where two traces part: the first differing line of each (a trace can be
// megabytes, too long for a failure message).
std::string firstDifference(const std::string &a, const std::string &b)
{
    std::istringstream left(a), right(b);
    std::string l, r;
    for (int line = 1;; ++line) {
        const bool moreLeft = static_cast<bool>(std::getline(left, l));
        const bool moreRight = static_cast<bool>(std::getline(right, r));
        if (!moreLeft && !moreRight)
            return "no line differs";
        if (!moreLeft || !moreRight || l != r)
            return "line " + std::to_string(line) + ": \"" + (moreLeft ? l : "(end)") + "\" and \"" +
                   (moreRight ? r : "(end)") + "\"";
    }
}

} // namespace

BoardImageRun runBoardImageTwice(const std::string &program, const std::string &tag, const BoardImageOptions &options,
                                 const std::vector<int> &blanks)
{
    // The two runs side by side: each is a process of its own.
    std::optional<BoardImageRun> other;
    // The optional is there because a run can be move-constructed but not assigned. The suffixes
    // _a and _b keep the two directories apart.
    std::thread side([&] { other.emplace(runBoardImage(program, tag + "_b", options)); });
    BoardImageRun first = runBoardImage(program, tag + "_a", options);
    side.join();
    const BoardImageRun &second = *other;
    EXPECT_TRUE(first.ok) << first.err;
    EXPECT_TRUE(second.ok) << second.err;
    if (options.trace)
        EXPECT_TRUE(first.trace == second.trace) << "the traces differ, " << firstDifference(first.trace, second.trace);
    for (const int blank : blanks) {
        const std::string a = first.frameBytes(blank);
        // Two missing frames would compare as equal, so absence is checked first.
        EXPECT_FALSE(a.empty()) << frameName(blank) << " was not written";
        EXPECT_EQ(a, second.frameBytes(blank)) << frameName(blank) << " differs between runs";
    }
    first.ok = first.ok && second.ok;
    return first;
}

::testing::AssertionResult frameMatchesReference(const BoardImageRun &run, int blank, const std::string &referenceDir,
                                                 int tolerance)
{
    RgbaImage produced;
    if (::testing::AssertionResult read = run.readFrame(blank, produced); !read)
        return read;
    const std::string reference = referenceDir + "/" + frameName(blank);
    // Any value of the variable counts, even an empty one. The comparison below then reads back
    // the file just written.
    if (std::getenv("QUIVER_UPDATE_REFERENCES") && !writePng(reference, produced))
        return ::testing::AssertionFailure() << "cannot write " << reference;
    return matchesReference(produced, reference, tolerance);
}

} // namespace Quiver::Testing
