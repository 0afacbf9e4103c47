// What a board image adds to the board port: its root object (made by the
// image's generated root source) and the start-up the port runs for it.
#pragma once

#include <string>
#include <vector>

namespace Oru::Private {
struct TextBuild;
namespace Items {
class ItemBase;
}
} // namespace Oru::Private
namespace Oru::PlatformInterface {
struct RuntimeAllocation;
}
namespace Oru {
class Application;
}

namespace Oru::Platform {

// The image's root object: a function-local static of the root class,
// constructed on the first call.
Private::Items::ItemBase *imageRootItem();

// The GUI task.
extern "C" void Oru_Thread(void *argument);

// What an image adds to the board's start-up, chosen when the image is
// linked: each image defines imageParts once, constant-initialized, so it is
// valid before any static constructor runs. An image that defines none gets
// the board's default (board_image_parts.cpp): no text statics (the plain
// build), no allocations, nothing before the root or exec.
struct ImageParts {
    // Run by the combined static construction (step 8): constructs the
    // build's text statics and answers the build, which the GUI task
    // installs. None: the plain build.
    const Private::TextBuild &(*constructTextStatics)() = nullptr;
    // The compiled-in data main moves into typed memory before the asset
    // segments are checked (the font compiler's records), and their count
    // (by address: some builds define it beside the array only).
    const PlatformInterface::RuntimeAllocation *const *runtimeAllocations = nullptr;
    const unsigned *runtimeAllocationCount = nullptr;
    // Run by the GUI task after the application and before the root:
    // back-end objects the root needs (an image provider).
    void (*beforeRoot)() = nullptr;
    // Run by the GUI task between installing the root item and exec (the
    // one-language translation demo fixes its language there).
    void (*beforeExec)(Application &application) = nullptr;

    unsigned allocationCount() const { return runtimeAllocationCount ? *runtimeAllocationCount : 0; }
};

extern const ImageParts imageParts;

// The text build imageParts' text statics answered, which the GUI task
// installs; none: the plain build.
extern const Oru::Private::TextBuild *imageTextBuild;

// The file's directory string of the combined constructor.
extern const char *oruCurrentFileDir;

// The steps of the combined static construction, in the order they ran.
const std::vector<std::string> &staticConstructionSteps();

} // namespace Oru::Platform
