// The message callbacks through which the processor object, chip support and
// the probe interface print during a session.
#pragma once

#include <string>

namespace gdbstub {

// A text that carries its own prefix ("Nx:", "Px:", "Wx:", "Ex:") is written
// as it is; others by level: 0 warning, 1 note, 2 script output
// ("<script name>*<lines>").
void print_status_message(const char *text, int level);
// The same, in the form of the processor's status callback.
int print_status_callback(const char *text, int level);
// "X%c:" with the letter of the execution change.
void print_exec_change(int code);

// The framed script output; the closing line is as long as the opening one,
// cut at 1,023 characters.
std::string format_script_output(const char *text);

} // namespace gdbstub
