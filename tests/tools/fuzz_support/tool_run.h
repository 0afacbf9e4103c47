// What the fuzzers of the asset compilers share: a private scratch folder,
// the fuzz input cut into fields, and a tool's main run with arguments.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Quiver::FuzzSupport {

// A folder of its own for the whole fuzzing run.
inline const std::filesystem::path &scratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tool-fuzz-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()) ? pattern : "/tmp");
    }();
    return folder;
}

inline std::string scratchFile(const std::string &name, const std::string &contents)
{
    const std::filesystem::path path = scratchFolder() / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

inline std::string readScratch(const std::string &name)
{
    std::ifstream in(scratchFolder() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void clearOutputs()
{
    std::error_code ignored;
    std::filesystem::remove(scratchFolder() / "out.cpp", ignored);
    std::filesystem::remove(scratchFolder() / "out.h", ignored);
}

// The input cut at NUL bytes into `count` fields (missing ones empty).
inline std::vector<std::string> fields(const std::uint8_t *data, std::size_t size, std::size_t count)
{
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && out.size() < count)
            out.emplace_back();
        else
            out.back() += static_cast<char>(data[i]);
    }
    out.resize(count);
    return out;
}

// Runs `entry` (a tool's main) with the program name and `args`.
inline int runTool(int (*entry)(int, char **), const std::vector<std::string> &args)
{
    std::vector<std::string> storage{"tool"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return entry(static_cast<int>(storage.size()), argv.data());
}

inline const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

} // namespace Quiver::FuzzSupport
