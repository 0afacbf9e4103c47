/*
 * Locates a server executable, launches it detached from the caller's descriptors and terminal
 * group, and observes it through the Linux /proc tables and waitpid. The launch takes its program
 * path from the caller and sends the child's output to the per-port log path computed here.
 * Environment variables can override the program and the log path and add arguments. No state is
 * kept between calls: the pid returned by the launch is what the caller passes on to check the
 * port or to reap the child.
 */
#include "standins/quiverclient/server_process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace quiverclient {

namespace {

// stat follows symbolic links, so a link to a program counts. The regular-file test is needed
// because directories usually pass the X_OK check as well.
bool executable_file(const std::string &path)
{
    struct stat info {
    };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string program_directory()
{
    std::vector<char> path(4096);
    // readlink does not terminate the text, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return {};
    std::string text(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string{} : text.substr(0, slash);
}

} // namespace

std::string find_server_program(std::string *looked)
{
    // A value that is set but unusable ends the search instead of falling through, so a mistyped
    // override cannot silently start a different server. An empty value counts as not set.
    if (const char *named = std::getenv("QUIVERCLIENT_SERVER"); named && *named) {
        if (executable_file(named))
            return named;
        if (looked)
            *looked = std::string("QUIVERCLIENT_SERVER names '") + named + "', which is not an executable file";
        return {};
    }
    std::string beside = program_directory() + "/quiverserv";
    if (executable_file(beside))
        return beside;
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue; // an empty entry would mean the current directory: not searched
        if (std::string candidate = folder + "/quiverserv"; executable_file(candidate))
            return candidate;
    }
    if (looked)
        *looked = "looked in QUIVERCLIENT_SERVER (not set), beside the program (" + beside + ") and on PATH (" +
                  (path ? path : "") + ")";
    return {};
}

std::string server_log_path(std::uint16_t port)
{
    if (const char *named = std::getenv("QUIVERCLIENT_SERVER_LOG"); named && *named)
        return named;
    const char *tmp = std::getenv("TMPDIR");
    std::ostringstream path;
    // The user id and port keep servers of different users or ports in separate files: user 1000
    // and port 5555 give /tmp/quiverserv-1000-5555.log when TMPDIR is unset.
    path << (tmp && *tmp ? tmp : "/tmp") << "/quiverserv-" << ::getuid() << "-" << port << ".log";
    return path.str();
}

namespace {

// The inodes of the sockets that listen on `port` (IPv4 and IPv6).
std::vector<std::string> listening_inodes(std::uint16_t port)
{
    // The kernel prints the socket state in hex; 0A is the listening state.
    constexpr const char *kListen = "0A";
    char port_hex[8];
    // The tables show ports as four upper-case hex digits after a colon, so port 5555 becomes
    // ":15B3".
    std::snprintf(port_hex, sizeof port_hex, ":%04X", port);
    std::vector<std::string> inodes;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // Only the last five characters of the local address are compared, which works for the
            // short IPv4 and the long IPv6 form alike and ignores which address the socket is
            // bound to.
            if (state == kListen && local.size() > 5 && local.compare(local.size() - 5, 5, port_hex) == 0)
                inodes.push_back(inode);
        }
    }
    return inodes;
}

} // namespace

// Joins two views of /proc: the socket tables give the inodes that listen on the port, and the
// process's descriptor links show which sockets it holds. A process that is gone or whose fd
// folder may not be read gives false, as the iterator is then empty.
bool listens_on(pid_t pid, std::uint16_t port)
{
    const std::vector<std::string> inodes = listening_inodes(port);
    if (inodes.empty())
        return false;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        for (const std::string &inode : inodes)
            if (target == "socket:[" + inode + "]")
                return true;
    }
    return false;
}

pid_t start_server(const std::string &program, std::uint16_t port, unsigned ap_limit)
{
    // Everything the child needs is built before fork: after it only
    // async-signal-safe calls are made.
    std::vector<std::string> words{program, "--port", std::to_string(port)};
    // A limit outside 1 to 255 adds no option, so 0 leaves the choice to the server.
    if (ap_limit >= 1 && ap_limit <= 255) {
        words.push_back("--apindex");
        words.push_back(std::to_string(ap_limit));
    }
    if (const char *extra = std::getenv("QUIVERCLIENT_SERVER_ARGS"); extra) {
        // Splits on white space only; quotes have no meaning, so a single argument cannot contain
        // a space.
        std::istringstream items(extra);
        std::string item;
        while (items >> item)
            words.push_back(item);
    }
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    // argv points into the strings of `words`, which must not be changed or destroyed from here
    // until the fork.
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // O_NOFOLLOW makes the open fail if the log name is a symbolic link, which matters in a shared
    // temporary directory. Mode 0600 keeps a newly created log private to the user.
    const int output = ::open(server_log_path(port).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                              0600);
    if (input < 0 || output < 0) {
        if (input >= 0)
            ::close(input);
        if (output >= 0)
            ::close(output);
        return -1;
    }

    // When fork fails, the -1 passes through the common path below, so both descriptors are still
    // closed in the caller.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        // The copies made by dup2 lack the close-on-exec flag and so survive execve. Exit code 126
        // means the redirection failed and 127 that the program could not be run; the caller
        // learns of either only by reaping the child.
        if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(output, STDERR_FILENO) < 0)
            ::_exit(126);
        ::close_range(3, ~0u, 0);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::close(input);
    ::close(output);
    return child;
}

// Polls with WNOHANG, checking the child before the clock, so a timeout of 0 still makes one
// check.
bool reap_within(pid_t child, int timeout_ms, std::string *how)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child && how)
            *how = WIFSIGNALED(status) ? "was ended by signal " + std::to_string(WTERMSIG(status))
                                       : "exited with code " + std::to_string(WEXITSTATUS(status));
        // ECHILD means there is no such child left to wait for, for example because it was reaped
        // earlier. That counts as ended, but `how` is then left untouched.
        if (done == child || (done < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace quiverclient
