// libFuzzer entry for the file names clients give to LOAD, SAVE, MEMLOAD,
// MEMSAVE and script runs: whatever the name, a file that opens (for reading,
// or created for writing) lies inside the script folder. The folder holds a
// subfolder and links that stay inside and links that lead out; a file that
// opens outside it stops the fuzzer.
#include "probeserver/script/script_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

struct Folders {
    Folders()
    {
        char pattern[] = "/tmp/script-folder-fuzz-XXXXXX";
        root = ::mkdtemp(pattern);
        scripts = root / "Scripts";
        fs::create_directories(scripts / "sub");
        fs::create_directories(root / "outside");
        std::FILE *f = std::fopen((scripts / "a.bas").c_str(), "w");
        std::fclose(f);
        f = std::fopen((root / "outside/secret").c_str(), "w");
        std::fclose(f);
        fs::create_symlink(root / "outside", scripts / "out");
        fs::create_symlink("../outside/secret", scripts / "secret");
        fs::create_symlink("sub", scripts / "in");
        fs::create_symlink("/", scripts / "top");
        real = fs::canonical(scripts).string() + "/";
    }
    fs::path root, scripts;
    std::string real;
};

// The file behind a descriptor must lie inside the folder.
void checkInside(const Folders &folders, int fd, std::string_view name, bool created)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX + 1] = {};
    const ssize_t n = ::readlink(link, target, PATH_MAX);
    ::close(fd);
    const std::string path(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (!path.starts_with(folders.real)) {
        std::fprintf(stderr, "name \"%.*s\" opened %s outside the folder\n", static_cast<int>(name.size()), name.data(),
                     path.c_str());
        std::abort();
    }
    if (created)
        ::unlink(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const Folders folders;
    if (size == 0 || size > 512)
        return 0;
    // The first byte chooses the spelling of the folder: as given, or an
    // absolute name starting with the folder's path.
    std::string name(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] & 1)
        name = folders.scripts.string() + "/" + name;
    const bool write = (data[0] & 2) != 0;
    const int flags = write ? O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK : O_RDONLY | O_NONBLOCK;
    const int fd = quiver::script::open_in_folder(folders.scripts, name, flags);
    if (fd >= 0)
        checkInside(folders, fd, name, write);
    return 0;
}
