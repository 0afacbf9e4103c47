#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace quiver::server {

// Splits a byte stream (a telnet connection or standard input) into lines.
// A line ends after its line feed, which it keeps; a run of `maxLine` bytes
// without one is handed over as a line of its own.
class LineReader
{
public:
    enum class Result { Line, EndOfInput, Error, Stopped };

    LineReader(int fd, std::size_t maxLine) : fd_(fd), maxLine_(maxLine) {}

    // Waits for the next line, polling `running` so that a stopping server
    // is noticed. Bytes after the line stay for the next call.
    Result next(std::string &line, const std::atomic<bool> &running);

    // For sources that are not sockets (standard input).
    void useRead() { useRecv_ = false; }

private:
    bool takeLine(std::string &line);

    int fd_;
    std::size_t maxLine_;
    std::string pending_;
    bool ended_ = false;
    bool useRecv_ = true;
};

} // namespace quiver::server
