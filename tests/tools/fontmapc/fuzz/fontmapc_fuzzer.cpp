// libFuzzer entry for fontmapc's option and input checks: the namespace, a
// class and a language name, the pixel size and bit depth, and a font file,
// through the program's main (outputs in a private folder). A run that
// succeeds must give a source whose namespace is the C++ name it was given:
// no name adds code.
#include "tests/tools/fuzz_support/tool_run.h"

#include <cstdlib>

int fontmapc_main(int argc, char **argv);

using namespace Quiver::FuzzSupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 8192)
        return 0;
    const std::vector<std::string> f = fields(data, size, 6);
    clearOutputs();
    const std::string font = scratchFile("font.ttf", f[5]);
    std::vector<std::string> args = {"--class",      (f[1].empty() ? "Sans" : f[1]) + "=" + DejaVuSans + "," + font,
                                     "--pixel-size", f[3].empty() ? "20" : f[3],
                                     "--bits",       f[4].empty() ? "8" : f[4],
                                     "--source",     (scratchFolder() / "out.cpp").string(),
                                     "--header",     (scratchFolder() / "out.h").string()};
    if (!f[0].empty()) {
        args.push_back("--namespace");
        args.push_back(f[0]);
    }
    if (!f[2].empty()) {
        args.push_back("--language");
        args.push_back(f[2]);
    }
    const int status = runTool(fontmapc_main, args);
    if (status == 0 && !f[0].empty()) {
        if (f[0].find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_:") !=
                std::string::npos ||
            readScratch("out.cpp").find("\nnamespace " + f[0] + " {\n") == std::string::npos)
            std::abort(); // the namespace was not a plain C++ name
    } else if (status != 0 && status != 1 && status != 2) {
        std::abort();
    }
    return 0;
}
