// Program commands: LIST, NEW, LOAD, SAVE, DELETELINE and RENUMBER.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

#include "probeserver/script/help_text.h"
#include "probeserver/script/interpreter.h"
#include "probeserver/script/program_file.h"

namespace quiver::script {
namespace {

constexpr std::size_t kLoadLineLimit = 1023;
constexpr std::uint32_t kDefaultRenumberStep = 10;
constexpr std::int32_t kMaxRenumberStep = 1000;
constexpr std::uint32_t kRenumberStart = 100;
constexpr std::uint32_t kMaxLineNumber = 0xFFFF;

} // namespace

void ScriptInterpreter::statement_list()
{
    for (const auto &line : program_.lines()) {
        std::string_view text = without_terminator(line.text);
        print("%d%.*s\n", line.number, static_cast<int>(text.size()), text.data());
    }
    print("\n");
}

void ScriptInterpreter::statement_new()
{
    program_.clear();
    current_ = kNoLine;
    end_flag_ = false;
}

void ScriptInterpreter::statement_load()
{
    std::string name = tokens_.next_token() == Token::String ? tokens_.string_value() : std::string();
    if (name.empty()) {
        print("Error: %s\n", kLoadHelpLine);
        set_last_error(kCliBadLoadFile);
        return;
    }
    std::string_view shown = last_path_component(name);
    print("Loading \"%.*s\"\n", static_cast<int>(shown.size()), shown.data());
    auto contents = read_whole_file(open_named_file(name, O_RDONLY | O_NONBLOCK));
    if (!contents) {
        report_status(kCliBadLoadFile);
        return;
    }
    // A line without a number takes the number of the line before it, so it
    // is refused as a duplicate.
    std::int32_t number = 0;
    for (const auto &line : parse_program_file(*contents, kLoadLineLimit)) {
        if (line.has_number)
            number = line.number;
        insert_line(static_cast<std::uint16_t>(number), line.text);
    }
}

void ScriptInterpreter::statement_save()
{
    std::string name = tokens_.next_token() == Token::String ? tokens_.string_value() : std::string();
    if (name.empty()) {
        print("Error: %s\n", kSaveHelpLine);
        set_last_error(kCliBadSaveFile);
        return;
    }
    print("Saving \"%s\"\n", name.c_str());
    // Non-blocking: a pipe or device that takes no data fails the save
    // instead of holding the session (regular files are not affected).
    const int fd = open_named_file(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK);
    std::FILE *file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (file == nullptr && fd >= 0)
        ::close(fd);
    if (file == nullptr) {
        print("Error: Could not open file '%s' to write\n", name.c_str());
        set_last_error(kCliBadSaveFile);
        return;
    }
    // Every write and the close are checked: a full disk or a device that
    // takes no data must not pass for a saved program.
    bool written = true;
    for (const auto &line : program_.lines()) {
        std::string_view text = without_terminator(line.text);
        if (std::fprintf(file, "%d%.*s\n", line.number, static_cast<int>(text.size()), text.data()) < 0) {
            written = false;
            break;
        }
    }
    if (std::fflush(file) != 0 || std::ferror(file) != 0)
        written = false;
    if (std::fclose(file) != 0)
        written = false;
    if (!written)
        report_status(kCliBadSaveFile);
}

void ScriptInterpreter::statement_delete_line()
{
    tokens_.next_token();
    std::uint32_t number = eval_expression();
    if (report_pending("Usage: DELETELINE <LineNumber>\n"))
        return;
    for (const auto &line : program_.lines()) {
        if (line.number == number) {
            print("Line number %d found\n", line.number);
            LineId removed = line.id;
            LineId following = program_.remove(removed);
            // Deleting the running line: the run goes on with the line after it.
            if (removed == current_) {
                current_ = following;
                current_advanced_ = true;
            }
            return;
        }
        if (line.number > number)
            break;
    }
    print("Error: Line number %d not in program\n", static_cast<std::int32_t>(number));
    set_last_error(kCliBadDeleteLine);
}

void ScriptInterpreter::statement_renumber()
{
    tokens_.next_token();
    auto step = static_cast<std::int32_t>(eval_expression());
    if (pending_error_ != 0) {
        pending_error_ = 0;
        step = kDefaultRenumberStep;
    }
    if (step > kMaxRenumberStep) {
        print("Warning! %d renumber increment exceeds limit (reset to 1000)\n\n", step);
        step = kMaxRenumberStep;
    }
    if (step < 1) {
        print("Error: Renumber increment %d is below 1\n", step);
        return;
    }
    if (program_.empty())
        return;
    std::uint64_t last = kRenumberStart + std::uint64_t{static_cast<std::uint32_t>(step)} * (program_.size() - 1);
    if (last > kMaxLineNumber) {
        print("Error: Renumber would need line number %llu, beyond %u\n", static_cast<unsigned long long>(last),
              kMaxLineNumber);
        return;
    }
    std::unordered_map<std::uint32_t, std::uint16_t> renumbered;
    std::uint32_t next_number = kRenumberStart;
    for (const auto &line : program_.lines()) {
        renumbered.emplace(line.number, static_cast<std::uint16_t>(next_number));
        next_number += static_cast<std::uint32_t>(step);
    }
    auto lookup = [&renumbered](std::uint32_t old) -> std::optional<std::uint16_t> {
        auto found = renumbered.find(old);
        if (found == renumbered.end())
            return std::nullopt;
        return found->second;
    };
    for (auto &line : program_.lines()) {
        line.text = rewrite_line_references(line.text, lookup);
        line.number = renumbered.at(line.number);
    }
}

} // namespace quiver::script
