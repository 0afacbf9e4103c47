#pragma once

#include <string>

namespace quiver::server {

// The system's text for an errno value.
std::string errorText(int error);

} // namespace quiver::server
