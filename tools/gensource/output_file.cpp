#include "tools/gensource/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Quiver::Generated {

namespace {

bool fail(const std::string &path, std::string &error, int code)
{
    error = path + ": cannot write: " + std::strerror(code);
    return false;
}

// The whole of contents, retrying short writes and interruptions.
bool writeAll(int fd, const std::string &contents)
{
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// True when the regular file at path holds exactly contents; reads no more
// than one byte beyond it.
bool holds(const std::string &path, const std::string &contents)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {
    };
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<unsigned long long>(st.st_size) == contents.size();
    std::vector<char> buffer(same ? contents.size() + 1 : 0);
    std::size_t got = 0;
    while (same && got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return same && got == contents.size() && std::memcmp(buffer.data(), contents.data(), got) == 0;
}

bool replaceRegularFile(const std::string &path, const std::string &contents, mode_t mode, std::string &error)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return fail(path, error, errno);
    bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, contents);
    int code = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        code = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return fail(path, error, code);
    }
    return true;
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool writeIfChanged(const std::string &path, const std::string &contents, std::string &error)
{
    struct stat link {
    };
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT)
            return fail(path, error, errno);
        return replaceRegularFile(path, contents, newFileMode(), error);
    }
    struct stat target {
    };
    if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) && holds(path, contents))
        return true;
    if (S_ISREG(link.st_mode))
        return replaceRegularFile(path, contents, link.st_mode & 07777, error);

    // A device, a pipe or a link: written through, in place.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return fail(path, error, errno);
    bool written = writeAll(fd, contents);
    int code = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    return written || fail(path, error, code);
}

} // namespace Quiver::Generated
