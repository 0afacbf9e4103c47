#include "standins/mcu/runner.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"

namespace McuSim::Runner {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kNotYet = std::numeric_limits<std::uint64_t>::max();

struct Run {
    std::string image;
    std::uint64_t runMs = 5000;
    FrameSelection frames;
    std::string outputDir;
    std::string tracePath;
    std::string touchPath;
    std::size_t touchEvents = 0;
    std::set<std::uint64_t> saved;
    // Frames written, and touch events that reached nobody, in the boots
    // before a system reset.
    std::uint64_t savedEarlier = 0;
    std::uint64_t touchIgnoredEarlier = 0;
    McuSim::TouchOffScreen offScreenEarlier;
    std::uint64_t blanksSeen = 0;
    std::uint64_t firstPresented = kNotYet;
    int width = 0, height = 0;
    bool ok = true;
    // After a system reset: the run carries on from this blank.
    bool resumed = false;
    std::uint64_t firstBlank = 0;
    Clock::time_point lastProgress = Clock::now();
};

// What a system reset hands to the next boot: the virtual time reached, and
// the next blank to write, the frames written, the touch events ignored, the
// first presented blank ("-": none yet) and the touch script's lines off the
// screen (how many, the first).
constexpr const char *kResumeVariable = "ORU_SIM_RESUME_US";
constexpr const char *kResumeFramesVariable = "ORU_SIM_RESUME_FRAMES";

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

void warn(const std::string &variable, const std::string &message)
{
    std::fprintf(stderr, "%s: warning: %s: %s\n", run().image.c_str(), variable.c_str(), message.c_str());
}

// Relative paths are the user's: against the directory the runner started in.
std::string absolutePath(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return path;
    std::string base = cwd;
    std::string rest = path;
    while (rest.rfind("./", 0) == 0)
        rest.erase(0, 2);
    return base == "/" ? "/" + rest : base + "/" + rest;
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
    struct stat info = {};
    return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(dir.c_str(), W_OK) == 0;
}

// Frames of an earlier run would mix with this run's.
void removeOldFrames(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent *entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name.rfind("frame_", 0) == 0 && name.size() > 10 && name.compare(name.size() - 4, 4, ".png") == 0)
            std::remove((dir + "/" + name).c_str());
    }
    closedir(d);
}

std::string frameFileName(std::uint64_t blank)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05llu.png", static_cast<unsigned long long>(blank));
    return name;
}

std::uint64_t framesWritten()
{
    return run().savedEarlier + run().saved.size();
}

std::uint64_t touchEventsIgnoredInRun()
{
    return run().touchIgnoredEarlier + McuSim::touchEventsIgnored();
}

// The touch script's lines off the screen, the boots before a system reset's
// first.
McuSim::TouchOffScreen touchOffScreenInRun()
{
    const Run &r = run();
    McuSim::TouchOffScreen off = McuSim::touchEventsOffScreen();
    if (r.offScreenEarlier.lines > 0) {
        off.firstLine = r.offScreenEarlier.firstLine;
        off.lines += r.offScreenEarlier.lines;
        if (off.width <= 0) {
            off.width = McuSim::displayWidth();
            off.height = McuSim::displayHeight();
        }
    }
    return off;
}

// A line on stderr every few seconds of wall time, so a long run shows it is
// moving.
void reportProgress(std::uint64_t blank)
{
    Run &r = run();
    const Clock::time_point now = Clock::now();
    if (now - r.lastProgress < std::chrono::seconds(5))
        return;
    r.lastProgress = now;
    std::fprintf(stderr, "%s: %llu of %llu ms virtual, %llu frames written\n", r.image.c_str(),
                 static_cast<unsigned long long>(McuSim::verticalBlankTime(blank) / 1000),
                 static_cast<unsigned long long>(r.runMs), static_cast<unsigned long long>(framesWritten()));
}

void saveFrame(std::uint64_t blank, const std::uint8_t *rgb, int width, int height)
{
    Run &r = run();
    reportProgress(blank);
    // A blank the boot before a system reset has written already.
    if (blank < r.firstBlank)
        return;
    r.width = width;
    r.height = height;
    r.blanksSeen = blank + 1;
    if (r.firstPresented == kNotYet && McuSim::lastFrameShowsLayer())
        r.firstPresented = blank;
    const std::uint64_t last = lastBlankOf(r.runMs);
    if (blank > last || !frameSelected(r.frames, blank, last, r.firstPresented))
        return;
    const std::string name = frameFileName(blank);
    if (!writeRgbPng(r.outputDir + "/" + name, rgb, width, height))
        r.ok = false;
    r.saved.insert(blank);
    McuSim::event("frame saved " + name);
}

// The events of this boot; after a reset they follow the earlier boots'.
// False with a message when a write or the close fails (a full disk shows
// only when the buffer is flushed, at the close).
bool writeTrace()
{
    Run &r = run();
    if (r.tracePath.empty())
        return true;
    // The reason of the first failure (a failed call that leaves errno 0
    // still fails).
    const auto reason = [] { return errno != 0 ? errno : EIO; };
    errno = 0;
    std::FILE *trace = std::fopen(r.tracePath.c_str(), "a");
    int error = trace ? 0 : reason();
    if (trace) {
        for (const std::string &line : McuSim::events())
            if (error == 0 &&
                (std::fwrite(line.data(), 1, line.size(), trace) != line.size() || std::fputc('\n', trace) == EOF))
                error = reason();
        if (std::fclose(trace) != 0 && error == 0)
            error = reason();
    }
    if (error == 0)
        return true;
    std::fprintf(stderr, "%s: cannot write the trace to %s: %s\n", r.image.c_str(), r.tracePath.c_str(),
                 std::strerror(error));
    r.ok = false;
    return false;
}

// A system reset: the image runs again from its start (static construction
// included), with the boot word, the virtual time and the frames handed over.
[[noreturn]] void restart(std::uint32_t bootWord)
{
    Run &r = run();
    std::fflush(stdout);
    // A trace with a gap would not be the run's: the run ends here.
    if (!writeTrace())
        std::_Exit(1);
    const std::string word = std::to_string(bootWord);
    const std::string us = std::to_string(RtosSim::nowUs());
    const McuSim::TouchOffScreen off = touchOffScreenInRun();
    const std::string frames = std::to_string(std::max(r.blanksSeen, r.firstBlank)) + " " +
                               std::to_string(framesWritten()) + " " + std::to_string(touchEventsIgnoredInRun()) + " " +
                               (r.firstPresented == kNotYet ? std::string("-") : std::to_string(r.firstPresented)) +
                               " " + std::to_string(off.lines) + " " + std::to_string(off.firstLine);
    setenv("ORU_SIM_BOOT_WORD", word.c_str(), 1);
    setenv(kResumeVariable, us.c_str(), 1);
    setenv(kResumeFramesVariable, frames.c_str(), 1);
    // The next boot's paths are this one's, whatever its directory.
    setenv("ORU_SIM_OUT", r.outputDir.c_str(), 1);
    if (!r.tracePath.empty())
        setenv("ORU_SIM_TRACE", r.tracePath.c_str(), 1);
    if (!r.touchPath.empty())
        setenv("ORU_SIM_TOUCH", r.touchPath.c_str(), 1);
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
            if (!r.saved.count(n) && n < r.blanksSeen && frameSelected(r.frames, n, last, r.firstPresented) &&
                !McuSim::lastFrame().empty()) {
                if (!writeRgbPng(r.outputDir + "/" + frameFileName(n), black.data(), r.width, r.height))
                    r.ok = false;
                r.saved.insert(n);
            }
    }
    if (r.touchEvents > 0 && touchEventsIgnoredInRun() > 0)
        warn("ORU_SIM_TOUCH", std::to_string(touchEventsIgnoredInRun()) + " of the " + std::to_string(r.touchEvents) +
                                  " events of " + r.touchPath +
                                  " came while the touch controller was not answering (the board build has "
                                  "no touch input, or had not started it yet) and reached nobody");
    if (const McuSim::TouchOffScreen off = touchOffScreenInRun(); off.lines > 0) {
        warn("ORU_SIM_TOUCH", r.touchPath + ": " + namedLines(off.firstLine, off.lines) + ": a point off the " +
                                  std::to_string(off.width) + " x " + std::to_string(off.height) +
                                  " screen: it touches nothing there");
    }
    writeTrace();
    if (r.frames.kind == FrameSelection::None)
        std::fprintf(stderr, "%s: %llu ms virtual, %llu vertical blanks, no frames written (ORU_SIM_FRAMES=none)\n",
                     r.image.c_str(), static_cast<unsigned long long>(r.runMs),
                     static_cast<unsigned long long>(last) + 1);
    else
        std::fprintf(stderr, "%s: %llu ms virtual, %llu vertical blanks, %llu frames in %s\n", r.image.c_str(),
                     static_cast<unsigned long long>(r.runMs), static_cast<unsigned long long>(last) + 1,
                     static_cast<unsigned long long>(framesWritten()), r.outputDir.c_str());
    if ((r.frames.kind == FrameSelection::Default || r.frames.withDefault) && r.firstPresented != kNotYet)
        std::fprintf(stderr, "%s: the first frame was presented at vertical blank %llu\n", r.image.c_str(),
                     static_cast<unsigned long long>(r.firstPresented));
    std::fflush(stderr);
    std::_Exit(r.ok ? 0 : 1);
}

std::vector<TouchEvent> readTouchScript(const std::string &path)
{
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0)
        badOption("ORU_SIM_TOUCH", "cannot read " + path + ": " + std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        badOption("ORU_SIM_TOUCH", path + " is a directory, not a touch script");
    // A FIFO would hold the run until a writer comes, a device such as
    // /dev/zero would never end.
    if (!S_ISREG(info.st_mode))
        badOption("ORU_SIM_TOUCH", path + ": not a regular file (only regular files are read as touch scripts)");
    std::ifstream in(path);
    if (!in)
        badOption("ORU_SIM_TOUCH", "cannot read " + path + ": " + std::strerror(errno));
    std::stringstream text;
    text << in.rdbuf();
    std::vector<TouchEvent> events;
    std::string message;
    if (!parseTouchScript(text.str(), events, message)) {
        // One message line a bad line.
        std::stringstream lines(message);
        for (std::string line; std::getline(lines, line);)
            std::fprintf(stderr, "%s: ORU_SIM_TOUCH: %s: %s\n", run().image.c_str(), path.c_str(), line.c_str());
        std::_Exit(2);
    }
    return events;
}

// What the boots before a system reset handed over (see kResumeFramesVariable).
void readHandOver(const char *handed, Run &r)
{
    std::istringstream words(handed);
    std::string next, written, ignored, presented, offLines, offFirst;
    std::uint64_t nextBlank = 0, lines = 0, first = 0;
    if (!(words >> next >> written >> ignored >> presented >> offLines >> offFirst) || !parseNumber(next, nextBlank) ||
        !parseNumber(written, r.savedEarlier) || !parseNumber(ignored, r.touchIgnoredEarlier) ||
        (presented != "-" && !parseNumber(presented, r.firstPresented)) || !parseNumber(offLines, lines) ||
        !parseNumber(offFirst, first) || lines > UINT32_MAX || first > INT32_MAX)
        badOption(kResumeFramesVariable,
                  std::string("not \"<next blank> <frames> <touch events ignored> <first "
                              "presented blank or -> <lines off the screen> <first of them>\": \"") +
                      handed + "\"");
    if (presented == "-")
        r.firstPresented = kNotYet;
    r.offScreenEarlier.lines = static_cast<unsigned>(lines);
    r.offScreenEarlier.firstLine = static_cast<int>(first);
    r.firstBlank = std::max(r.firstBlank, nextBlank);
}

void checkFrameList(const std::string &text, const Run &r)
{
    const std::uint64_t last = lastBlankOf(r.runMs);
    const std::vector<std::string> past = framesPastEnd(text, r.frames, last);
    if (past.empty())
        return;
    const std::string end = "the run's last vertical blank is " + std::to_string(last) + " (" +
                            std::to_string(r.runMs) + " ms; blank n is at n x 16.67 ms)";
    if (past.size() == r.frames.ranges.size() && !r.frames.withDefault)
        badOption("ORU_SIM_FRAMES", "no frame of \"" + text + "\" is within the run: " + end);
    std::string items;
    for (const std::string &item : past)
        items += (items.empty() ? "" : ",") + item;
    warn("ORU_SIM_FRAMES", "\"" + items + "\" lies past the run's end and is not written: " + end);
}

// The trace file: opened to see that it can be written (appending changes
// nothing), emptied when the run starts; a boot after a system reset appends.
void openTrace(const Run &r, bool empty)
{
    std::FILE *file = std::fopen(r.tracePath.c_str(), empty ? "w" : "a");
    if (!file)
        badOption("ORU_SIM_TRACE", "cannot write " + r.tracePath + ": " + std::strerror(errno));
    std::fclose(file);
}

// Before main: options, output directory, touch script, frame hook. Every
// option is checked before anything on disk changes.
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
        const char *frames = std::getenv("ORU_SIM_FRAMES");
        if (frames && !parseFrames(frames, r.frames, message))
            badOption("ORU_SIM_FRAMES", message);
        const char *out = std::getenv("ORU_SIM_OUT");
        r.outputDir = absolutePath(out && *out ? out : "out/" + r.image);
        while (r.outputDir.size() > 1 && r.outputDir.back() == '/')
            r.outputDir.pop_back();
        std::vector<TouchEvent> touch;
        if (const char *script = std::getenv("ORU_SIM_TOUCH"); script && *script) {
            r.touchPath = absolutePath(script);
            touch = readTouchScript(r.touchPath);
            r.touchEvents = touch.size();
        }
        if (const char *trace = std::getenv("ORU_SIM_TRACE"); trace && *trace)
            r.tracePath = absolutePath(trace);
        if (const char *word = std::getenv("ORU_SIM_BOOT_WORD")) {
            std::uint32_t value = 0;
            if (!parseBootWord(word, value))
                badOption("ORU_SIM_BOOT_WORD", std::string("not a 32-bit number: \"") + word + "\"");
            McuSim::setBootWord(value);
        }
        std::uint64_t resumeUs = 0;
        if (const char *resume = std::getenv(kResumeVariable)) {
            if (!parseNumber(resume, resumeUs))
                badOption(kResumeVariable, std::string("not a number of microseconds: \"") + resume + "\"");
            r.resumed = true;
            r.firstBlank = firstBlankFrom(resumeUs);
            // Without a hand-over a frame seen before the reset counts as
            // presented.
            r.firstPresented = 0;
            if (const char *handed = std::getenv(kResumeFramesVariable))
                readHandOver(handed, r);
        }
        if (frames && !r.resumed)
            checkFrameList(frames, r);
        if (!r.tracePath.empty())
            openTrace(r, false);
        if (r.frames.kind != FrameSelection::None && !makeDirectories(r.outputDir))
            badOption("ORU_SIM_OUT", "cannot create or write the directory " + r.outputDir);
        if (!r.resumed)
            for (const std::string &warning : touchScriptWarnings(touch, r.runMs))
                warn("ORU_SIM_TOUCH", r.touchPath + ": " + warning);
        // The run starts: an earlier run's frames go, also when this one
        // writes none.
        if (!r.resumed) {
            removeOldFrames(r.outputDir);
            if (!r.tracePath.empty())
                openTrace(r, true);
        }
        if (r.resumed) {
            // The boots before the reset have played the earlier events.
            std::erase_if(touch, [&](const TouchEvent &e) { return e.atMs * 1000 < resumeUs; });
            RtosSim::setClockUs(resumeUs);
            McuSim::event("boot after system reset, boot word " + std::to_string(McuSim::bootWord()));
        }
        McuSim::setSystemResetHandler(restart);
        RtosSim::setRunLimitMs(r.runMs);
        setTouchScript(touch);
        setFrameHook(saveFrame);
        setHaltHandler(finish);
    }
};

Setup setup;

} // namespace

} // namespace McuSim::Runner
