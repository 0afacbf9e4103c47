// Runs the real vyr_emu_cm_quiver with chosen arguments, environment and
// standard input, and collects its output and exit code.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stubtest {

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::vector<std::pair<std::string, std::string>> environment; // set in the child
    std::vector<std::string> unset_environment;
    std::string input;                     // written to standard input, which is then closed
    std::string input_file;                // when set, standard input is this file instead of a pipe
    bool keep_input_open = false;          // leave standard input open (until the child ends)
    std::uint64_t address_space_limit = 0; // bytes of address space for the child; 0: no limit
};

RunResult run_stub(const std::vector<std::string> &arguments, const RunOptions &options = {});

// Splits an echo line into words: blanks separate, double quotes group.
std::vector<std::string> split_command_line(const std::string &text);

} // namespace stubtest
