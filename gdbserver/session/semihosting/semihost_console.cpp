// Semihoster: the console buffer. Console text is gathered and handed to the
// back end a line at a time, when the buffer is full, or after a second.
#include "gdbserver/common/timers.h"
#include "gdbserver/session/semihosting/semihoster.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

std::int64_t console_now_ms()
{
    const gdbstub::ProgramClock &clock = gdbstub::program_clock();
    std::uint64_t counter = 0;
    TimerNow(&counter);
    return TimerElapsedMs(clock.frequency, clock.start, counter);
}

} // namespace

// Returns 0, or -1 when the buffer cannot be allocated or a flush does not succeed. The spare byte
// in the allocation is for back ends that put a terminator after the text.
int Semihoster::console_write(const char *text, unsigned length)
{
    if (!console_) {
        console_.reset(new (std::nothrow) char[kConsoleBufferSize + 1]);
        if (!console_) {
            set_error(ENOMEM);
            return -1;
        }
        fill_ = 0;
    }
    // Held text is flushed first if the new text does not fit behind it. This also guarantees room
    // for the loop, even when an interrupted flush left the buffer full.
    if (fill_ && fill_ + length > kConsoleBufferSize && PSHStdoutWrite() != 0)
        return -1;
    unsigned done = 0;
    while (done < length) {
        unsigned piece = kConsoleBufferSize - fill_;
        if (piece > length - done)
            piece = length - done;
        std::memcpy(console_.get() + fill_, text + done, piece);
        if (fill_ == 0)
            first_text_ms_ = console_now_ms();
        fill_ += piece;
        done += piece;
        const bool line = console_[fill_ - 1] == '\n';
        // The age is checked when text arrives, so this function does not flush an unfinished line
        // by itself after a second.
        const bool old = first_text_ms_ >= 0 && console_now_ms() - first_text_ms_ > 1000;
        if ((line || done < length || old) && PSHStdoutWrite() != 0)
            return -1;
    }
    return 0;
}

// Returns 0 when the text is written or there is none, -1 on failure and 2 on interruption. Failed
// and short writes drop the text.
int Semihoster::PSHStdoutWrite()
{
    first_text_ms_ = -1;
    if (!fill_)
        return 0;
    if (!handler_) {
        fill_ = 0;
        return -1;
    }
    // Cleared so that the test for 4 below sees this write's error and not an older one.
    handler_->error_number = 0;
    const int written = handler_->ShWriteFileStdout(1, console_.get(), static_cast<int>(fill_));
    int result = 0;
    if (written == -1) {
        set_error(handler_->error_number);
        result = -1;
    } else if (static_cast<unsigned>(written) != fill_) {
        result = -1;
    }
    if (handler_->error_number == 4) {
        // Interrupted: the text stays for the next flush.
        set_error(4);
        first_text_ms_ = console_now_ms();
        return 2;
    }
    fill_ = 0;
    return result;
}
