/*
 * Runs STUB_PROGRAM in a forked child with its standard streams redirected and returns what it
 * printed and how it ended. The parent feeds the input first, then drains both output pipes until
 * they reach end of file, and only then reaps the child. A separate helper turns an echoed command
 * line back into words, so that tests can pass it to run_stub again.
 */
#include "tests/gdbserver/main/run_stub.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef STUB_PROGRAM
#error "STUB_PROGRAM must name the program under test"
#endif

namespace stubtest {

RunResult run_stub(const std::vector<std::string> &arguments, const RunOptions &options)
{
    // Without this, writing input to a child that has already exited would kill the test process.
    // The setting is process-wide and the child inherits it through exec.
    std::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (options.input_file.empty()) {
            ::dup2(in_pipe[0], 0);
        } else {
            const int file = ::open(options.input_file.c_str(), O_RDONLY);
            if (file < 0)
                ::_exit(126);
            ::dup2(file, 0);
            ::close(file);
        }
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        // The child must drop its copy of in_pipe[1] too, or it would never see end of file on its
        // own standard input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            ::close(fd);
        if (options.address_space_limit != 0) {
            const rlimit limit{options.address_space_limit, options.address_space_limit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(126);
        }
        // Removal comes first, so a name in both lists ends up set.
        for (const auto &name : options.unset_environment)
            ::unsetenv(name.c_str());
        for (const auto &[name, value] : options.environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(STUB_PROGRAM));
        for (const auto &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(STUB_PROGRAM, argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (!options.input.empty()) {
        (void)!::write(in_pipe[1], options.input.data(), options.input.size());
    }
    if (!options.keep_input_open)
        ::close(in_pipe[1]);

    RunResult result;
    // Both pipes are watched together, since a child blocked on a full one would never finish the
    // other.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so a finished pipe stays in the array
                // harmlessly.
                fds[i].fd = -1;
                --open_count;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (options.keep_input_open)
        ::close(in_pipe[1]);
    // Death by a signal is reported as in a shell: signal 9 gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::vector<std::string> split_command_line(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone starts a word, so "" yields an empty argument instead of vanishing.
            in_word = true;
        } else if ((c == ' ' || c == '\n') && !quoted) {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(word);
    return words;
}

} // namespace stubtest
