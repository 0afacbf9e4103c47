// SHA-1 digests as 40 lowercase hexadecimal digits (the generated names' hashes).
#pragma once

#include <string>
#include <string_view>

namespace Quiver::Translations {

std::string sha1Hex(std::string_view data);

} // namespace Quiver::Translations
