/*
 * Keeps the lines in a list sorted by number and finds them by id through a map of list iterators.
 * These stay valid while other lines are inserted or removed, so only the affected line's map
 * entry changes. The list and the map must be changed together.
 */
#include "probeserver/script/program_store.h"

#include <iterator>

namespace quiver::script {

ProgramStore::InsertResult ProgramStore::insert(std::uint16_t number, std::string_view text)
{
    auto pos = lines_.begin();
    for (; pos != lines_.end(); ++pos) {
        if (pos->number == number)
            return InsertResult::Duplicate;
        if (pos->number > number)
            break;
    }
    // Taken before the insertion: InsertedFirst means the program was empty, not that the line
    // went to the front.
    bool was_empty = lines_.empty();
    auto it = lines_.insert(pos, ScriptLine{number, std::string(text), next_id_++});
    index_.emplace(it->id, it);
    return was_empty ? InsertResult::InsertedFirst : InsertResult::Inserted;
}

LineId ProgramStore::remove(LineId id)
{
    auto found = index_.find(id);
    if (found == index_.end())
        return kNoLine;
    // The successor is read before the erase invalidates the iterator, and the map entry goes last
    // because it holds that iterator.
    auto after = std::next(found->second);
    LineId next_id = after == lines_.end() ? kNoLine : after->id;
    lines_.erase(found->second);
    index_.erase(found);
    return next_id;
}

// The id counter is not reset, so ids from before the clear find nothing afterwards.
void ProgramStore::clear()
{
    lines_.clear();
    index_.clear();
}

LineId ProgramStore::next(LineId id) const
{
    auto found = index_.find(id);
    if (found == index_.end())
        return kNoLine;
    auto after = std::next(found->second);
    return after == lines_.end() ? kNoLine : after->id;
}

const ScriptLine *ProgramStore::find(LineId id) const
{
    auto found = index_.find(id);
    return found == index_.end() ? nullptr : &*found->second;
}

ScriptLine *ProgramStore::find(LineId id)
{
    auto found = index_.find(id);
    return found == index_.end() ? nullptr : &*found->second;
}

// Scans the list; a number above 65535 matches no line.
LineId ProgramStore::find_number(std::uint32_t number) const
{
    for (const auto &line : lines_) {
        if (line.number == number)
            return line.id;
    }
    return kNoLine;
}

} // namespace quiver::script
