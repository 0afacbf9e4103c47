/*
 * Maps a status byte to a message by a linear search of one constant table, and formats a
 * hexadecimal message for a code the table lacks. Both results are borrowed pointers that the
 * caller must not free. A formatted one changes when the same thread next looks up an unlisted
 * code.
 */
#include "probeserver/common/probe_status.h"

#include <cstdio>

namespace quiver::probe {

namespace {

struct StatusTextRow {
    Status value;
    const char *text;
};

// Not every status constant has a row; 64 and 192, for example, end in the formatted message.
constexpr StatusTextRow kStatusTexts[] = {
    {5, "Wire Ack Fault - target connected?"},
    {7, "Wire Ack Wait Fault"},
    {81, "Out of memory error"},
    {131, "Hardware interface transfer error"},
    {160, "Probe not found"},
    {161, "Probe already open"},
    {162, "Probe not open"},
    {163, "Invalid probe index"},
    {164, "Unknown probe type"},
    {165, "Wire not connected"},
    {166, "Probe table CSV file not found"},
    {167, "Invalid probe access frequency set"},
    {168, "Core not configured"},
    {172, "Unsupported Wire Protocol"},
    {173, "Probe disconnected"},
    {174, "Probe not connected"},
    {175, "Probe in use"},
    {176, "Core priority 0 already taken"},
    {177, "Specified core not connected"},
    {178, "Invalid AP index"},
    {179, "No power acknowledge on DAP bus"},
    {180, "AP not ready"},
    {181, "Invalid AP Limit - Forced to 256"},
    {240, "Unsupported with current settings"},
    {255, "Probe failure"},
};

} // namespace

const char *statusText(Status value)
{
    for (const StatusTextRow &row : kStatusTexts) {
        if (row.value == value)
            return row.text;
    }
    // One buffer per thread: the text stays valid for the caller even when
    // another session formats a different code at the same time.
    thread_local char fallback[64] = "Unknown error";
    // Two hexadecimal digits are the minimum, so 64 reads "#0x40". The longest result takes 40
    // bytes with its terminator.
    std::snprintf(fallback, sizeof fallback, "Server error: #0x%2.2X (report to Torvane)", value);
    return fallback;
}

} // namespace quiver::probe
