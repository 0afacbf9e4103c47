// The translation images run by the host runner with a demo's touch script
// (six taps): the frames before the taps and after each, kept in the build
// tree to be looked at.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/image_compare/board_image_run.h"

namespace TranslationTest {

// Taps at 0.5 s and every 0.6 s after (demo.touch); 60 blanks a second.
inline const std::vector<int> TapBlanks{20, 60, 90, 120, 150, 180, 240};

// The image run for 4.1 s with the touch script and a frame at each of
// TapBlanks.
inline Quiver::Testing::BoardImageRun runWithTaps(const std::string &program, const std::string &tag,
                                                  const std::string &touch)
{
    std::string frames;
    for (const int blank : TapBlanks)
        frames += (frames.empty() ? "" : ",") + std::to_string(blank);
    return Quiver::Testing::runBoardImage(program, tag,
                                          {"ORU_SIM_RUN_MS=4100 ORU_SIM_FRAMES=" + frames + " ORU_SIM_TOUCH=" + touch});
}

// Copies the run's frames at TapBlanks that were written into dir.
inline void keepFrames(const Quiver::Testing::BoardImageRun &run, const std::filesystem::path &dir)
{
    std::filesystem::create_directories(dir);
    for (const int blank : TapBlanks) {
        std::error_code missing;
        std::filesystem::copy_file(run.framePath(blank), dir / Quiver::Testing::frameName(blank),
                                   std::filesystem::copy_options::overwrite_existing, missing);
    }
}

} // namespace TranslationTest
