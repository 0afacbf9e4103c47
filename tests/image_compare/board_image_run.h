// Running a board image in the host simulation from a test: a fresh
// directory per run, the frames it wrote, a second run for repeatability and
// the frames against reference PNGs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/image_compare/reference_image.h"

namespace Quiver::Testing {

std::string readFile(const std::filesystem::path &path);

// "frame_00030.png" for blank 30.
std::string frameName(int blank);

struct BoardImageRun {
    BoardImageRun() = default;
    BoardImageRun(BoardImageRun &&other) noexcept;
    BoardImageRun &operator=(BoardImageRun &&) = delete;
    // Removes the run's directory unless the test has failed (kept to look at).
    ~BoardImageRun();

    // Exited with status 0.
    bool ok = false;
    // The run's directory: frames/ (ORU_SIM_OUT), trace.txt when asked for.
    std::filesystem::path dir;
    std::string out;
    std::string err;
    std::string trace;

    std::filesystem::path framePath(int blank) const { return dir / "frames" / frameName(blank); }
    // The PNG's bytes; empty when the frame was not written.
    std::string frameBytes(int blank) const { return readFile(framePath(blank)); }
    ::testing::AssertionResult readFrame(int blank, RgbaImage &image) const;
};

struct BoardImageOptions {
    // ORU_SIM_* settings, e.g. "ORU_SIM_RUN_MS=600 ORU_SIM_FRAMES=30".
    std::string settings;
    // Sets ORU_SIM_TRACE and reads the trace into BoardImageRun::trace.
    bool trace = false;
};

// Runs the image program once in a fresh directory named after tag.
BoardImageRun runBoardImage(const std::string &program, const std::string &tag, const BoardImageOptions &options);

// Runs it twice, side by side, with the same settings and fails the test
// when either run fails, a frame at one of the blanks differs between them
// or (with options.trace) their traces differ; returns the first run.
BoardImageRun runBoardImageTwice(const std::string &program, const std::string &tag, const BoardImageOptions &options,
                                 const std::vector<int> &blanks);

// The run's frame at the blank against referenceDir/frame_NNNNN.png within
// the tolerance; with QUIVER_UPDATE_REFERENCES set the reference is rewritten
// from the frame first.
::testing::AssertionResult frameMatchesReference(const BoardImageRun &run, int blank, const std::string &referenceDir,
                                                 int tolerance);

} // namespace Quiver::Testing
