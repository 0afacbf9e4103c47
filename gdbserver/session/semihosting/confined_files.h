// Host files named by the target, kept inside one directory: the names come
// from the program on the target and are not trusted. Absolute names and
// names whose ".." lead out are refused with EACCES; the rest are resolved
// beneath the directory without following links out of it.
#pragma once

#include <cstddef>

namespace semihosting {

// True when `name` is relative and none of its ".." climbs above its start.
bool name_stays_inside(const char *name);

// A descriptor for `name` below `directory` opened with open(2) flags, or -1
// with *error set (13 for a name that leads out).
int confined_open(const char *directory, const char *name, int flags, int *error);
// 0, or -1 with *error.
int confined_remove(const char *directory, const char *name, int *error);
int confined_rename(const char *directory, const char *from, const char *to, int *error);
// Creates a new empty file with a fresh name in `directory` (exclusively, so
// that nobody else gets the same name) and returns the name without the
// directory: 0, or -1 with *error.
int confined_temporary(const char *directory, char *name, std::size_t size, int *error);

} // namespace semihosting
