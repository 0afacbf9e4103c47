/*
 * Parses the trace mask from the environment on each read, and separately stores the mask that the
 * program sets for later queries.
 */
#include "gdbserver/common/trace_mask.h"

#include <cstdlib>

#include "gdbserver/common/number_text.h"

namespace gdbstub {

namespace {
std::uint32_t g_program_trace_mask = 0;
}

std::uint32_t read_trace_mask()
{
    const char *text = std::getenv("VYR_DEBUG_TRACE");
    if (text == nullptr || *text == '\0')
        return 0;
    long long value = 0;
    if (!read_number(text, &value, nullptr))
        return 0;
    // Keeps the low 32 bits, so -1 sets every trace bit.
    return static_cast<std::uint32_t>(value);
}

std::uint32_t program_trace_mask()
{
    return g_program_trace_mask;
}
void set_program_trace_mask(std::uint32_t mask)
{
    g_program_trace_mask = mask;
}

} // namespace gdbstub
