// imagec: compiles PNG files into the C++ source of an image's texture
// records, asset segment and image lookup tables.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "tools/imagec/assetwriter.h"
#include "tools/imagec/compiler.h"
#include "tools/imagec/imagerequest.h"

using namespace Quiver::ImageCompiler;

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        // A bare call is a usage error, so the text goes to stderr with status 2; a request for
        // help gets it on stdout with 0.
        std::fputs(usageText, args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    Options options;
    std::string error;
    if (!parseOptions(args, options, error)) {
        std::fprintf(stderr, "imagec: %s\n%s", error.c_str(), usageText);
        // Status 2 means the command line was wrong; failures after parsing return 1.
        return 2;
    }
    if (!checkFilesApart(options, error)) {
        std::fprintf(stderr, "imagec: %s\n", error.c_str());
        return 1;
    }
    GeneratedSource generated;
    bool compiled = false;
    // Decoded pictures and generated text can be very large. Running out of memory leaves compiled
    // false, so it takes the same exit as any other compile failure, before any output is written.
    try {
        compiled = compileImages(options, generated, error);
    } catch (const std::bad_alloc &) {
        error = "out of memory";
    }
    if (!compiled) {
        std::fprintf(stderr, "imagec: %s\n", error.c_str());
        return 1;
    }
    if (!writeOutputs(options, generated, error)) {
        std::fprintf(stderr, "imagec: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
