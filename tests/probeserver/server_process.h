#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quiver::test {

// A scratch folder, removed with its contents when the object goes.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    void write(const std::filesystem::path &relative, const std::string &content) const;

private:
    std::filesystem::path path_;
};

struct ServerLaunch {
    std::vector<std::string> args;
    std::filesystem::path scriptsFolder;  // QUIVERSERV_SCRIPTS_DIR; empty = not set
    std::filesystem::path workingFolder;  // empty = the test's own
    bool stdinPipe = false;               // else /dev/null
    std::vector<std::string> environment; // extra "NAME=value" entries
};

// Arguments, with the scripts and working folders in `folder`.
ServerLaunch launchIn(const TempFolder &folder, std::vector<std::string> args);

// The real quiverserv program in a child process, with its output in files.
// A process still running when the object goes is killed.
class ServerProcess
{
public:
    explicit ServerProcess(const ServerLaunch &launch);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // The exit code once the process has ended within `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    bool running();
    int pid() const { return pid_; }

    std::string standardOutput() const;
    std::string standardError() const;
    void writeInput(const std::string &text);
    void closeInput();

private:
    TempFolder outputFolder_;
    int pid_ = -1;
    int stdinFd_ = -1;
    std::optional<int> exitCode_;
};

// Scripts folder with a probe table of one usable row.
void writeUsableProbeTable(const TempFolder &folder);

} // namespace quiver::test
