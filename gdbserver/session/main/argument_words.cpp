/*
 * Builds one word list from the program name, the words of ZNQSTUB_OPTS and the command line, in
 * that order. The environment words go first, so command_line_start marks where argv's own words
 * begin. The list holds pointers into argv or into a static buffer, which the next call
 * overwrites.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gdbserver/session/main/option_parser.h"

namespace gdbstub {

int assemble_arguments(int argc, char **argv, char **words, int *command_line_start)
{
    static char environment_copy[128];
    int count = 0;
    auto add = [&](char *word) {
        // Past the limit a word is counted but not stored, so the array is not overrun and the
        // error can give the full number.
        if (count >= kMaxArgumentWords) {
            ++count;
            return;
        }
        words[count++] = word;
    };
    add(argc > 0 ? argv[0] : const_cast<char *>("vyr_emu_cm_quiver"));

    environment_copy[0] = '\0';
    const char *env = std::getenv("ZNQSTUB_OPTS");
    if (env != nullptr && *env != '\0') {
        std::size_t length = std::strlen(env);
        if (length > sizeof environment_copy - 1) {
            // Too long: keep the words that end before the last blank that fits.
            length = 0;
            // With no blank in the first 127 bytes, length stays 0 and no word is taken.
            for (std::size_t i = sizeof environment_copy - 1; i > 0; --i) {
                if (env[i - 1] == ' ' || env[i - 1] == '\t') {
                    length = i - 1;
                    break;
                }
            }
        }
        std::memcpy(environment_copy, env, length);
        environment_copy[length] = '\0';
        for (char *piece = std::strtok(environment_copy, " \t\n"); piece != nullptr;
             piece = std::strtok(nullptr, " \t\n")) {
            add(piece);
        }
    }
    if (command_line_start != nullptr)
        *command_line_start = count;
    for (int i = 1; i < argc; ++i)
        add(argv[i]);
    if (count > kMaxArgumentWords) {
        std::fprintf(stderr, "Ea: Too many arguments: %d words given, at most %d (including ZNQSTUB_OPTS)\n", count,
                     kMaxArgumentWords);
        return -1;
    }
    return count;
}

} // namespace gdbstub
