/*
 * Runs the server program as a child process for tests and manages the scratch folders it works
 * in. A launch description becomes an argument list, an environment and redirected standard
 * streams, all prepared before the fork so that the child merely switches descriptors and folder
 * and executes the program. Output goes to files in a folder owned by the process object, so it
 * can be read while the child runs or after it ends. The exit code is collected by polling and
 * then kept, because a child can be waited for just once.
 */
#include "server_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace quiver::test {

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TempFolder::TempFolder()
{
    // mkdtemp replaces the X characters in this buffer, so path_ is taken from it after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "quiverserv-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::filesystem::path &relative, const std::string &content) const
{
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so a process started afterwards
    // finds the whole content.
    std::ofstream(file, std::ios::binary) << content;
}

void writeUsableProbeTable(const TempFolder &folder)
{
    folder.write("Scripts/probetable.csv",
                 "// VID, PID, packet, SWD, JTAG, SWV, ETM, BOOT, type, page, iface, release\n"
                 "0xC251, 0xF002, 64, 1, 1, 1, 0, 0, \"CMSIS-DAP\", 0xFF00, -1, 0xFFFF\n");
}

ServerLaunch launchIn(const TempFolder &folder, std::vector<std::string> args)
{
    ServerLaunch launch;
    launch.args = std::move(args);
    launch.scriptsFolder = folder.path() / "Scripts";
    launch.workingFolder = folder.path();
    return launch;
}

ServerProcess::ServerProcess(const ServerLaunch &launch)
{
    std::vector<std::string> argStore{QUIVERSERV_PATH};
    argStore.insert(argStore.end(), launch.args.begin(), launch.args.end());
    // These pointers refer into argStore, which must not grow or change from here until execve.
    std::vector<char *> argv;
    for (std::string &arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        // Values inherited from the test's own environment are dropped, so the server sees these
        // two only if the launch sets them.
        if (!text.starts_with("QUIVERSERV_SCRIPTS_DIR=") && !text.starts_with("VYR_DEBUG_TRACE="))
            envStore.emplace_back(text);
    }
    if (!launch.scriptsFolder.empty())
        envStore.push_back("QUIVERSERV_SCRIPTS_DIR=" + launch.scriptsFolder.string());
    envStore.insert(envStore.end(), launch.environment.begin(), launch.environment.end());
    std::vector<char *> envp;
    for (std::string &entry : envStore)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string outPath = (outputFolder_.path() / "stdout").string();
    const std::string errPath = (outputFolder_.path() / "stderr").string();
    // O_CLOEXEC keeps the originals out of the executed program; the copies made by dup2 do not
    // carry the flag. For the input pipe this matters most: a stray write end in a child would
    // keep the server from seeing end of input.
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int inFds[2] = {-1, -1};
    if (launch.stdinPipe) {
        if (pipe2(inFds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
    } else {
        inFds[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    // Made before the fork, because allocating memory in the child can hang if another thread held
    // the heap lock.
    const std::string workingFolder = launch.workingFolder.string();

    pid_ = fork();
    if (pid_ == 0) {
        dup2(inFds[0], STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        // 126 means the folder could not be entered, 127 that the program could not be executed.
        // _exit skips the exit handlers and stream buffers copied from the test process.
        if (!workingFolder.empty() && chdir(workingFolder.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(outFd);
    close(errFd);
    close(inFds[0]);
    // Remains -1 without a pipe, which turns writeInput() and closeInput() into no-ops.
    stdinFd_ = inFds[1];
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
}

// running() collects a child that has already ended, so the kill goes to a live one. The waitpid
// after it leaves no zombie behind.
ServerProcess::~ServerProcess()
{
    closeInput();
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

// Checks at least once, even with a zero timeout, then every 10 ms. Once the code is known waitpid
// is not called again, as the process id may belong to another process by then.
std::optional<int> ServerProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exitCode_) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Death by a signal is mapped as shells do it: SIGKILL, 9, gives 137.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode_;
}

bool ServerProcess::running()
{
    return !waitForExit(std::chrono::milliseconds(0));
}

std::string ServerProcess::standardOutput() const
{
    return readFile(outputFolder_.path() / "stdout");
}

std::string ServerProcess::standardError() const
{
    return readFile(outputFolder_.path() / "stderr");
}

void ServerProcess::writeInput(const std::string &text)
{
    if (stdinFd_ >= 0 && ::write(stdinFd_, text.data(), text.size()) < 0)
        throw std::runtime_error("write to server input failed");
}

// The server reads end of input after this. Resetting to -1 makes a second call harmless.
void ServerProcess::closeInput()
{
    if (stdinFd_ >= 0)
        close(stdinFd_);
    stdinFd_ = -1;
}

} // namespace quiver::test
