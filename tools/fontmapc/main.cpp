// fontmapc: packs TrueType fonts into the font container the kit reads, and
// writes it as an image's C++ font data.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "tools/fontmapc/options.h"
#include "tools/fontmapc/packer.h"
#include "tools/fontmapc/sourcewriter.h"
#include "tools/gensource/output_file.h"

using namespace Quiver::FontMapCompiler;

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // An empty command line is an error, with the usage on stderr and status 2. Asked-for help
    // goes to stdout with status 0, and only as the first argument: elsewhere parseOptions reports
    // it as unknown.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(usageText.c_str(), args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    Options options;
    std::string error;
    // Only a command line that cannot be parsed is answered with the usage and status 2. Later
    // failures give their message and status 1.
    if (!parseOptions(args, options, error)) {
        std::fprintf(stderr, "fontmapc: %s\n%s", error.c_str(), usageText.c_str());
        return 2;
    }
    // Both checks come before packing. The second is skipped when the first fails, so error holds
    // one complaint.
    if (!checkGeneratedNames(options, error) || !checkFilesApart(options, error)) {
        std::fprintf(stderr, "fontmapc: %s\n", error.c_str());
        return 1;
    }
    // Packing, the generated text and the copy of the container all hold whole fonts in memory.
    try {
        std::vector<std::uint8_t> container;
        if (!packFonts(options, container, error)) {
            std::fprintf(stderr, "fontmapc: %s\n", error.c_str());
            return 1;
        }
        // The container, the source and the header: all that were asked for, or none.
        std::vector<Quiver::Generated::OutputFile> outputs;
        // The string serves as a byte buffer here, zero bytes included.
        if (!options.output.empty())
            outputs.push_back({options.output, std::string(container.begin(), container.end())});
        if (!options.source.empty()) {
            // Only the last part of the path is passed on: "gen/fonts.h" becomes "fonts.h".
            // Without --header the name stays empty.
            std::string headerName = options.header;
            const auto slash = headerName.find_last_of('/');
            if (slash != std::string::npos)
                headerName = headerName.substr(slash + 1);
            const GeneratedFontSource generated = writeFontSource(options, container, headerName);
            if (!options.header.empty())
                outputs.push_back({options.header, generated.header});
            outputs.push_back({options.source, generated.source});
        }
        if (!Quiver::Generated::writeOutputs(outputs, error)) {
            std::fprintf(stderr, "fontmapc: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::bad_alloc &) {
        std::fputs("fontmapc: out of memory\n", stderr);
        return 1;
    }
    return 0;
}
