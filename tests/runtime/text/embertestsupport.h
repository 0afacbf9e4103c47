// Font engines over the kit stand-in for tests: a container of DejaVu fonts
// (a font map packed by fontmapc's packer, or one TrueType file), its
// EmberState and FreeType's own answers to compare with.
#pragma once

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "runtime/text/emberstate.h"
#include "runtime/text/fontengineember.h"
#include "tests/runtime/support/testplatform.h"
#include "tools/fontmapc/packer.h"

namespace Oru::Testing {

inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Gives an empty vector when the file can't be opened, so a missing font shows up in later checks
// and not here.
inline std::vector<std::uint8_t> readFontFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Uses EXPECT because ASSERT can't leave a function that returns a value: a packing failure marks
// the test failed with the packer's message, and whatever was written to out is still returned.
inline std::vector<std::uint8_t>
packFontMap(const std::vector<Quiver::FontMapCompiler::ClassRequest> &classes,
            const std::vector<Quiver::FontMapCompiler::LanguageRequest> &languages = {})
{
    Quiver::FontMapCompiler::Options options;
    options.classes = classes;
    options.languages = languages;
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_TRUE(Quiver::FontMapCompiler::packFonts(options, out, error)) << error;
    return out;
}

// One kit state over a container; engines made from it share it.
class EmberFixture
{
public:
    // state ends up with pointers into this object's own members, so a fixture has to stay where
    // it was built. The capacities count elements: 400 segment bytes, and 8000 / 4 = 2000 floats.
    explicit EmberFixture(std::vector<std::uint8_t> container) : m_container(std::move(container))
    {
        state.fontData = m_container.data();
        state.fontDataSize = std::uint32_t(m_container.size());
        state.allocationType = -1;
        state.heapSize = -1;
        state.cacheSize = 1;
        state.kitState = &m_kit;
        state.segments = m_segments;
        state.segmentCapacity = sizeof m_segments;
        state.coordinates = m_coordinates;
        state.coordinateCapacity = sizeof m_coordinates / sizeof(float);
    }
    // Shuts the state down before the kit state it points to. The container is still alive here,
    // since members are destroyed after this body.
    ~EmberFixture()
    {
        state.shutdown();
        VellumKit_exit(&m_kit);
    }

    // The engine is given the address of state, so it must not outlive the fixture.
    Private::FontEngineEmber engine(std::uint16_t pixels, std::uint8_t bits, std::int16_t fontClass = 0)
    {
        return Private::FontEngineEmber(&state, pixels, bits, fontClass);
    }

    Private::EmberState state{};

private:
    std::vector<std::uint8_t> m_container;
    VellumKitState m_kit{};
    std::uint8_t m_segments[400] = {};
    float m_coordinates[2000] = {};
};

// FreeType over the same file, at one size.
class FreeTypeFace
{
public:
    // FT_New_Memory_Face reads the caller's bytes without copying them, so m_bytes has to live as
    // long as face.
    FreeTypeFace(const std::string &path, int pixels) : m_bytes(readFontFile(path))
    {
        FT_Init_FreeType(&m_library);
        FT_New_Memory_Face(m_library, m_bytes.data(), FT_Long(m_bytes.size()), 0, &face);
        FT_Set_Pixel_Sizes(face, FT_UInt(pixels), FT_UInt(pixels));
    }
    // A face belongs to its library, so it is released first.
    ~FreeTypeFace()
    {
        FT_Done_Face(face);
        FT_Done_FreeType(m_library);
    }
    // A copy would release the same face and library a second time.
    FreeTypeFace(const FreeTypeFace &) = delete;
    FreeTypeFace &operator=(const FreeTypeFace &) = delete;

    FT_Face face = nullptr;

private:
    std::vector<std::uint8_t> m_bytes;
    FT_Library m_library = nullptr;
};

} // namespace Oru::Testing
