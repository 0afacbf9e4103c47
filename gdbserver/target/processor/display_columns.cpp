/*
 * Appends printf-style pieces to the caller's buffer, with used_ marking the end of the accepted
 * text. Each piece is printed first and measured afterwards. One that does not fit is cut off
 * again and clears ok_, which turns later adds into no-ops.
 */
#include "gdbserver/target/processor/display_columns.h"

#include <cctype>
#include <cstdio>

DisplayColumns::DisplayColumns(char *buffer, unsigned size, int columns, Fit fit)
    : buffer_(buffer), size_(size), columns_(columns), fit_(fit)
{
    if (size_)
        buffer_[0] = '\0';
}

bool DisplayColumns::fits(unsigned before, int written) const
{
    if (written < 0)
        return false;
    const auto n = static_cast<unsigned>(written);
    if (fit_ == Fit::LeaveReserve)
        return before + n + kReserve <= size_;
    // Strictly less, because the terminating null needs a byte too: with 50 left, 49 characters
    // fit.
    return n < size_ - before;
}

void DisplayColumns::add(const char *format, ...)
{
    if (!ok_)
        return;
    if (fit_ == Fit::StartBeforeReserve && size_ - used_ < kReserve) {
        ok_ = false;
        return;
    }
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer_ + used_, size_ - used_, format, args);
    va_end(args);
    if (!fits(used_, n)) {
        buffer_[used_] = '\0';
        ok_ = false;
        return;
    }
    used_ += static_cast<unsigned>(n);
}

void DisplayColumns::end_cell()
{
    // Zero or negative columns count as one, so each cell ends its line.
    if (++column_ >= (columns_ <= 0 ? 1 : columns_)) {
        add("\n");
        column_ = 0;
    } else {
        add("  ");
    }
}

void DisplayColumns::end_line()
{
    if (column_ != 0) {
        add("\n");
        column_ = 0;
    }
}

std::string DisplayColumns::tag(bool error, char kind, const char *name)
{
    std::string text = error ? "?" : "";
    text += kind;
    text += '{';
    // tolower needs a non-negative value, hence the cast; '-' and "PC" give "-{pc}".
    for (const char *c = name; *c; ++c)
        text += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    text += '}';
    return text;
}
