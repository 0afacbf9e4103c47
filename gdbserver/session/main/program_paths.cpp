/*
 * Finds the program's own directory and derives the default flash and description directories from
 * it. Each computed path is kept in a function-local static built on first use, so the returned
 * pointers stay valid and later changes to the environment variable have no effect.
 */
#include "gdbserver/session/main/program_paths.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace gdbstub {

const char *program_directory()
{
    static const std::string directory = [] {
        char path[PATH_MAX];
        // readlink adds no terminator, so one byte is kept back for it.
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0)
            return std::string(".");
        path[n] = '\0';
        std::string full(path);
        const std::size_t slash = full.rfind('/');
        if (slash == std::string::npos)
            return std::string(".");
        // For a program directly under the root, cutting at the slash would leave an empty path.
        if (slash == 0)
            return std::string("/");
        return full.substr(0, slash);
    }();
    return directory.c_str();
}

const char *default_flash_directory()
{
    static const std::string directory = [] {
        const char *env = std::getenv("ZNQSTUB_FLASHDIR");
        if (env != nullptr && *env != '\0')
            return std::string(env);
        return std::string(program_directory()) + "/Flash";
    }();
    return directory.c_str();
}

const char *default_part_directory()
{
    return program_directory();
}

const char *program_base_name(const char *argv0)
{
    if (argv0 == nullptr)
        return "";
    const char *slash = std::strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

} // namespace gdbstub
