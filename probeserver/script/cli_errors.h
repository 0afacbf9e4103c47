#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quiver::script {

// Error codes of the command line. 1 to 255 are probe statuses.
enum CliError : std::uint32_t {
    kCliOk = 0,
    kStatusScriptFile = 144,  // script or script input file cannot be opened
    kStatusUnsupported = 240, // also: statement needs a running program
    kCliSyntaxError = 256,
    kCliBadPrintToken = 257,
    kCliExpectedInteger = 258,
    kCliExpectedString = 259,
    kCliExpectedExpression = 260,
    kCliNotACommand = 272,
    kCliNotAStatement = 273,
    kCliTrailingTokens = 274,
    kCliDuplicateLine = 512,
    kCliBadDeleteLine = 513,
    kCliBadLoadFile = 514,
    kCliBadSaveFile = 515,
    kCliBadMemSaveFile = 516,
    kCliBadMemLoadFile = 517,
    kCliNoProbes = 769,
    kCliBadProbeConfigFile = 770,
};

// Text of a probe status byte (the probe layer's status table).
using StatusTextFn = std::function<std::string(std::uint8_t)>;

// The text of a command-line error code; 1 to 255 come from `status_text`.
std::string cli_error_text(std::uint32_t code, const StatusTextFn &status_text);

} // namespace quiver::script
