// Builds the example scene, runs it for a number of display frames in
// virtual time and writes each frame as a PNG file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostplatform.h"
#include "pngwriter.h"
#include "runtime/core/application.h"
#include "runtime/render/runtimewiring.h"
#include "scene.h"

namespace {

// Frame 59, the last of these, is at 59 * 1000 / 60 = 983 ms, just inside one 1000 ms pass of the
// badge animation.
constexpr int DefaultFrames = 60;

int usage()
{
    std::fprintf(stderr, "usage: oru_scene_example <output directory> [frames (1 to 100000, default %d)]\n",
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
        // The whole argument must be a number: "12x" stops at the x and is refused. An empty
        // argument parses as 0 and a huge one is clamped to the limits of long, so the range check
        // refuses both.
        if (!end || *end != '\0' || n < 1 || n > 100000)
            return usage();
        frames = static_cast<int>(n);
    }

    SceneExample::HostPlatform &platform = SceneExample::HostPlatform::instance();
    Oru::Private::installRuntime();
    Oru::Application app;
    // Being static, the scene is destroyed only after main has returned, so it outlives app, which
    // holds it as its root.
    static scene_example scene;
    app.setRootItem(&scene);

    bool written = true;
    platform.setRun(frames, [&](int frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.png", frame);
        written = SceneExample::writePng(outputDir + name, platform.frameBuffer(), SceneExample::HostPlatform::Width,
                                         SceneExample::HostPlatform::Height);
        // False ends the platform's frame loop at once, so the first failed write stops the run
        // and written keeps that result for the exit status.
        return written;
    });
    app.exec();
    if (!written)
        return 1;
    std::printf("%d frames written to %s (%d presented)\n", frames, outputDir.c_str(), platform.presentedFrames());
    return 0;
}
