/*
 * Joins the spellings of absent options, adding the separator only once something has already been
 * collected.
 */
#include "tools/gensource/command_line.h"

namespace Quiver::Generated {

std::string missingOptions(std::initializer_list<RequiredOption> options)
{
    std::string missing;
    for (const RequiredOption &option : options)
        if (option.absent)
            missing += (missing.empty() ? "" : ", ") + std::string(option.spelling);
    return missing;
}

} // namespace Quiver::Generated
