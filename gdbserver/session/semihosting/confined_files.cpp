/*
 * Opens, removes, renames and creates files by names relative to one directory, and refuses names
 * that lead out of it. A name is first checked as text by name_stays_inside, then resolved from a
 * descriptor of the directory, so links are judged by the kernel during the lookup. Remove and
 * rename open the parent directory and act on the last component alone. Failures return -1 with an
 * errno value in *error, which has meaning only then.
 */
#include "gdbserver/session/semihosting/confined_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace semihosting {

namespace {

// A descriptor of the directory itself.
int open_directory(const char *directory)
{
    // A null or empty directory means the current one. O_PATH is enough here, because the
    // descriptor only serves as the starting point for other calls.
    return ::open(directory && *directory ? directory : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// openat confined to below `base`: links may not lead out of it. Kernels
// without openat2 still get the name check, and no link is followed at the
// last component.
int open_beneath(int base, const char *name, int flags, mode_t mode)
{
    open_how how = {};
    how.flags = static_cast<std::uint64_t>(flags) | O_CLOEXEC;
    // openat2 rejects a non-zero mode when no file is to be created, so it is passed only with
    // O_CREAT.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, base, name, &how, sizeof how);
    // Other errors are final. In particular, EXDEV, which reports a path leaving base, must not
    // reach the plain openat below.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return static_cast<int>(fd);
    return ::openat(base, name, flags | O_CLOEXEC | O_NOFOLLOW, mode);
}

// The parent directory of `name` (opened beneath `base`) and the last component.
int open_parent(int base, const char *name, std::string *last)
{
    std::string path(name);
    // Without the trimming, "logs/a/" would give an empty last component. Trimmed, it splits into
    // "logs" and "a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *last = path;
        // A duplicate lets callers close the parent and base separately in both cases.
        return ::dup(base);
    }
    *last = path.substr(slash + 1);
    const std::string parent = path.substr(0, slash);
    return open_beneath(base, parent.c_str(), O_PATH | O_DIRECTORY, 0);
}

// "a/.." passes name_stays_inside because it ends at depth 0, yet its last component does not name
// an entry of the parent. Remove and rename therefore test it here.
bool plain_component(const std::string &name)
{
    return !name.empty() && name != "." && name != "..";
}

} // namespace

bool name_stays_inside(const char *name)
{
    if (!name || !*name || *name == '/')
        return false;
    // Depth counts the directories below the start. "a/../b" goes 1, 0, 1 and passes, while
    // "a/../../b" goes 1, 0, -1 and is refused at once. Empty components and "." leave it
    // unchanged.
    int depth = 0;
    const char *p = name;
    while (*p) {
        const char *end = std::strchr(p, '/');
        const std::size_t length = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (length == 2 && p[0] == '.' && p[1] == '.') {
            if (--depth < 0)
                return false;
        } else if (length != 0 && !(length == 1 && p[0] == '.')) {
            ++depth;
        }
        p += length;
        if (*p == '/')
            ++p;
    }
    return true;
}

int confined_open(const char *directory, const char *name, int flags, int *error)
{
    if (!name_stays_inside(name)) {
        *error = EACCES;
        return -1;
    }
    const int base = open_directory(directory);
    if (base < 0) {
        *error = errno;
        return -1;
    }
    // The mode applies to a newly created file and is reduced by the process umask. On success the
    // caller owns the returned descriptor.
    const int fd = open_beneath(base, name, flags, 0666);
    // errno is saved before close can change it, and an attempt to leave the directory is reported
    // as a plain access error.
    if (fd < 0)
        *error = errno == EXDEV ? EACCES : errno;
    ::close(base);
    return fd;
}

int confined_remove(const char *directory, const char *name, int *error)
{
    if (!name_stays_inside(name)) {
        *error = EACCES;
        return -1;
    }
    const int base = open_directory(directory);
    if (base < 0) {
        *error = errno;
        return -1;
    }
    std::string last;
    const int parent = open_parent(base, name, &last);
    int rc = -1;
    if (parent < 0) {
        *error = errno == EXDEV ? EACCES : errno;
    } else if (!plain_component(last)) {
        *error = EACCES;
    } else {
        rc = ::unlinkat(parent, last.c_str(), 0);
        // Linux answers EISDIR when the entry is a directory. The second call removes it only if
        // it is empty, and its errno is the one reported.
        if (rc != 0 && errno == EISDIR)
            rc = ::unlinkat(parent, last.c_str(), AT_REMOVEDIR);
        if (rc != 0)
            *error = errno;
    }
    if (parent >= 0)
        ::close(parent);
    ::close(base);
    return rc;
}

int confined_rename(const char *directory, const char *from, const char *to, int *error)
{
    if (!name_stays_inside(from) || !name_stays_inside(to)) {
        *error = EACCES;
        return -1;
    }
    const int base = open_directory(directory);
    if (base < 0) {
        *error = errno;
        return -1;
    }
    std::string from_last, to_last;
    const int from_parent = open_parent(base, from, &from_last);
    // The second parent is not opened after a failure of the first, so errno still belongs to the
    // call that failed.
    const int to_parent = from_parent < 0 ? -1 : open_parent(base, to, &to_last);
    int rc = -1;
    if (from_parent < 0 || to_parent < 0) {
        *error = errno == EXDEV ? EACCES : errno;
    } else if (!plain_component(from_last) || !plain_component(to_last)) {
        *error = EACCES;
    } else {
        // An existing file at the destination is replaced, as rename does.
        rc = ::renameat(from_parent, from_last.c_str(), to_parent, to_last.c_str());
        if (rc != 0)
            *error = errno;
    }
    if (from_parent >= 0)
        ::close(from_parent);
    if (to_parent >= 0)
        ::close(to_parent);
    ::close(base);
    return rc;
}

int confined_temporary(const char *directory, char *name, std::size_t size, int *error)
{
    const int base = open_directory(directory);
    if (base < 0) {
        *error = errno;
        return -1;
    }
    // O_EXCL on a fresh random name: the name is ours once the file exists.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    char candidate[16];
    int rc = -1;
    *error = EEXIST;
    // Only a name already taken leads to another attempt. After 100 of them the EEXIST set above
    // is what the caller sees.
    for (int attempt = 0; attempt < 100 && rc != 0; ++attempt) {
        unsigned char random[6];
        if (::getentropy(random, sizeof random) != 0) {
            *error = errno;
            break;
        }
        std::snprintf(candidate, sizeof candidate, "sh");
        for (int i = 0; i < 6; ++i)
            candidate[2 + i] = kLetters[random[i] % (sizeof kLetters - 1)];
        // The name is 2 + 6 + 4 = 12 characters, so it takes 13 of the 16 bytes with its
        // terminator, and callers need a buffer of at least 13.
        std::snprintf(candidate + 8, sizeof candidate - 8, ".tmp");
        const int fd = ::openat(base, candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            rc = 0;
        } else if (errno != EEXIST) {
            *error = errno;
            break;
        }
    }
    if (rc == 0) {
        // The file already exists at this point, so it is deleted again when its name cannot be
        // handed back.
        if (std::strlen(candidate) + 1 > size) {
            (void)::unlinkat(base, candidate, 0);
            *error = ENAMETOOLONG;
            rc = -1;
        } else {
            std::snprintf(name, size, "%s", candidate);
        }
    }
    ::close(base);
    return rc;
}

} // namespace semihosting
