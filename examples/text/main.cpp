// Text items over DejaVu Sans drawn in virtual time into PNG frames: three
// alignments with paddings, a wrapped paragraph, the three elide modes and a
// font configuration whose pixel size a timer steps every 250 ms. Every
// fifteenth display frame (one timer step) is written. Built with
// TEXT_EXAMPLE_COMPILED_FONTS it draws from compiled font tables instead of
// the font kit.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostplatform.h"
#include "platform/board/text_cache_pool.h"
#include "pngwriter.h"
#include "runtime/core/application.h"
#include "runtime/render/runtimewiring.h"
#include "runtime/text/fontresolver.h"
#include "runtime/text/textcachepool.h"
#include "text_scene.h"

#ifdef TEXT_EXAMPLE_COMPILED_FONTS
#include "demos/runtime-additions/fontenginestatic.h"
#endif

namespace {

constexpr int DefaultFrames = 61;
constexpr int FrameStep = 15;

int usage()
{
    std::fprintf(stderr, "usage: oru_text_example <output directory> [frames (1 to 10000, default %d)]\n",
                 DefaultFrames);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3)
        return usage();
    const std::string outputDir = argv[1];
    int frames = DefaultFrames;
    if (argc == 3) {
        char *end = nullptr;
        const long n = std::strtol(argv[2], &end, 10);
        if (!end || *end != '\0' || n < 1 || n > 10000)
            return usage();
        frames = static_cast<int>(n);
    }

    SceneExample::HostPlatform &platform = SceneExample::HostPlatform::instance();
    // The board's text-cache settings, with a smaller budget.
    SceneExample::HostPlatform::configuration() = Oru::Platform::PlatformConfig{8, 16, 0x8000, 1, 1, 0};
#ifdef TEXT_EXAMPLE_COMPILED_FONTS
    Oru::Private::installRuntime(Oru::Private::constructStaticTextBuild());
#else
    Oru::Private::installRuntime(Oru::Private::constructEmberShapingTextBuild());
    Oru::Private::oruDefaultFontFamily = "DejaVu Sans";
#endif
    Oru::Private::textCachePoolType = &Oru::Platform::boardTextCachePool;

    Oru::Application app;
    static text_example scene;
    app.setRootItem(&scene);

    bool written = true;
    int files = 0;
    platform.setRun(frames, [&](int frame) {
        if (frame % FrameStep != 0)
            return true;
        char name[32];
        std::snprintf(name, sizeof name, "/text_%03d.png", frame);
        written = SceneExample::writePng(outputDir + name, platform.frameBuffer(), SceneExample::HostPlatform::Width,
                                         SceneExample::HostPlatform::Height);
        ++files;
        return written;
    });
    app.exec();
    if (!written)
        return 1;
    std::printf("%d frames written to %s\n", files, outputDir.c_str());
    return 0;
}
