#include "tools/gensource/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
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

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

enum class Way {
    // The file already holds the contents.
    Unchanged,
    // A regular file, or none yet: written beside it, then moved into place.
    Staged,
    // A device, a pipe or a link: written in place.
    Through,
};

struct Step {
    const OutputFile *output;
    Way way;
    mode_t mode;
    // The temporary file of a staged output, once it is written.
    std::string temporary;
};

bool plan(const OutputFile &output, Step &step, std::string &error)
{
    step.output = &output;
    struct stat link {
    };
    if (::lstat(output.path.c_str(), &link) != 0) {
        if (errno != ENOENT)
            return fail(output.path, error, errno);
        step.way = Way::Staged;
        step.mode = newFileMode();
        return true;
    }
    struct stat target {
    };
    if (::stat(output.path.c_str(), &target) != 0)
        return fail(output.path, error, errno);
    if (S_ISDIR(target.st_mode))
        return fail(output.path, error, EISDIR);
    if (S_ISREG(target.st_mode) && holds(output.path, output.contents)) {
        step.way = Way::Unchanged;
    } else if (S_ISREG(link.st_mode)) {
        step.way = Way::Staged;
        step.mode = link.st_mode & 07777;
    } else {
        step.way = Way::Through;
    }
    return true;
}

bool stage(Step &step, std::string &error)
{
    const std::string &path = step.output->path;
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return fail(path, error, errno);
    step.temporary = temporary;
    bool written = ::fchmod(fd, step.mode) == 0 && writeAll(fd, step.output->contents);
    int code = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    return written || fail(path, error, code);
}

bool writeThrough(const OutputFile &output, std::string &error)
{
    const int fd = ::open(output.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return fail(output.path, error, errno);
    bool written = writeAll(fd, output.contents);
    int code = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    return written || fail(output.path, error, code);
}

void removeTemporaries(std::vector<Step> &steps)
{
    for (Step &step : steps) {
        if (!step.temporary.empty())
            ::unlink(step.temporary.c_str());
        step.temporary.clear();
    }
}

// Where a file is: its device and inode, or for a path with nothing there
// yet, its folder's device and inode and its name.
struct Place {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    bool operator==(const Place &other) const
    {
        return device == other.device && inode == other.inode && name == other.name;
    }
};

// False for what cannot clash: a file that is not regular, and a path that
// cannot be found out (writing or reading it fails later with the reason).
bool placeOf(const std::string &path, bool mayBeNew, Place &place)
{
    struct stat st {
    };
    if (::stat(path.c_str(), &st) == 0) {
        place = {st.st_dev, st.st_ino, {}};
        return S_ISREG(st.st_mode);
    }
    // A link to nowhere is refused when written.
    if (!mayBeNew || errno != ENOENT || ::lstat(path.c_str(), &st) == 0)
        return false;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    place.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    place.device = st.st_dev;
    place.inode = st.st_ino;
    return true;
}

std::string named(const NamedFile &file)
{
    return file.option + " " + file.path;
}

} // namespace

bool checkOutputsApart(const std::vector<NamedFile> &inputs, const std::vector<NamedFile> &outputs, std::string &error)
{
    std::vector<std::pair<const NamedFile *, Place>> inputPlaces;
    for (const NamedFile &input : inputs) {
        Place place;
        if (placeOf(input.path, false, place))
            inputPlaces.emplace_back(&input, place);
    }
    std::vector<std::pair<const NamedFile *, Place>> outputPlaces;
    for (const NamedFile &output : outputs) {
        Place place;
        if (!placeOf(output.path, true, place))
            continue;
        for (const auto &[input, inputPlace] : inputPlaces) {
            if (inputPlace == place) {
                error = named(output) + " and " + named(*input) +
                        " are one file: an output may not replace an input; nothing written";
                return false;
            }
        }
        for (const auto &[other, otherPlace] : outputPlaces) {
            if (otherPlace == place) {
                error = named(*other) + " and " + named(output) +
                        " are one file: each output needs a file of its own; nothing written";
                return false;
            }
        }
        outputPlaces.emplace_back(&output, place);
    }
    return true;
}

bool writeOutputs(const std::vector<OutputFile> &outputs, std::string &error)
{
    std::vector<Step> steps(outputs.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (!plan(outputs[i], steps[i], error))
            return false;
    }
    const auto abandon = [&] {
        removeTemporaries(steps);
        return false;
    };
    for (Step &step : steps) {
        if (step.way == Way::Staged && !stage(step, error))
            return abandon();
    }
    // Devices and pipes cannot be replaced, nor their writes taken back: they
    // come once every regular output waits beside its target.
    for (Step &step : steps) {
        if (step.way == Way::Through && !writeThrough(*step.output, error))
            return abandon();
    }
    for (Step &step : steps) {
        if (step.temporary.empty())
            continue;
        if (::rename(step.temporary.c_str(), step.output->path.c_str()) != 0) {
            fail(step.output->path, error, errno);
            return abandon();
        }
        step.temporary.clear();
    }
    return true;
}

} // namespace Quiver::Generated
