#pragma once
// C-style escaping for texts written into the target information report.

#include <cstddef>

// Writes `text` with tab, newline, carriage return, quotes and backslash as
// their C escapes and other non-printable bytes as \xHH into `buffer`; a
// `size` of 0 means unlimited. A limited buffer is always terminated and never
// holds a partial escape. Returns the length the whole escaped text needs.
size_t escape_text(char *buffer, size_t size, const char *text);
