#include "standins/mcu/runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"

namespace McuSim::Runner {

namespace {

struct Run {
    std::string image;
    std::uint64_t runMs = 5000;
    FrameSelection frames;
    std::string outputDir;
    std::string tracePath;
    std::set<std::uint64_t> saved;
    std::uint64_t blanksSeen = 0;
    int width = 0, height = 0;
    bool ok = true;
};

Run &run()
{
    static Run r;
    return r;
}

std::string imageName()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "image";
    path[n] = '\0';
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

[[noreturn]] void badOption(const std::string &variable, const std::string &message)
{
    std::fprintf(stderr, "%s: %s: %s\n", run().image.c_str(), variable.c_str(), message.c_str());
    std::_Exit(2);
}

bool makeDirectories(const std::string &dir)
{
    std::string partial;
    std::stringstream parts(dir);
    std::string part;
    if (!dir.empty() && dir[0] == '/')
        partial = "/";
    while (std::getline(parts, part, '/')) {
        if (part.empty())
            continue;
        partial += part + "/";
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

void saveFrame(std::uint64_t blank, const std::uint8_t *rgb, int width, int height)
{
    Run &r = run();
    r.width = width;
    r.height = height;
    r.blanksSeen = blank + 1;
    if (blank > lastBlankOf(r.runMs) || !frameSelected(r.frames, blank, lastBlankOf(r.runMs)))
        return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%05llu.png", static_cast<unsigned long long>(blank));
    if (!writeRgbPng(r.outputDir + name, rgb, width, height))
        r.ok = false;
    r.saved.insert(blank);
    McuSim::event(std::string("frame saved ") + (name + 1));
    if (blank > 0 && blank % 600 == 0)
        std::fprintf(stderr, "%s: %llu ms virtual\n", r.image.c_str(),
                     static_cast<unsigned long long>(McuSim::verticalBlankTime(blank) / 1000));
}

[[noreturn]] void finish()
{
    Run &r = run();
    std::fflush(stdout);
    const std::uint64_t last = lastBlankOf(r.runMs);
    // Blanks before the display came up show black.
    if (r.width > 0) {
        const std::vector<std::uint8_t> black(std::size_t(r.width) * r.height * 3, 0);
        for (std::uint64_t n = 0; n <= last; ++n)
            if (!r.saved.count(n) && n < r.blanksSeen && frameSelected(r.frames, n, last) &&
                !McuSim::lastFrame().empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "/frame_%05llu.png", static_cast<unsigned long long>(n));
                if (!writeRgbPng(r.outputDir + name, black.data(), r.width, r.height))
                    r.ok = false;
                r.saved.insert(n);
            }
    }
    if (!r.tracePath.empty()) {
        std::ofstream trace(r.tracePath);
        for (const std::string &line : McuSim::events())
            trace << line << "\n";
        if (!trace)
            r.ok = false;
    }
    std::fprintf(stderr, "%s: %llu ms virtual, %llu vertical blanks, %zu frames in %s\n", r.image.c_str(),
                 static_cast<unsigned long long>(r.runMs), static_cast<unsigned long long>(last) + 1, r.saved.size(),
                 r.outputDir.c_str());
    std::fflush(stderr);
    std::_Exit(r.ok ? 0 : 1);
}

// Before main: options, output directory, touch script, frame hook.
struct Setup {
    Setup()
    {
        Run &r = run();
        r.image = imageName();
        std::string message;
        if (const char *ms = std::getenv("ORU_SIM_RUN_MS")) {
            if (!parseNumber(ms, r.runMs) || r.runMs == 0)
                badOption("ORU_SIM_RUN_MS", std::string("not a positive number of milliseconds: \"") + ms + "\"");
        }
        if (const char *frames = std::getenv("ORU_SIM_FRAMES"))
            if (!parseFrames(frames, r.frames, message))
                badOption("ORU_SIM_FRAMES", message);
        const char *out = std::getenv("ORU_SIM_OUT");
        r.outputDir = out && *out ? out : "out/" + r.image;
        std::vector<TouchEvent> touch;
        if (const char *script = std::getenv("ORU_SIM_TOUCH")) {
            std::ifstream in(script);
            if (!in)
                badOption("ORU_SIM_TOUCH", std::string("cannot read \"") + script + "\"");
            std::stringstream text;
            text << in.rdbuf();
            if (!parseTouchScript(text.str(), touch, message))
                badOption("ORU_SIM_TOUCH", std::string(script) + ": " + message);
        }
        if (const char *trace = std::getenv("ORU_SIM_TRACE"))
            r.tracePath = trace;
        if (r.frames.kind != FrameSelection::None && !makeDirectories(r.outputDir))
            badOption("ORU_SIM_OUT", "cannot create \"" + r.outputDir + "\"");
        RtosSim::setRunLimitMs(r.runMs);
        setTouchScript(touch);
        setFrameHook(saveFrame);
        setHaltHandler(finish);
    }
};

Setup setup;

} // namespace

} // namespace McuSim::Runner
