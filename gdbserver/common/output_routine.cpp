/*
 * Turns a printf-style call into one finished text in a shared buffer and hands it on. The path
 * runs from formatting through the optional stamp to the message socket or, without one, the
 * stream, then to the log file and the mirror. The free functions share one routine object, built
 * on first use. Because these steps work on the same text_, nothing may format into it until the
 * mirror has returned.
 */
#include "gdbserver/common/output_routine.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

#include "gdbserver/common/timers.h"
#include "gdbserver/common/trace_mask.h"

namespace gdbstub {

namespace {

// insert_time_stamp cuts a stamp to 63 characters, so a text of kMaxText plus its terminator still
// fits after the shift.
constexpr std::size_t kSpare = 64; // room for the time stamp, nine characters or wider

std::uint64_t monotonic_now()
{
    std::uint64_t now = 0;
    TimerNow(&now);
    return now;
}

} // namespace

OutputRoutine::OutputRoutine() : now_(monotonic_now), text_(kMaxText + 1 + kSpare)
{
    TimerFrequency(&frequency_);
}

OutputRoutine::OutputRoutine(std::uint32_t trace_mask, NowFn now, std::uint64_t frequency)
    : fixed_trace_(true), trace_mask_(trace_mask), now_(now), frequency_(frequency == 0 ? 1 : frequency),
      text_(kMaxText + 1 + kSpare)
{
}

// Called from print rather than the constructor, so the environment is read and time zero is set
// only once a message has been formatted.
void OutputRoutine::first_use()
{
    initialised_ = true;
    start_ = now_();
    if (!fixed_trace_)
        trace_mask_ = read_trace_mask();
}

// Stamps E, W and N lines (not the "?i:" category) with seconds.milliseconds
// since the first message, right after the three-character prefix.
std::size_t OutputRoutine::insert_time_stamp(std::size_t length)
{
    char *text = text_.data();
    if ((trace_mask_ & kTraceTimeStamps) == 0 || length <= 3)
        return length;
    if ((text[0] != 'E' && text[0] != 'W' && text[0] != 'N') || text[1] == 'i' || text[2] != ':') {
        return length;
    }
    const std::uint64_t elapsed = now_() - start_;
    const long seconds = static_cast<long>(elapsed / frequency_);
    const int millis = static_cast<int>((elapsed % frequency_) * 1000 / frequency_);
    char stamp[kSpare];
    // At 1000000000 ticks per second, 12345678901 elapsed ticks give "00012.345", so "Ea: x"
    // becomes "Ea:00012.345 x".
    const int stamp_length = std::snprintf(stamp, sizeof stamp, "%.5ld.%03d", seconds, millis);
    if (stamp_length <= 0)
        return length;
    std::size_t width = static_cast<std::size_t>(stamp_length);
    if (width > kSpare - 1)
        width = kSpare - 1;
    // The two ranges overlap, hence memmove; the extra byte carries the terminator along.
    std::memmove(text + 3 + width, text + 3, length - 3 + 1);
    std::memcpy(text + 3, stamp, width);
    return length + width;
}

// Repeats send because a socket may take only part of the text. MSG_NOSIGNAL makes a closed peer
// an error return instead of a SIGPIPE.
int OutputRoutine::send_to_socket(std::FILE *stream, std::size_t length)
{
    const char *text = text_.data();
    std::size_t sent = 0;
    int error = 0;
    while (sent < length) {
        const ssize_t n = ::send(message_socket_, text + sent, length - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            error = errno;
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    if (sent < length) {
        char notice[64];
        const int notice_length = std::snprintf(notice, sizeof notice, "error - sent %d/%d\n", static_cast<int>(length),
                                                static_cast<int>(sent));
        if (notice_length > 0) {
            (void)::send(message_socket_, notice, static_cast<std::size_t>(notice_length), MSG_NOSIGNAL);
        }
        // Written straight to the stream: print would overwrite text_, which the log file and the
        // mirror still need.
        std::fprintf(stream, "Nc: GDB pipe took only %d/%d bytes - %s (rc %d)\n", static_cast<int>(sent),
                     static_cast<int>(length), std::strerror(error), error);
        std::fflush(stream);
    }
    return static_cast<int>(sent);
}

int OutputRoutine::print(std::FILE *stream, const char *format, std::va_list args)
{
    if (stream == nullptr)
        stream = stderr;
    char *text = text_.data();
    const int formatted = std::vsnprintf(text, kMaxText + 1, format, args);
    if (formatted < 0)
        return formatted;
    // vsnprintf returns the length it wanted even when it cut the text, so 200000 is reduced to
    // the 131071 characters present.
    std::size_t length = static_cast<std::size_t>(formatted);
    if (length > kMaxText)
        length = kMaxText;
    if (!initialised_)
        first_use();
    length = insert_time_stamp(length);

    int result = static_cast<int>(length);
    const bool to_socket = message_socket_ >= 0;
    if (to_socket)
        result = send_to_socket(stream, length);
    // When the stream is itself the log file and no socket is set, the write below delivers the
    // text; writing here too would double it.
    if (log_file_ != nullptr && !(log_file_ == stream && !to_socket)) {
        // Cleared so that an older errno is not recorded as the log error; EIO stands in when a
        // failure sets none.
        errno = 0;
        const bool written = std::fwrite(text, 1, length, log_file_) == length;
        if ((std::fflush(log_file_) != 0 || !written) && log_error_ == 0)
            log_error_ = errno != 0 ? errno : EIO;
    }
    if (!to_socket) {
        std::fwrite(text, 1, length, stream);
        std::fflush(stream);
    }
    if (mirror_ != nullptr)
        mirror_(text, length, mirror_context_);
    return result;
}

OutputRoutine &stub_output()
{
    static OutputRoutine routine;
    return routine;
}

int WrapperVfprintf(std::FILE *stream, const char *format, std::va_list args)
{
    return stub_output().print(stream, format, args);
}

} // namespace gdbstub

int WrapperFprintf(std::FILE *stream, const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    const int result = gdbstub::stub_output().print(stream, format, args);
    va_end(args);
    return result;
}
