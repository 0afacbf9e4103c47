/*
 * Carries formatted text to one of two destinations. print and vprint build the whole message and
 * pass it to write, which hands it to the writer in stream mode or collects it in buffer mode.
 * Switching mode discards buffered text unsent, so a caller that wants it delivered calls flush
 * first.
 */
#include "probeserver/script/script_output.h"

#include <cstdarg>
#include <vector>

namespace quiver::script {

ScriptOutput::ScriptOutput()
{
    set_stream(stdout);
}

void ScriptOutput::set_stream(Writer writer)
{
    buffer_mode_ = false;
    writer_ = std::move(writer);
    sink_ = {};
    buffer_.clear();
    capacity_ = 0;
}

void ScriptOutput::set_stream(std::FILE *stream)
{
    set_stream([stream](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    });
}

void ScriptOutput::set_buffer(std::size_t capacity, Sink sink)
{
    buffer_mode_ = true;
    capacity_ = capacity;
    sink_ = std::move(sink);
    buffer_.clear();
    buffer_.reserve(capacity);
    sink_failed_ = false;
}

bool ScriptOutput::flush()
{
    bool ok = true;
    if (sink_ && !buffer_.empty()) {
        ok = sink_(buffer_);
        if (!ok)
            sink_failed_ = true;
    }
    buffer_.clear();
    return ok;
}

void ScriptOutput::write(std::string_view text)
{
    if (!buffer_mode_) {
        if (writer_)
            writer_(text);
        return;
    }
    if (capacity_ == 0)
        return;
    // With capacity 8 and 5 characters held, 3 more would make 8 and leave no slot for the
    // terminator, so the 5 are flushed first. Without a sink they are dropped, and only the later
    // text remains.
    if (buffer_.size() + text.size() >= capacity_)
        flush();
    // One slot is kept for the terminator the buffer always ends with.
    if (text.size() > capacity_ - 1)
        text = text.substr(0, capacity_ - 1);
    buffer_.append(text);
}

void ScriptOutput::print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

void ScriptOutput::vprint(const char *format, va_list args)
{
    char small[512];
    va_list again;
    // The first vsnprintf uses up `args`; a message of 512 characters or more is formatted a
    // second time from this copy.
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
        write(std::string_view(small, static_cast<std::size_t>(length)));
    } else if (length >= 0) {
        std::vector<char> big(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        write(std::string_view(big.data(), static_cast<std::size_t>(length)));
    }
    va_end(again);
}

} // namespace quiver::script
