// What statictextc lays out before writing it: per text its glyphs with
// positions and attributes, and one block of glyph images shared by all texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace Quiver::StaticTexts {

// One text to lay out, as given on the command line.
struct TextSpec {
    std::string name;     // the record's C++ name
    std::string textFile; // UTF-8
    std::string font;
    int pixelSize = 0;
    int bits = 8;
    int width = 0; // 0: no wrapping
};

struct PlacedGlyph {
    int x = 0; // pen position, pixels
    int y = 0; // baseline
    int dx = 0;
    int dy = 0; // from the pen position to the image's top-left
    int advance = 0;
    int negativeRightBearing = 0;
    int attributes = 0;
    std::uint32_t imageOffset = 0;
    int imageWidth = 0;
    int imageHeight = 0;
};

struct Record {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
    int ascent = 0;
    int flags = 0;
    int textWidth = 0;
    int bits = 8;
    std::vector<PlacedGlyph> glyphs;
};

// The pixels of every glyph image of the output, each distinct image once.
class ImageBlock
{
public:
    // The offset of these pixels in the block, added when new.
    std::uint32_t add(int width, int height, int bits, const std::vector<std::uint8_t> &pixels);
    const std::vector<std::uint8_t> &bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::map<std::tuple<int, int, int, std::vector<std::uint8_t>>, std::uint32_t> m_offsets;
};

} // namespace Quiver::StaticTexts
