/*
 * Turns a file name given by a client into a descriptor below one folder, in two stages.
 * open_in_folder first has name_below_folder judge the text alone, which gives a relative path or
 * a refusal. The kernel then resolves that path from a descriptor of the folder, so links are
 * judged during the open itself. Where openat2 cannot be used, open_without_links walks the path
 * one directory at a time. Closing a descriptor may change errno, so it is saved before each close
 * and restored after.
 */
#include "probeserver/script/script_folder.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace quiver::script {
namespace {

constexpr mode_t kCreateMode = 0666;

// The folder as a plain absolute path without a trailing separator.
std::filesystem::path normal_folder(const std::filesystem::path &folder)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder.empty() ? "." : folder, error);
    absolute = absolute.lexically_normal();
    // A normalised "/srv/scripts/" ends in an empty file name, and parent_path reduces it to
    // "/srv/scripts". The root "/" has no relative part and stays as it is.
    if (!absolute.has_filename() && absolute.has_relative_path())
        absolute = absolute.parent_path();
    return absolute;
}

std::optional<std::string> relative_to(const std::filesystem::path &base, const std::filesystem::path &name)
{
    const std::filesystem::path relative = name.lexically_relative(base);
    // Empty means there is no relative form, "." that both paths are equal. Whole components are
    // compared, so a file named "..x" passes and "../x" does not.
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return std::nullopt;
    return relative.string();
}

// Without openat2 (old kernels, filters): each directory is opened without
// following links, and so is the file itself. Links inside are refused too.
int open_without_links(int base, const std::string &name, int flags)
{
    std::vector<std::string> parts;
    for (const auto &part : std::filesystem::path(name).lexically_normal()) {
        if (!part.empty() && part != ".")
            parts.push_back(part.string());
    }
    if (parts.empty())
        parts.emplace_back(".");
    int directory = ::dup(base);
    for (std::size_t i = 0; directory >= 0 && i + 1 < parts.size(); ++i) {
        const int next = ::openat(directory, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int saved = errno;
        ::close(directory);
        errno = saved;
        directory = next;
    }
    if (directory < 0)
        return -1;
    const int fd = ::openat(directory, parts.back().c_str(), flags | O_NOFOLLOW, kCreateMode);
    const int saved = errno;
    ::close(directory);
    // O_NOFOLLOW fails with ELOOP when the last part is a link; callers see the same EACCES as for
    // a refused name.
    errno = saved == ELOOP ? EACCES : saved;
    return fd;
}

} // namespace

bool name_stays_inside(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    int depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        // For "a/../../b" the depth goes 1, 0, -1 and the name is refused at the second "..",
        // although it ends in an ordinary part.
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

std::optional<std::string> name_below_folder(const std::filesystem::path &folder, std::string_view name)
{
    // The name is later passed on as a C string, which would end at an embedded NUL, so the name
    // opened would differ from the one checked.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (name.front() != '/') {
        // The folder itself ("." or "a/..") is no file a client may name.
        const std::filesystem::path normal = std::filesystem::path(name).lexically_normal();
        if (!name_stays_inside(name) || normal.empty() || normal == "." || normal == "./")
            return std::nullopt;
        return std::string(name);
    }
    // An absolute name inside the folder, as clients that know where the
    // folder is give it: spelt with the folder's path or its real path.
    const std::filesystem::path absolute = std::filesystem::path(name).lexically_normal();
    const std::filesystem::path spelt = normal_folder(folder);
    if (auto relative = relative_to(spelt, absolute))
        return relative;
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(spelt, error);
    // When the folder is itself reached through a link, clients may give its real path. If both
    // spellings are equal, the test above has already answered.
    if (!error && real != spelt)
        return relative_to(real, absolute);
    return std::nullopt;
}

int open_in_folder(const std::filesystem::path &folder, std::string_view name, int flags)
{
    const std::optional<std::string> relative = name_below_folder(folder, name);
    if (!relative) {
        errno = EACCES;
        return -1;
    }
    const int base = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return -1;
    flags |= O_CLOEXEC | O_NOCTTY;
    open_how how = {};
    how.flags = static_cast<std::uint64_t>(flags);
    // openat2 rejects a non-zero mode when the flags do not create a file.
    how.mode = (flags & O_CREAT) != 0 ? kCreateMode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(::syscall(SYS_openat2, base, relative->c_str(), &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM))
        fd = open_without_links(base, *relative, flags);
    const int saved = errno;
    ::close(base);
    // RESOLVE_BENEATH reports a path that leaves the folder as EXDEV.
    errno = fd < 0 && saved == EXDEV ? EACCES : saved;
    return fd;
}

} // namespace quiver::script
