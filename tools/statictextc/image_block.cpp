/*
 * Collects glyph images in one byte block and returns each image's offset, reusing the first copy
 * when size, depth and bytes all match; an empty image takes no space and gets 0.
 */
#include "statictext_model.h"

namespace Quiver::StaticTexts {

std::uint32_t ImageBlock::add(int width, int height, int bits, const std::vector<std::uint8_t> &pixels)
{
    if (pixels.empty())
        return 0;
    const auto key = std::make_tuple(width, height, bits, pixels);
    const auto found = m_offsets.find(key);
    if (found != m_offsets.end())
        return found->second;
    const auto offset = static_cast<std::uint32_t>(m_bytes.size());
    m_bytes.insert(m_bytes.end(), pixels.begin(), pixels.end());
    m_offsets.emplace(key, offset);
    return offset;
}

} // namespace Quiver::StaticTexts
