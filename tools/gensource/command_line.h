// What the asset compilers share in reading their command lines.
#pragma once

#include <initializer_list>
#include <string>

namespace Quiver::Generated {

// An option a tool cannot run without, as its usage spells it, and whether
// the command line left it out.
struct RequiredOption {
    bool absent;
    const char *spelling;
};

// "--source OUT.cpp, --header OUT.h" for the options left out, in the order
// given; empty when none is.
std::string missingOptions(std::initializer_list<RequiredOption> options);

} // namespace Quiver::Generated
