// Runs the font demo on the simulated board inside the test program: main's
// steps, the image's GUI task and a touch script, with a watcher task that
// records the items' state at chosen times and a frame hook that keeps the
// composed frames of chosen vertical blanks. Each run happens in a child
// process (one application per process, as on the board) and hands its
// records back through shared memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font_bindings.h"
#include "standins/mcu/mcu_touch.h"

namespace FontDemoTest {

constexpr int Width = 540;
constexpr int Height = 960;
constexpr int TextCount = 5;

// text_, text__2, lightText, text__3 and qualityText.
enum TextIndex { HelloWorld, FromKe, LightText, FromKe3, QualityText };
const char *textName(int index);
// The five texts in column order.
Oru::Private::Items::Text *textItem(font_bindings &root, int index);

struct TextState {
    // Of the configuration the text's font points to.
    int pixelSize;
    int weight;
    int quality;
    bool italic;
    char family[32];
    // The item in the frame (the column's content moved by the Flickable).
    int x, y, width, height;
};

struct Snapshot {
    std::uint64_t ms;
    TextState texts[TextCount];
    double sliderValue;
    bool italicChecked, lightChecked, qualityChecked;
    bool text3SharesLightFont;
    int contentX, contentY;
    int columnWidth, columnHeight;
};

struct Frame {
    std::uint64_t blank;
    std::vector<std::uint8_t> rgb; // Width x Height x 3
};

enum class Variant {
    Demo,          // the demo as the image builds it
    ExplicitSizes, // every text's configuration set to 24 px before the start
};

struct RunRequest {
    Variant variant = Variant::Demo;
    std::vector<McuSim::TouchEvent> touch;
    std::vector<std::uint64_t> snapshotMs; // ascending
    std::vector<std::uint64_t> frameBlanks;
    std::uint64_t runMs = 1000;
};

struct RunResult {
    bool ok = false;
    std::string error;
    std::vector<Snapshot> snapshots;
    std::vector<Frame> frames;
    std::string uart;

    const Frame *frame(std::uint64_t blank) const;
};

RunResult runDemo(const RunRequest &request);

// The script file parsed as the runner parses it; empty with a test failure
// when it cannot be read.
std::vector<McuSim::TouchEvent> readTouchScript(const std::string &path);

// The first vertical blank at or after a virtual time.
std::uint64_t blankAt(std::uint64_t ms);

} // namespace FontDemoTest
