// libFuzzer entry for translationc's option and input checks: the table, the
// language list, a static-text row, the namespace and the application name,
// through the program's main (outputs in a private folder).
#include "tests/tools/fuzz_support/tool_run.h"

#include <cstdlib>

int translationc_main(int argc, char **argv);

using namespace Quiver::FuzzSupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 8192)
        return 0;
    const std::vector<std::string> f = fields(data, size, 5);
    clearOutputs();
    std::vector<std::string> args = {"--table",     scratchFile("table.tsv", f[0]),
                                     "--source",    (scratchFolder() / "out.cpp").string(),
                                     "--header",    (scratchFolder() / "out.h").string(),
                                     "--namespace", f[3].empty() ? "demo" : f[3],
                                     "--font",      DejaVuSans};
    if (!f[1].empty()) {
        args.push_back("--languages");
        args.push_back(f[1]);
    }
    if (!f[2].empty()) {
        args.push_back("--static-text");
        args.push_back(f[2]);
    }
    if (!f[4].empty()) {
        args.push_back("--app");
        args.push_back(f[4]);
    }
    const int status = runTool(translationc_main, args);
    if (status != 0 && status != 1 && status != 2)
        std::abort();
    return 0;
}
