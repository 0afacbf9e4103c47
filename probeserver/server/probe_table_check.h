#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace quiver::server {

// Counts the rows of a probe table file that would be stored: lines of
// twelve comma-separated fields whose numeric fields all read as numbers.
// Comment lines ("//") are skipped. A missing file has no rows. Lines whose
// interface or release number alone is bad are reported on `errors`.
std::size_t countUsableProbeTableRows(const std::filesystem::path& file, std::string& errors);

} // namespace quiver::server
