// The font configuration of the builds over compiled fonts: no right-to-left
// layout at run time (the Arabic static texts come laid out).
#include "demos/demo_translation/fontconfiguration.h"

namespace fontconfiguration {

namespace {

const Oru::Private::String oruCurrentFileDir("imports/fontconfigs/static");

} // namespace

FontConfiguration::FontConfiguration()
{
    supportsRightToLeft.setValue(false);
    arabicFamily.setValue(Oru::Private::String("DejaVu Sans"));
    japaneseFamily.setValue(Oru::Private::String("MotoyaLCedar"));
    thaiFamily.setValue(Oru::Private::String("Sarabun"));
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
