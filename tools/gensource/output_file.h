// Writing a tool's generated files: untouched when their contents are already
// there (so builds stay incremental), and all of them or none: a failed run
// leaves no new file and every old one as it was.
#pragma once

#include <string>
#include <vector>

namespace Quiver::Generated {

struct OutputFile {
    std::string path;
    std::string contents;
};

// Writes each output whose file does not already hold its contents (an
// existing file is compared reading at most contents.size() + 1 bytes).
// Regular files, new or old, are first written to temporary files beside
// them; outputs that are devices, pipes or links are then written through, in
// place; only when every write succeeded do the temporary files replace their
// targets, keeping an old file's permissions. A folder is refused before
// anything is written. On failure the temporary files are removed and error
// holds "PATH: cannot write: REASON".
bool writeOutputs(const std::vector<OutputFile> &outputs, std::string &error);

} // namespace Quiver::Generated
