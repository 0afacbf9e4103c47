// Command line of fontmapc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Quiver::FontMapCompiler {

extern const std::string usageText;

// The container's offsets and sizes are 32-bit fields: its size stays below
// 4 GB, in whole megabytes as the usage text states it.
constexpr std::uint64_t kContainerLimit = std::uint64_t{4095} << 20;

struct ClassRequest {
    std::string name;
    std::vector<std::string> files; // component fonts, in lookup order
};

struct LanguageRequest {
    std::string name;
    std::string preferredFile; // empty: none
};

struct Options {
    std::vector<ClassRequest> classes;
    std::vector<LanguageRequest> languages;
    std::string singleFont; // --font: a container of one TrueType font
    std::string output;     // the container file, when wanted
    std::string source;     // the C++ source with the container and its records
    std::string header;
    std::string nameSpace;
    bool install = false;
    // The generated kit configuration and default engine.
    int pixelSize = 20;
    int bitsPerPixel = 8;
    int fontClass = 0;
    std::int32_t cacheSize = 1;
    std::int32_t heapSize = -1;
    bool outlineMode = false;
    int segmentCapacity = 44;
    int coordinateCapacity = 288;
};

// false with a message naming the bad argument.
bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error);

// Refuses an output that is a font or another output, before any work;
// false with a message.
bool checkFilesApart(const Options &options, std::string &error);

// The names that go into the generated source as code (the namespace) must be
// C++ names, so no text of the caller's becomes code; false with a message.
bool checkGeneratedNames(const Options &options, std::string &error);

} // namespace Quiver::FontMapCompiler
