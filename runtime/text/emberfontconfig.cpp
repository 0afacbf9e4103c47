// The kit build's font resolution: a font configuration becomes a class name
// ("Family Weight Italic"), looked up in the font map of the one engine that
// configurations share.
#include <cstring>

#include "runtime/core/stringiterator.h"
#include "runtime/platforminterface/log.h"
#include "runtime/text/fontengineember.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textcache.h"
#include "runtime/text/textstatics.h"

namespace Oru::Private {

// Starts the class name when a configuration gives no family.
const char *oruDefaultFontFamily = "Roboto";

namespace {

constexpr int MaxClassName = 100;

// A class name under construction; a step that would reach the limit is
// refused with the length message.
class ClassName
{
public:
    // The limit includes the closing zero: 95 bytes plus 4 make 99 and fit, 96 plus 4 are refused.
    // A refused step copies nothing, so the name stays as it was.
    bool append(const char *bytes, int length)
    {
        if (m_length + length >= MaxClassName) {
            PlatformInterface::log("Font class name exceeds the max length of %d\n", MaxClassName);
            return false;
        }
        std::memcpy(m_bytes + m_length, bytes, std::size_t(length));
        m_length += length;
        m_bytes[m_length] = 0;
        return true;
    }
    bool append(const char *text) { return append(text, int(std::strlen(text))); }
    // Collects the UTF-8 bytes in a local buffer first, so a string that proves too long leaves
    // the name untouched. The test before each byte also keeps the local buffer within its bounds.
    bool append(const String &text)
    {
        char buffer[MaxClassName];
        int length = 0;
        for (StringIteratorUtf8 it(text); it.hasNext();) {
            const unsigned char byte = it.next();
            if (m_length + length + 1 >= MaxClassName) {
                PlatformInterface::log("Font class name exceeds the max length of %d\n", MaxClassName);
                return false;
            }
            buffer[length++] = char(byte);
        }
        return append(buffer, length);
    }
    const char *c_str() const { return m_bytes; }

private:
    char m_bytes[MaxClassName] = {};
    int m_length = 0;
};

// 400 gives an empty word, which adds nothing to the class name. A weight outside the listed
// steps, such as 450, is a fatal error.
const char *weightWord(int weight)
{
    switch (weight) {
    case 100:
        return "Thin";
    case 200:
        return "ExtraLight";
    case 300:
        return "Light";
    case 400:
        return "";
    case 500:
        return "Medium";
    case 600:
        return "DemiBold";
    case 700:
        return "Bold";
    case 800:
        return "ExtraBold";
    case 900:
        return "Black";
    default:
        PlatformInterface::error(68, 51, weight);
    }
}

// Constructed on the first call, with the value oruEmberState has by then.
FontEngineEmber &configurationEngine()
{
    static FontEngineEmber engine(oruEmberState, 20, 8, 0);
    return engine;
}

} // namespace

// Each success returns the same engine, newly configured, so a pointer from an earlier call shows
// the latest configuration too. Null means that the name was too long or is not in the font map;
// the engine then keeps its previous settings.
const FontEngine *globalEmberEngineFromConfig(const FontConfig &config)
{
    FontEngineEmber &engine = configurationEngine();

    // A pixel size wins over a point size, and 0 counts as not set for both. Points are scaled by
    // 1.5 and cut to a whole number: 13 points give 19.5, so 19 pixels.
    int pixels = 20;
    if (config.pixelSize.wasExplicitlySet() && config.pixelSize.value() != 0)
        pixels = config.pixelSize.value();
    else if (config.pointSize.wasExplicitlySet() && config.pointSize.value() != 0)
        pixels = int(config.pointSize.value() * 1.5);
    const int bits = config.quality.wasExplicitlySet() ? config.quality.value() : 8;

    ClassName name;
    const String &family = config.family.value();
    // A family explicitly set to an empty string is respected and does not bring in the default.
    const bool ownFamily = family.lengthField() != 0 || config.family.wasExplicitlySet();
    if (!(ownFamily ? name.append(family) : name.append(oruDefaultFontFamily)))
        return nullptr;
    // An explicit weight beats bold: with weight 400 and bold both set, no style word is added.
    // Family Roboto with weight 700 and italic gives "Roboto Bold Italic".
    const char *style = "";
    if (config.weight.wasExplicitlySet())
        style = weightWord(config.weight.value());
    else if (config.bold.wasExplicitlySet() && config.bold.value())
        style = "Bold";
    if (*style && !(name.append(" ") && name.append(style)))
        return nullptr;
    if (config.italic.value() && !name.append(" Italic"))
        return nullptr;

    // Without a font map there are no classes to choose from, so only size and quality change and
    // the name is not used.
    EmberState *state = engine.emberState();
    if (!state || !state->isFontmap()) {
        engine.configure(std::uint16_t(pixels), std::uint8_t(bits), engine.fontClass());
        return &engine;
    }
    VellumKitState *kit = state->state();
    const std::uint32_t count = VellumKit_get_class_count(kit);
    int found = -1;
    // The comparison is exact, including case. The loop runs to the end, so the last of several
    // equal names wins.
    for (std::uint32_t i = 0; i < count; ++i) {
        const char *className = VellumKit_get_class_name(kit, i);
        if (className && std::strcmp(className, name.c_str()) == 0)
            found = int(i);
    }
    if (found < 0) {
        PlatformInterface::log("Invalid font class name: \"%s\". ", name.c_str());
        PlatformInterface::log("Valid names in the configured Fontmap are: ");
        for (std::uint32_t i = 0; i < count; ++i) {
            const char *className = VellumKit_get_class_name(kit, i);
            PlatformInterface::log("\"%s\"%s", className ? className : "", i + 1 == count ? "." : ",");
        }
        PlatformInterface::log("\n");
        return nullptr;
    }
    engine.configure(std::uint16_t(pixels), std::uint8_t(bits), std::int16_t(found));
    return &engine;
}

const FontEngine *resolveEmberFontEngine(FontPointer font)
{
    // Only configurations go to the shared engine; other fonts are left to the plain resolver.
    if (FontConfig *config = font.config())
        return globalEmberEngineFromConfig(*config);
    return resolveFontEnginePlainly(font);
}

const TextBuild &constructEmberTextBuild()
{
    // The table holds nothing but function addresses and can be constant; the text statics are
    // constructed before the caller receives it.
    static constexpr TextBuild build{&resolveEmberFontEngine, &setUpTextCache, &releaseTextCache};
    constructTextStatics();
    return build;
}

const TextBuild &constructEmberShapingTextBuild()
{
    const TextBuild &build = constructEmberTextBuild();
    // Runs after constructEmberTextBuild, so the text statics already exist when the shaper's are
    // installed.
    installShaperTextStatics();
    return build;
}

} // namespace Oru::Private
