// The display of a peripheral block: rows of name=value in columns or one per
// line with tags (machine-readable), a header whenever the register group
// changes, and "error" for each register that cannot be read.
#include "gdbserver/target/chip/peripheral_data.h"
#include "gdbserver/target/processor/display_columns.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The peripheral display's cells: name=value padded to the name width, or a
// tagged line with the register's own name.
class Rows : public DisplayColumns
{
public:
    Rows(char *buffer, unsigned size, int columns) : DisplayColumns(buffer, size, columns, Fit::LeaveReserve) {}

    // kind: '-' a register, '+' a bit field (the tag of the machine-readable form).
    void row(const std::string &name, int width, char kind, bool error, const std::string &value)
    {
        if (raw()) {
            add("%s%s=%s\n", tag(error, kind, name.c_str()).c_str(), name.c_str(), value.c_str());
            return;
        }
        add("%-*s=%s", width, name.c_str(), value.c_str());
        end_cell();
    }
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
