// The translation demo's root on the test platform: an application with the
// root installed and completed, taps delivered through the touch entry, and
// the positions of items in the root.
#pragma once

#include <cstdint>
#include <memory>

#include "demos/demo_translation/translation.h"
#include "runtime/core/application.h"
#include "runtime/text/fontresolver.h"
#include "tests/image_compare/reference_image.h"
#include "tests/runtime/raster/cpuenginetestsupport.h"

namespace TranslationTest {

class TranslationTree
{
public:
    // A screen of the size; language, when given, is set through the
    // application's settings after the root is installed and before the
    // components complete (as the one-language build's start-up does).
    // constructTextBuild: constructs the build's text statics and answers
    // the build the tree installs (the compiled-font build unless given).
    TranslationTree(int width, int height, const char *language = nullptr,
                    const Oru::Private::TextBuild &(*constructTextBuild)() = nullptr);
    ~TranslationTree();

    // Change events, layouts and bindings until nothing moves.
    static void settle();
    // A press and a release at the screen point, 60 ms apart.
    void tap(int x, int y);
    // The screen after the engine's next frames.
    Quiver::Testing::RgbaImage frame();
    // The centre of the item in root coordinates.
    static void centreOf(const Oru::Private::Items::ItemBase &item, int &x, int &y);
    static int rootX(const Oru::Private::Items::ItemBase &item);
    static int rootY(const Oru::Private::Items::ItemBase &item);

    std::unique_ptr<Oru::Testing::CpuDevice> device;
    std::unique_ptr<Oru::Application> app;
    std::unique_ptr<translation::translation> root;

private:
    std::uint64_t m_now = 0;
};

} // namespace TranslationTest
