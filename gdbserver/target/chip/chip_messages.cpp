/*
 * Formats a message of any length and hands it to the callback, or prints it on standard error
 * when none is set.
 */
#include "gdbserver/target/chip/chip_messages.h"

#include "gdbserver/common/output_routine.h"

#include <cstdio>
#include <string>

void ChipMessageSink::Report(int level, const char *fallback, const char *format, ...) const
{
    std::va_list args;
    va_start(args, format);
    VReport(level, fallback, format, args);
    va_end(args);
}

void ChipMessageSink::VReport(int level, const char *fallback, const char *format, std::va_list args) const
{
    std::va_list copy;
    // The text is formatted twice, first to measure and then to write, and a va_list can't be
    // walked twice.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(needed > 0 ? static_cast<std::size_t>(needed) : 0, '\0');
    if (needed > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    if (callback != nullptr)
        callback(user, text.c_str(), level);
    else
        WrapperFprintf(stderr, fallback, text.c_str());
}
