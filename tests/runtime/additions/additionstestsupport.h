// Shared helpers of the runtime-addition tests.
#pragma once

#include <string>

namespace AdditionsTest {

// The pattern of a fatal error report of a core code at a line.
inline std::string fatalReport(int code, int line)
{
    return "Orvia error: Core::" + std::to_string(code) + ", line: " + std::to_string(line) + ",";
}

} // namespace AdditionsTest
