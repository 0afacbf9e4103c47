#pragma once

// Files that clients name (LOAD, SAVE, MEMLOAD, MEMSAVE and script runs)
// live in the server's script folder. Any local user can reach the server's
// ports, so a name may only reach files inside that folder: absolute names
// outside it, ".." that climbs out and links that lead out are refused.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quiver::script {

// True when `name` is relative and none of its ".." climbs above its start.
bool name_stays_inside(std::string_view name);

// `name` as a path below `folder`: relative names as given, absolute ones
// that lie inside the folder without its prefix. nullopt for a name that
// leads out (or names the folder itself).
std::optional<std::string> name_below_folder(const std::filesystem::path &folder, std::string_view name);

// A descriptor for `name` in `folder` (empty: the current directory), opened
// with open(2) `flags` (O_CLOEXEC and O_NOCTTY added; created files get mode
// 0666 less the umask). Links are followed only while they stay inside.
// -1 with errno set; EACCES for a name or link that leads out.
int open_in_folder(const std::filesystem::path &folder, std::string_view name, int flags);

} // namespace quiver::script
