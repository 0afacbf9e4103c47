// A child process on pipes: its standard input and output belong to the
// test, its standard error goes to a file. Every read waits with a time-out;
// the destructor ends a child that is still running.
#pragma once

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quiver::test {

class ChildPipe
{
public:
    ChildPipe() = default;
    ChildPipe(const ChildPipe &) = delete;
    ChildPipe &operator=(const ChildPipe &) = delete;
    ~ChildPipe() { stop(); }

    bool start(const std::vector<std::string> &argv, const std::string &stderr_file)
    {
        // A child that dies leaves a closed pipe: the write fails, the test goes on.
        std::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        if (pipe(in) != 0)
            return false;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            const int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0)
                dup2(err, 2);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
        return pid_ > 0;
    }

    bool write(const std::string &bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(to_, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads until `done(output)` holds; false on time-out or end of output.
    bool read_until(const std::function<bool(const std::string &)> &done, int timeout_ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!done(output_)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(from_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    std::string &output() { return output_; }

    // Stops reading the child's output: its next write fails.
    void close_output()
    {
        if (from_ >= 0)
            close(from_);
        from_ = -1;
    }

    // Closes its input and waits up to `timeout_ms` for its exit; -1 when it
    // had to be killed.
    int finish(int timeout_ms)
    {
        if (pid_ <= 0)
            return exit_code_;
        if (to_ >= 0) {
            close(to_);
            to_ = -1;
        }
        for (int waited = 0; waited <= timeout_ms; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return exit_code_;
            }
            usleep(10000);
        }
        stop();
        return -1;
    }

private:
    void stop()
    {
        if (to_ >= 0)
            close(to_);
        to_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (from_ >= 0)
            close(from_);
        from_ = -1;
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    int exit_code_ = -1;
    std::string output_;
};

} // namespace quiver::test
