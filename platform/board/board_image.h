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

// Run by the GUI task after the application and before the root: back-end
// objects the root needs (an image provider). None unless the image sets it
// during static construction.
extern void (*imageBeforeRoot)();

// Filled by the text code's start-up when an image has text (empty until
// then): constructs the build's text statics and answers the build, which
// the GUI task installs.
extern const Oru::Private::TextBuild &(*textStaticConstruction)();

// The text build textStaticConstruction answered, which the GUI task
// installs; none: the plain build.
extern const Oru::Private::TextBuild *imageTextBuild;

// The image's compiled-in data that main moves into typed memory before the
// asset segments are checked (the font compiler's records); none unless the
// image sets them during static construction.
extern const PlatformInterface::RuntimeAllocation *const *imageRuntimeAllocations;
extern unsigned imageRuntimeAllocationCount;

// Run by the GUI task between installing the root item and exec (the
// one-language translation demo fixes its language there); none unless the
// image sets it during static construction.
extern void (*imageBeforeExec)(Application &application);

// The file's directory string of the combined constructor.
extern const char *oruCurrentFileDir;

// The steps of the combined static construction, in the order they ran.
const std::vector<std::string> &staticConstructionSteps();

} // namespace Oru::Platform
