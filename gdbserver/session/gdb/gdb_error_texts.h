#pragma once
// Error texts of the packet server (layer letters Eg).

namespace gdb_errors {
inline constexpr const char *UNKNOWN_COMMAND = "Eg(01): Unknown GDB remote command.";
inline constexpr const char *ILLEGAL_WHILE_RUNNING = "Eg(02). Illegal GDB remote command when target is executing.";
inline constexpr const char *INVALID_DIGIT = "Eg(03). Invalid digit in GDB remote command.";
inline constexpr const char *INVALID_SEPARATOR = "Eg(04). Invalid separator in GDB remote command.";
inline constexpr const char *INVALID_X_CHARACTERS = "Eg(05). Invalid X characters in GDB remote command.";
inline constexpr const char *EXTRA_CHARACTERS = "Eg(06). Extra characters in GDB remote command.";
inline constexpr const char *LENGTH_MISMATCH =
    "Eg(07). Specified length and data length do not match in GDB remote command.";
inline constexpr const char *UNKNOWN_TARGET_ERROR = "Eg(08). Unknown target error.";
inline constexpr const char *PC_IN_FAKE_STOP = "Eg(09). Cannot set PC in fake-stop mode.";
inline constexpr const char *MISSING_FLASH_AREA = "Eg(10). Attempt to load into missing flash area.";
inline constexpr const char *SYMBOL_NOT_FOUND = "Eg(11). Symbol not found.";
inline constexpr const char *NO_THREAD_CONTEXT = "Eg(12). No stored thread context.";
// An error that has been logged already: the reply is E22 without a log line.
inline constexpr const char *ALREADY_LOGGED = "!!";
} // namespace gdb_errors
