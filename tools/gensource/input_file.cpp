/*
 * Reads a regular file whole into a string, and words byte limits for messages. The file is opened
 * first and examined through its descriptor, so the checks and the reads concern the same file
 * even if the path is replaced meanwhile. Each exit after a successful open closes the descriptor.
 */
#include "tools/gensource/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Quiver::Generated {

std::string limitText(std::uint64_t limit)
{
    // Whole megabytes, rounded down: 64 << 20 gives "64 MB".
    return std::to_string(limit >> 20) + " MB";
}

bool readInputFile(const std::string &path, std::uint64_t limit, std::string &contents, std::string &error)
{
    contents.clear();
    // Non-blocking: opening a pipe without a writer must not hang the tool.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    const auto tooLarge = [&] {
        error = path + ": larger than the limit of " + limitText(limit) + " for this kind of file";
        ::close(fd);
        return false;
    };
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file (only regular files of up to " + limitText(limit) + " are read)";
        ::close(fd);
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return tooLarge();
    contents.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal arriving before any byte was read is no failure, so the read is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = path + ": cannot read: " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        // Tested before appending, so contents never outgrows the limit; a file of exactly the
        // limit passes.
        if (contents.size() + static_cast<std::size_t>(n) > limit)
            return tooLarge();
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

} // namespace Quiver::Generated
