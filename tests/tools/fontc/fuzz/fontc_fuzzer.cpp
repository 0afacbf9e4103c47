// libFuzzer entry for fontc's option and input checks: the family name, the
// characters, the pixel size and bit depth, and a text file, through the
// program's main (outputs in a private folder). A run that succeeds must
// give a header whose first comment stays one line: no name adds code.
#include "tests/tools/fuzz_support/tool_run.h"

#include <cstdlib>

int fontc_main(int argc, char **argv);

using namespace Quiver::FuzzSupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 2048)
        return 0;
    const std::vector<std::string> f = fields(data, size, 5);
    clearOutputs();
    const std::vector<std::string> args = {"--font",       DejaVuSans,
                                           "--family",     f[0],
                                           "--chars",      f[1],
                                           "--pixel-size", f[2].empty() ? "12" : f[2],
                                           "--bits",       f[3].empty() ? "8" : f[3],
                                           "--text-file",  scratchFile("text.txt", f[4]),
                                           "--source",     (scratchFolder() / "out.cpp").string(),
                                           "--header",     (scratchFolder() / "out.h").string()};
    const int status = runTool(fontc_main, args);
    if (status == 0) {
        const std::string header = readScratch("out.h");
        if (header.find("\n#pragma once\n") != header.find('\n'))
            std::abort(); // the first comment ran over its line
    } else if (status != 1 && status != 2) {
        std::abort();
    }
    return 0;
}
