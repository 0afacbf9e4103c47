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

// A file named on a tool's command line, with the option that names it.
struct NamedFile {
    std::string option;
    std::string path;
};

// Refuses, before anything is written, an output that is one of the inputs or
// the file of another output, through whatever path, hard link or symbolic
// link names it: a file is known by its device and inode, an output that does
// not exist yet by its folder's and its own name. A link among the outputs to
// a file of its own is no clash. Only regular files and outputs still to be
// made can clash: a device or a pipe takes any number of writes, and an input
// that is neither is refused when it is read. False with "OPTION PATH and
// OPTION PATH are one file: REASON" in error.
bool checkOutputsApart(const std::vector<NamedFile> &inputs, const std::vector<NamedFile> &outputs, std::string &error);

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
