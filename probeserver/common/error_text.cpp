#include "probeserver/common/error_text.h"

#include <cstring>

namespace quiver::server {

std::string errorText(int error)
{
    char buffer[256] = {};
    return strerror_r(error, buffer, sizeof buffer); // the GNU form returns the text
}

} // namespace quiver::server
