// Text of the register displays laid out in cells: name=value cells in one to
// four columns, or one tagged line per cell in the machine-readable form
// (columns below 0), written into the caller's buffer.
#pragma once

#include <cstdarg>
#include <string>

class DisplayColumns
{
public:
    // Room kept free at the end of the buffer.
    static constexpr unsigned kReserve = 40;
    // How a piece of text must fit: leaving the reserve free after it (the
    // peripheral display), or starting before the reserve and fitting the
    // buffer (the core display). A piece that does not fit ends the display.
    enum class Fit { LeaveReserve, StartBeforeReserve };

    DisplayColumns(char *buffer, unsigned size, int columns, Fit fit);

    bool ok() const { return ok_; }
    bool raw() const { return columns_ < 0; }
    unsigned used() const { return used_; }

    void add(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // After a cell: a line end once the columns are full, else two blanks.
    void end_cell();
    // Ends a line that holds cells.
    void end_line();

    // The start of a machine-readable line: "?" for an error, the kind ('-' a
    // register, '+' a bit field, '!' a text) and the name in lower case in braces.
    static std::string tag(bool error, char kind, const char *name);

private:
    bool fits(unsigned before, int written) const;

    char *buffer_;
    unsigned size_;
    int columns_;
    Fit fit_;
    unsigned used_ = 0;
    int column_ = 0;
    bool ok_ = true;
};
