// The display of a peripheral block: rows of name=value in columns or one per
// line with tags (machine-readable), a header whenever the register group
// changes, and "error" for each register that cannot be read.
#include "gdbserver/target/chip/peripheral_data.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Room kept free at the end of the buffer: a row that would reach into it
// cuts the display short.
constexpr unsigned kReserve = 40;

class Rows
{
public:
    Rows(char *buffer, unsigned size, int columns) : buffer_(buffer), size_(size), columns_(columns)
    {
        buffer_[0] = '\0';
    }
    bool ok() const { return ok_; }
    bool raw() const { return columns_ < 0; }

    void add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!ok_)
            return;
        std::va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer_ + used_, size_ - used_, format, args);
        va_end(args);
        if (n < 0 || used_ + static_cast<unsigned>(n) + kReserve > size_) {
            buffer_[used_] = '\0';
            ok_ = false;
            return;
        }
        used_ += static_cast<unsigned>(n);
    }
    // kind: '-' a register, '+' a bit field (the tag of the machine-readable form).
    void row(const std::string &name, int width, char kind, bool error, const std::string &value)
    {
        if (raw()) {
            std::string lower = name;
            for (char &c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            add("%s%c{%s}%s=%s\n", error ? "?" : "", kind, lower.c_str(), name.c_str(), value.c_str());
            return;
        }
        add("%-*s=%s", width, name.c_str(), value.c_str());
        if (++column_ >= columns_) {
            add("\n");
            column_ = 0;
        } else {
            add("  ");
        }
    }
    void end_line()
    {
        if (column_ != 0) {
            add("\n");
            column_ = 0;
        }
    }

private:
    char *buffer_;
    unsigned size_;
    int columns_;
    unsigned used_ = 0;
    int column_ = 0;
    bool ok_ = true;
};

} // namespace

std::string Peripheral_data::format_value(const Entry &e, std::uint32_t value) const
{
    const unsigned bits = e.field ? e.field->offset[1] - e.field->offset[0] + 1u : e.reg->bitSize;
    return PFormatRule(e.field ? e.field->format : e.reg->format, value, bits, e.field ? e.field->enum_ : e.reg->enum_);
}

bool Peripheral_data::PrcSpcFormatRegisters(unsigned size, char *buffer, int reg, int name_width, bool show_errors,
                                            int columns, bool force_read, bool fields_only)
{
    if (!built_)
        build_list();
    if (!buffer || size == 0)
        return false;
    buffer[0] = '\0';
    const int count = static_cast<int>(entries_.size());
    const int first = reg < 0 ? 0 : reg, last = reg < 0 ? count - 1 : reg;
    if (count == 0 || first >= count)
        return true;
    if (last - first + 1 > kMaxRegisters)
        return false;
    const auto shown = static_cast<std::size_t>(last) - static_cast<std::size_t>(first) + 1;
    std::vector<std::uint32_t> values(shown);
    std::vector<bool> failed(shown, false);
    const char *error = PrcSpcReadRegisterValues(first, last, values.data(), force_read);
    if (error) {
        if (!show_errors)
            return false;
        // One bad register fails the runs it shares with good ones: read each
        // register alone so that only the unreadable ones show as errors.
        for (int i = first; i <= last; ++i) {
            const auto at = static_cast<std::size_t>(i - first);
            failed[at] = PrcSpcReadRegisterValues(i, i, &values[at], force_read) != nullptr;
        }
    }
    if (columns == 0)
        columns = 1;
    if (columns > 4)
        columns = 4;
    Rows rows(buffer, size, columns);
    if (error && rows.raw())
        rows.add("#%s\n", error);
    const PERIPH_GROUP *group = entries_[static_cast<std::size_t>(first)].group;
    for (int i = first; i <= last && rows.ok(); ++i) {
        const auto at = static_cast<std::size_t>(i - first);
        const Entry &e = entries_[static_cast<std::size_t>(i)];
        if (e.group != group) {
            // '+' when every shown register of the new group could be read.
            group = e.group;
            bool group_ok = true;
            for (int j = i; j <= last && entries_[static_cast<std::size_t>(j)].group == group; ++j)
                group_ok = group_ok && !failed[static_cast<std::size_t>(j - first)];
            rows.end_line();
            rows.add("\n[%c%s]\n", group_ok ? '+' : '-', group && group->id ? group->id : "");
        }
        if (fields_only && !e.field)
            continue;
        rows.row(names_[static_cast<std::size_t>(i)], name_width, e.field ? '+' : '-', failed[at],
                 failed[at] ? "error" : format_value(e, values[at]));
    }
    rows.end_line();
    return rows.ok();
}
