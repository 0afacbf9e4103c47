#pragma once

#include <span>

namespace quiver::script {

// The HELP reference, one entry per printed line.
std::span<const char *const> help_lines();

// The HELP lines of LOAD and SAVE, also used in their error messages.
extern const char *const kLoadHelpLine;
extern const char *const kSaveHelpLine;

} // namespace quiver::script
