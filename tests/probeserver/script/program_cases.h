#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quiver::script::testing {

// A script typed line by line and the exact text it prints, run directly,
// through the console entry and through a loopback telnet session.
struct ProgramCase {
    const char *name;
    std::vector<std::string> lines;
    std::string expected;
};

inline std::ostream &operator<<(std::ostream &os, const ProgramCase &c)
{
    return os << c.name;
}

const std::vector<ProgramCase> &program_cases();

} // namespace quiver::script::testing
