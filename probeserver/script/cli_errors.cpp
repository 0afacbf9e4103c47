/*
 * Maps a command-line error code to its message. Codes with a fixed text are answered by the
 * switch, other codes up to 255 go to the caller's status table, and whatever is left gets a
 * generic text with the code in hex.
 */
#include "probeserver/script/cli_errors.h"

#include <cstdio>

namespace quiver::script {

std::string cli_error_text(std::uint32_t code, const StatusTextFn &status_text)
{
    switch (code) {
    case kCliOk:
        return "OK";
    case kCliSyntaxError:
        return "Syntax error";
    case kCliBadPrintToken:
        return "Unexpected token in PRINT";
    case kCliExpectedInteger:
        return "Unexpected token - expected an integer";
    case kCliExpectedString:
        return "Unexpected token - expected a string";
    case kCliExpectedExpression:
        return "Unexpected token - expected an integer expression";
    case kCliNotACommand:
        return "Token was not a command name";
    case kCliNotAStatement:
        return "Token was not the start of a statement";
    case kCliTrailingTokens:
        return "Unexpected tokens present at the end of the line";
    case kCliDuplicateLine:
        return "Duplicate line number used";
    case kCliBadDeleteLine:
        return "Bad line number in DELETE command";
    case kCliBadLoadFile:
        return "Bad file given to LOAD command";
    case kCliBadSaveFile:
        return "Bad file given to SAVE command";
    case kCliBadMemSaveFile:
        return "Bad file given to MEMSAVE command";
    case kCliBadMemLoadFile:
        return "Bad file given to MEMLOAD command";
    case kCliNoProbes:
        return "No probes found";
    case kCliBadProbeConfigFile:
        return "Bad file given to PROBEOPENBYINDEX command";
    default:
        break;
    }
    // Zero never gets here, as the switch answers it. The range check keeps the cast from cutting
    // a larger code down to an unrelated status; without a table, small codes also get the generic
    // text, so 144 shows as #0x90.
    if (code <= 255 && status_text)
        return status_text(static_cast<std::uint8_t>(code));
    char text[64];
    std::snprintf(text, sizeof text, "CLI error: #0x%X (report to Torvane)", code);
    return text;
}

} // namespace quiver::script
