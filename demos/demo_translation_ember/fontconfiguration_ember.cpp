// The font configuration of the build over the font kit: the kit shapes
// and orders right-to-left text at run time, and the font classes of its
// font map stand for the scripts.
#include "demos/demo_translation/fontconfiguration.h"

namespace fontconfiguration {

namespace {

const Oru::Private::String oruCurrentFileDir("imports/fontconfigs/ember");

} // namespace

FontConfiguration::FontConfiguration()
{
    supportsRightToLeft.setValue(true);
    arabicFamily.setValue(Oru::Private::String("arabic-style-font"));
    japaneseFamily.setValue(Oru::Private::String("japanese-style-font"));
    thaiFamily.setValue(Oru::Private::String("thai-style-font"));
}

FontConfiguration &FontConfiguration::instance()
{
    static FontConfiguration configuration;
    return configuration;
}

const Oru::Private::String &currentFileDir()
{
    return oruCurrentFileDir;
}

} // namespace fontconfiguration
