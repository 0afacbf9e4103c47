// Where the description-file code reports: the chip object's message callback
// (level 1 information, 0 warning or error), else the output routine on
// standard error with the caller's prefix.
#pragma once

#include <cstdarg>

using ChipMessageFn = void (*)(void *user, const char *text, int level);

struct ChipMessageSink {
    ChipMessageFn callback = nullptr;
    void *user = nullptr;

    // fallback is the line written without a callback, with one %s for the text
    // (for example "Nx: %s\n").
    void Report(int level, const char *fallback, const char *format, ...) const __attribute__((format(printf, 4, 5)));
    void VReport(int level, const char *fallback, const char *format, std::va_list args) const;
};
