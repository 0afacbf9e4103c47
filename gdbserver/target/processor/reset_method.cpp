/*
 * Converts reset names to codes and codes back to names and classes, using two tables indexed by
 * the code.
 */
#include "gdbserver/target/processor/reset_method.h"

#include "gdbserver/common/output_routine.h"

#include <cstring>

namespace {

// Both tables must keep the order of the code constants, 0 to 6.
const char *const kNames[] = {"<unset reset type>", "soft", "core", "corevc", "romstall", "system", "hard"};
const int kClasses[] = {0, 1, 1, 1, 2, 2, 3};

} // namespace

ResetMethod ResetMethod::Parse(const char *text)
{
    ResetMethod method;
    // Set before the search, so null and unknown names both leave with the system reset.
    method.code = kSystem;
    if (!text)
        return method;
    static const struct {
        const char *name;
        std::uint32_t code;
    } kOrder[] = {{"core", kCore}, {"corevc", kCoreVc}, {"system", kSystem},
                  {"hard", kHard}, {"soft", kSoft},     {"romstall", kRomStall}};
    for (const auto &entry : kOrder) {
        if (std::strcmp(text, entry.name) == 0) {
            method.code = entry.code;
            return method;
        }
    }
    WrapperFprintf(stderr, "Nc: unknown Cortex reset method '%s' - defaulting to 'system'\n", text);
    return method;
}

const char *ResetMethod::Name() const
{
    // The code is a public field, so the bound is checked before indexing.
    return code <= kHard ? kNames[code] : nullptr;
}

int ResetMethod::Class() const
{
    return code <= kHard ? kClasses[code] : 0;
}
