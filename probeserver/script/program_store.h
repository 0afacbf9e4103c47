#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quiver::script {

// One stored program line: its number and everything that followed the
// number on the input line, terminator included.
struct ScriptLine {
    std::uint16_t number = 0;
    std::string text;
    std::uint64_t id = 0; // never reused, so stale references find nothing
};

// A reference to a stored line that stays safe when the line is removed:
// it then simply finds no line.
using LineId = std::uint64_t;
constexpr LineId kNoLine = 0;

// The program: lines in ascending order of number, without duplicates.
class ProgramStore
{
public:
    enum class InsertResult { Inserted, InsertedFirst, Duplicate };

    // Inserts a line; an existing line with the same number is never replaced.
    InsertResult insert(std::uint16_t number, std::string_view text);
    // Removes the line with that id; returns the id of the line that followed.
    LineId remove(LineId id);
    void clear();

    bool empty() const { return lines_.empty(); }
    std::size_t size() const { return lines_.size(); }
    LineId first() const { return lines_.empty() ? kNoLine : lines_.front().id; }
    // The line after `id`; kNoLine at the end or when `id` is gone.
    LineId next(LineId id) const;
    const ScriptLine *find(LineId id) const;
    ScriptLine *find(LineId id);
    LineId find_number(std::uint32_t number) const;

    std::list<ScriptLine> &lines() { return lines_; }
    const std::list<ScriptLine> &lines() const { return lines_; }

private:
    std::list<ScriptLine> lines_;
    std::unordered_map<LineId, std::list<ScriptLine>::iterator> index_;
    LineId next_id_ = 1;
};

} // namespace quiver::script
