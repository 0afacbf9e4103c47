/*
 * Picks a base directory from two environment variables, the program's own location or the current
 * directory, and returns it with forward slashes, made absolute where possible, in memory the
 * caller has to free.
 */
#include "gdbserver/target/chip/xml_base_parse.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

char *XML_BaseParse::XmlFindPath(const char *variable1, const char *variable2, bool use_program_dir)
{
    std::string path;
    const char *value = nullptr;
    if (variable1 != nullptr)
        value = std::getenv(variable1);
    if (value == nullptr && variable2 != nullptr)
        value = std::getenv(variable2);
    // A variable that is set but empty still counts as found: the program directory is not tried
    // and the result is the current directory.
    if (value != nullptr) {
        path = value;
    } else if (use_program_dir) {
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            // The link text comes without a terminating NUL, so its length has to be passed.
            path.assign(exe, static_cast<std::size_t>(n));
            const std::size_t cut = path.rfind('/');
            path.erase(cut == std::string::npos ? 0 : cut);
            if (path.empty())
                path = "/";
        }
    }
    if (path.empty())
        path = ".";

    for (char &c : path)
        if (c == '\\')
            c = '/';
    const bool drive = path.size() > 1 && path[1] == ':';
    if (path[0] != '/' && !drive) {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) != nullptr)
            path = path == "." ? std::string(cwd) : std::string(cwd) + "/" + path;
    }
    if (drive)
        path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    return strdup(path.c_str());
}
