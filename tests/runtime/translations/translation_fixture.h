// What the translation tests share: a root holding four StaticTexts the way
// the translation demo's generated root does, and the language setter.
#pragma once

#include "demos/runtime-additions/statictext.h"
#include "runtime/core/changeevent.h"
#include "runtime/core/globalkeobject.h"
#include "tests/runtime/items/itemtestsupport.h"

namespace TranslationTest {

inline void setLanguage(const char *code)
{
    Oru::Private::Builtins::GlobalKeObject::uiLanguage.setValue(Oru::Private::String(code));
    ItemTest::settle();
}

class TranslationFixture : public ItemTest::ItemFixture
{
protected:
    void SetUp() override
    {
        ItemFixture::SetUp();
        setLanguage("");
    }
    void TearDown() override
    {
        setLanguage("");
        ItemFixture::TearDown();
    }
};

} // namespace TranslationTest
