/*
 * Walks the argument words from index 1 and fills the option records through the table of entries
 * and handlers. For each word, the entries are tried in table order; the first match yields a
 * value or an on/off state, and its handler stores it and may change how many words are consumed.
 * The Context object carries the current word, the position and the flags between matcher, handler
 * and loop. Parsing stops at the first error or at "--", and what follows "--" is handed back to
 * the caller.
 */
#include "gdbserver/session/main/option_parser.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>

#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/number_text.h"
#include "gdbserver/session/main/option_table.h"

namespace gdbstub {

namespace {

using options::Context;
using options::Entry;
using options::fail;
using options::Form;

// NoMatch lets the search go on with the next entry, while Error ends the whole parse after a
// message has been written.
enum class MatchResult { NoMatch, Matched, Error };

// Decides whether an entry takes the word and finds its value. Words that begin
// with "--" never reach the letter catch-all: only the bare letter matches, so a
// mistyped long option is an error instead of, say, a log file name.
MatchResult match_entry(const Entry &entry, Context &c, bool long_form, const char **value, bool *on)
{
    // The index starts at 1, so with the default command_line_start of 0 the source test below
    // does not hold back a value.
    const char *body = c.body;
    // The next word is a value only when it is there and from the same source.
    const bool has_next = c.index + 1 < c.count && c.index + 1 != c.command_line_start;
    *value = nullptr;
    *on = true;
    switch (entry.form) {
    case Form::Flag:
        return equals_nocase(body, entry.name) ? MatchResult::Matched : MatchResult::NoMatch;
    case Form::Switch:
        if (equals_nocase(body, entry.name))
            return MatchResult::Matched;
        // "no-vc" matches the entry "vc" here, since the comparison starts after the three
        // characters of "no-".
        if (starts_with_nocase(body, "no-") && equals_nocase(body + 3, entry.name)) {
            *on = false;
            return MatchResult::Matched;
        }
        return MatchResult::NoMatch;
    case Form::Keyed:
    case Form::KeyedOptional: {
        const std::size_t length = std::strlen(entry.name);
        if (equals_nocase(body, entry.name)) {
            if (!has_next) {
                // The value stays null in this case, so handlers of KeyedOptional entries must
                // expect a null pointer.
                if (entry.form == Form::KeyedOptional)
                    return MatchResult::Matched;
                fail(c, "Ea: No arguments left for key: %s\n");
                return MatchResult::Error;
            }
            *value = c.words[c.index + 1];
            c.value_from_next = true;
            return MatchResult::Matched;
        }
        // For "size=0x100" the name is 4 long and the value starts at index 5. "size=" yields an
        // empty string, not null, and "sizes" does not match.
        if (starts_with_nocase(body, entry.name) && body[length] == '=') {
            *value = body + length + 1;
            return MatchResult::Matched;
        }
        return MatchResult::NoMatch;
    }
    case Form::Letter: {
        const std::size_t length = std::strlen(entry.name);
        if (!starts_with_nocase(body, entry.name))
            return MatchResult::NoMatch;
        // "-s4000" gives the value "4000", while "--s4000" is left to later entries.
        if (body[length] != '\0') {
            if (long_form)
                return MatchResult::NoMatch;
            *value = body + length;
            return MatchResult::Matched;
        }
        if (!has_next) {
            fail(c, "Ea: No arguments left for keyvalue: %s\n");
            return MatchResult::Error;
        }
        *value = c.words[c.index + 1];
        c.value_from_next = true;
        return MatchResult::Matched;
    }
    // Does not look at the next word: "-lout.txt" gives "out.txt", and a bare "-l" gives an empty
    // string.
    case Form::LetterSameWord: {
        const std::size_t length = std::strlen(entry.name);
        if (!starts_with_nocase(body, entry.name))
            return MatchResult::NoMatch;
        if (long_form && body[length] != '\0')
            return MatchResult::NoMatch;
        *value = body + length;
        return MatchResult::Matched;
    }
    // Checks the prefix alone and sets no value; the handler reads c.body and finds the file name
    // itself.
    case Form::FlashPrefix:
        return starts_with_nocase(body, entry.name) ? MatchResult::Matched : MatchResult::NoMatch;
    case Form::DashNumber: {
        long long number = 0;
        // The entry's name is null for this form, so it must not be read here. The digit test
        // comes first so that a sign or blank is not taken as the start of a number; "-3" gives
        // the value "3".
        if (!std::isdigit(static_cast<unsigned char>(*body)) || !read_whole_number(body, &number)) {
            return MatchResult::NoMatch;
        }
        *value = body;
        return MatchResult::Matched;
    }
    }
    return MatchResult::NoMatch;
}

bool parse_one(Context &c)
{
    const char *word = c.word;
    if (word[0] != '-')
        return fail(c, "Ea: Unrecognized option: %s\n");
    const bool long_form = word[1] == '-';
    c.body = word + (long_form ? 2 : 1);
    std::size_t count = 0;
    const Entry *table = options::option_table(&count);
    for (const Entry &entry : std::span(table, count)) {
        const char *value = nullptr;
        bool on = true;
        // Both flags would otherwise still hold the state of the previous word.
        c.value_from_next = false;
        c.give_back = false;
        const MatchResult match = match_entry(entry, c, long_form, &value, &on);
        if (match == MatchResult::Error)
            return false;
        if (match == MatchResult::NoMatch)
            continue;
        // Set before the handler runs, because on_flash_operation replaces it with 2 when it takes
        // the next word as its file.
        c.consumed = c.value_from_next ? 2 : 1;
        if (!entry.handler(c, value, on))
            return false;
        // The handler declined the value it got from the next word, so that word is parsed as an
        // option of its own.
        if (c.give_back)
            c.consumed = 1;
        return true;
    }
    return fail(c, "Ea: Unrecognized option: %s\n");
}

} // namespace

bool parse_options(FlashOperation &operation, StubOptions &stub, SessionOptions &session, Gdb_remote &remote,
                   int *message_port, const char **server_address, int *count, char ***words, int command_line_start)
{
    // The region list and both directory lists must exist before the first word is parsed, as the
    // handlers dereference them unchecked. Lists the caller already has are kept and added to.
    if (operation.regions == nullptr)
        operation.regions = new RegionList();
    if (remote.flash_directories == nullptr)
        remote.flash_directories = dir_path_new('/', ';', kDirPathCapacity);
    if (remote.part_directories == nullptr)
        remote.part_directories = dir_path_new('/', ';', kDirPathCapacity);

    Context c{operation, stub,  session, remote, *message_port,     *server_address, *words, *count, 1, nullptr,
              nullptr,   false, false,   1,      command_line_start};
    // Without a "--" the rest starts at the end, so the returned count is 0. With 5 words and "--"
    // at index 3, rest is 4 and one word is returned. A failed parse returns before *words and
    // *count change.
    int rest = c.count;
    while (c.index < c.count) {
        c.word = c.words[c.index];
        if (std::strcmp(c.word, "--") == 0) {
            rest = c.index + 1;
            break;
        }
        if (!parse_one(c))
            return false;
        c.index += c.consumed;
    }
    *words = c.words + rest;
    *count = c.count - rest;
    return true;
}

} // namespace gdbstub
