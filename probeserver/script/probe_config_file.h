#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "probeserver/api/probe_api.h"

namespace quiver::script {

inline constexpr std::size_t kConfigLineLimit = 1023;

// Applies a key=value probe configuration file to a probe: '#' starts a
// comment line, the key ends at the first '=', keys compare without case
// and only APLIMIT is acted on. A value is a number with a C base prefix or
// a quoted string; a missing or other value takes the last number given.
// The limit's "Invalid AP Limit" status is printed through `print`; any
// other failure is returned (the last one).
probe::ProbeResult probe_config_file_apply(std::FILE *file, probes::ProbeApi &api, std::uint32_t probe,
                                           const std::function<void(const std::string &)> &print);

} // namespace quiver::script
