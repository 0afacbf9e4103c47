/*
 * Collects bytes from a descriptor in pending_ and hands them out line by line. next() first
 * serves what is already buffered, and only then looks at the end of input, the running flag and
 * the descriptor, so buffered lines are still delivered when the server stops.
 */
#include "probeserver/server/line_reader.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quiver::server {

namespace {
constexpr int kPollMs = 100;
}

// With maxLine_ 4, "abc\n" is one line, but "abcd\n" gives "abcd" and then "\n". After the end of
// input an unterminated rest counts as a last line.
bool LineReader::takeLine(std::string &line)
{
    const std::size_t feed = pending_.find('\n');
    std::size_t length = 0;
    if (feed != std::string::npos && feed < maxLine_)
        length = feed + 1;
    else if (pending_.size() >= maxLine_)
        length = maxLine_;
    else if (ended_ && !pending_.empty())
        length = pending_.size();
    else
        return false;
    line.assign(pending_, 0, length);
    pending_.erase(0, length);
    return true;
}

LineReader::Result LineReader::next(std::string &line, const std::atomic<bool> &running)
{
    for (;;) {
        if (takeLine(line))
            return Result::Line;
        if (ended_)
            return Result::EndOfInput;
        if (!running.load())
            return Result::Stopped;

        pollfd entry{fd_, POLLIN, 0};
        const int ready = poll(&entry, 1, kPollMs);
        if (ready == 0)
            continue;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Result::Error;
        }
        // Only an invalid descriptor ends here; a hang-up or socket error goes on to the read,
        // which delivers remaining bytes or reports the end or the error.
        if (entry.revents & POLLNVAL)
            return Result::EndOfInput;

        char chunk[512];
        const ssize_t got = useRecv_ ? ::recv(fd_, chunk, sizeof chunk, 0) : ::read(fd_, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Result::Error;
        }
        // The loop goes round once more, so the rest in pending_ is delivered before EndOfInput.
        if (got == 0)
            ended_ = true;
        else
            pending_.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace quiver::server
