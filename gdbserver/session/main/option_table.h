// The option table: one entry per option name in matching order, each with
// its form and the handler that stores the value.
#pragma once

#include <cstddef>

#include "gdbserver/session/main/option_records.h"

namespace gdbstub::options {

// Flag: the name. Switch: the name or "no-" and the name. Keyed: the name and
// the next word, or "name=value". KeyedOptional: as keyed, the value may be
// missing at the end. Letter: the letter and the rest of the word, or the next
// word. LetterSameWord: the letter and the rest of the word only. FlashPrefix:
// "flash-<op>" words. DashNumber: "-<n>" or "--<n>".
enum class Form { Flag, Switch, Keyed, KeyedOptional, Letter, LetterSameWord, FlashPrefix, DashNumber };

struct Context {
    FlashOperation &op;
    StubOptions &stub;
    SessionOptions &session;
    Gdb_remote &remote;
    int &message_port;
    const char *&server_address;
    char **words;
    int count;
    int index;              // index of the option word
    const char *word;       // the option word, as given
    const char *body;       // the word without its dashes
    bool value_from_next;   // the value is words[index + 1]
    bool give_back;         // that next word is not taken: parse it as an option
    int consumed;           // words used by the option, including its own
    int command_line_start; // first word from argv; 0 when not known
};

using Handler = bool (*)(Context &, const char *value, bool on);

struct Entry {
    const char *name; // null for the dash-number entry
    Form form;
    Handler handler;
};

// Writes the message with the option word and returns false.
bool fail(const Context &c, const char *format);

// The table in matching order.
const Entry *option_table(std::size_t *count);

} // namespace gdbstub::options
