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
    // After a system reset: the run carries on from this blank.
    bool resumed = false;
    std::uint64_t firstBlank = 0;
};

// The virtual time the image ran to before a system reset ran it again.
constexpr const char *kResumeVariable = "ORU_SIM_RESUME_US";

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

// The events of this boot; after a reset they follow the earlier boots'.
void writeTrace()
{
    Run &r = run();
    if (r.tracePath.empty())
        return;
    std::ofstream trace(r.tracePath, r.resumed ? std::ios::app : std::ios::trunc);
    for (const std::string &line : McuSim::events())
        trace << line << "\n";
    if (!trace)
        r.ok = false;
}

// A system reset: the image runs again from its start (static construction
// included), with the boot word and the virtual time handed over.
[[noreturn]] void restart(std::uint32_t bootWord)
{
    Run &r = run();
    std::fflush(stdout);
    writeTrace();
    const std::string word = std::to_string(bootWord);
    const std::string us = std::to_string(RtosSim::nowUs());
    setenv("ORU_SIM_BOOT_WORD", word.c_str(), 1);
    setenv(kResumeVariable, us.c_str(), 1);
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        char *const argv[] = {path, nullptr};
        execv(path, argv);
    }
    std::fprintf(stderr, "%s: cannot run the image again after the system reset: %s\n", r.image.c_str(),
                 std::strerror(errno));
    std::_Exit(1);
}

[[noreturn]] void finish()
{
    Run &r = run();
    std::fflush(stdout);
    const std::uint64_t last = lastBlankOf(r.runMs);
    // Blanks before the display came up show black.
    if (r.width > 0) {
        const std::vector<std::uint8_t> black(std::size_t(r.width) * r.height * 3, 0);
        for (std::uint64_t n = r.firstBlank; n <= last; ++n)
            if (!r.saved.count(n) && n < r.blanksSeen && frameSelected(r.frames, n, last) &&
                !McuSim::lastFrame().empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "/frame_%05llu.png", static_cast<unsigned long long>(n));
                if (!writeRgbPng(r.outputDir + name, black.data(), r.width, r.height))
                    r.ok = false;
                r.saved.insert(n);
            }
    }
    writeTrace();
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
        if (const char *word = std::getenv("ORU_SIM_BOOT_WORD")) {
            std::uint32_t value = 0;
            if (!parseBootWord(word, value))
                badOption("ORU_SIM_BOOT_WORD", std::string("not a 32-bit number: \"") + word + "\"");
            McuSim::setBootWord(value);
        }
        if (const char *resume = std::getenv(kResumeVariable)) {
            std::uint64_t us = 0;
            if (!parseNumber(resume, us))
                badOption(kResumeVariable, std::string("not a number of microseconds: \"") + resume + "\"");
            RtosSim::setClockUs(us);
            r.resumed = true;
            r.firstBlank = firstBlankFrom(us);
            McuSim::event("boot after system reset, boot word " + std::to_string(McuSim::bootWord()));
        }
        McuSim::setSystemResetHandler(restart);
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
