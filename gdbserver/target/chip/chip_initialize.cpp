// Finding the chip in the description files and loading its plug-in.
#include "gdbserver/target/chip/chip_lookup.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/output_routine.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kVendorEmpty = "Ec(03). Vendor string is empty - but one is required";
constexpr const char *kChipUnknown = "Ec(04). Chip name unknown in library.";
constexpr const char *kNoPlugin = "Ec(05). Can't open support plugin for chip.";
constexpr const char *kPluginNotFound = "Ec(03). Library plugin not found.";

// Gives an empty text when the link can't be read; load_plugin then looks for a relative
// "Library/" folder.
std::string own_executable()
{
    char path[1024];
    // readlink writes no terminator, so one byte of the buffer is held back for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    path[n] = '\0';
    return path;
}

} // namespace

// Looks for the plug-in in the Library folder beside the executable and binds its entry points.
// plugin_ is set only at the very end, so after any failure it still holds what it held before.
bool Chip_supp::load_plugin()
{
    std::string path = executable_path.empty() ? own_executable() : executable_path;
    const char *file = PathFileName(path.c_str());
    // Cuts the path down to its directory: "/opt/tool/server" becomes "/opt/tool/", and the
    // plug-in is then sought in "/opt/tool/Library/".
    path.resize(file ? static_cast<std::size_t>(file - path.c_str()) : 0);
    path += "Library/";
    path += plugin_name;
    // RTLD_NOW makes a plug-in with unresolved symbols fail here rather than at its first call;
    // RTLD_LOCAL keeps its names from being used to resolve other libraries.
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        ChipMessage(0, "%s", kPluginNotFound);
        return false;
    }
    auto *p = new ChipPlugin;
    p->module = module;
    // The plug-in must export a pointer variable named chip, through which it reaches this object.
    // Without it the library is closed again and the load fails.
    p->chip = static_cast<void **>(dlsym(module, "chip"));
    if (p->chip == nullptr) {
        dlclose(module);
        delete p;
        return false;
    }
    *p->chip = this;
    // A name that the plug-in doesn't export leaves a null slot, which is no error here. Callers
    // must therefore test a slot before they call it, as ChipSetupTarget does. The cast trusts the
    // slot's declared type, so a signature changed in ChipPlugin must change in the plug-ins too.
    auto bind = [module](auto &slot, const char *name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(module, name));
    };
    bind(p->ChipSetup, "ChipSetup");
    bind(p->ChipGetClockFreq, "ChipGetClockFreq");
    bind(p->ChipSetXtalPll, "ChipSetXtalPll");
    bind(p->ChipGetXtalPll, "ChipGetXtalPll");
    bind(p->ChipSwvSupport, "ChipSwvSupport");
    bind(p->PrcConnect, "PrcConnect");
    bind(p->PrcGetState, "PrcGetState");
    bind(p->PrcResetExecution, "PrcResetExecution");
    bind(p->PrcStartExecution, "PrcStartExecution");
    bind(p->PrcPostResetHandling, "PrcPostResetHandling");
    bind(p->PrcStateGetResetCause, "PrcStateGetResetCause");
    bind(p->PrcStateVerify, "PrcStateVerify");
    bind(p->MemBFaultErr, "MemBFaultErr");
    bind(p->MemDPFaultErr, "MemDPFaultErr");
    plugin_ = p;
    return true;
}

bool Chip_supp::ChipInitialize()
{
    const char *env = std::getenv("VYR_DEBUG_TRACE");
    // Base 0 lets the variable be written in hexadecimal, octal or decimal: "0x10" gives 16, "010"
    // gives 8. Text that is no number gives 0, the same as an unset variable.
    trace_mask = env ? static_cast<std::uint32_t>(std::strtol(env, nullptr, 0)) : 0;
    const char *error = nullptr;
    if (vendor[0] == '\0') {
        error = kVendorEmpty;
    } else {
        // CM3 in any case counts as no chip name, which makes XmlResolveChip pick the lookup
        // file's default chip.
        if (strcasecmp(chip_name_.c_str(), "CM3") == 0)
            chip_name_.clear();
        const ChipMessageSink sink = MessageSink("Nx: %s\n");
        lookup_file_ = gdbstub::XmlFindLookupFile(*part_dirs_, chip_name(), vendor, sink);
        // chip_name_ is passed by reference and comes back holding the default chip's name if it
        // was empty and a default was found, so later steps see a named chip.
        part_file_ = gdbstub::XmlResolveChip(*part_dirs_, lookup_file_, vendor, chip_name_, sink);
        if (part_file_.empty()) {
            WrapperFprintf(stderr, "Nc: Didn't find chip '%s' vendor '%s' in %s\n",
                           chip_name_.empty() ? "<unset>" : chip_name_.c_str(), vendor,
                           lookup_file_.empty() ? "any part information directory" : lookup_file_.c_str());
            WrapperFprintf(stderr, "Ea: part information directories%s\n", part_dirs_->IsEmpty() ? " - none set" : ":");
            part_dirs_->ForEach(
                [](const char *text, std::size_t length, void *) {
                    // The entry is printed by its length, as the callback gets text and length
                    // separately. Returning true below keeps ForEach going, so every directory is
                    // listed.
                    WrapperFprintf(stderr, "Ea: -x \"%.*s\"\n", static_cast<int>(length), text);
                    const std::string folder(text, length);
                    struct stat info {
                    };
                    if (::stat(folder.c_str(), &info) != 0)
                        WrapperFprintf(stderr, "Ea:   the folder \"%s\" does not exist\n", folder.c_str());
                    else if (!S_ISDIR(info.st_mode))
                        WrapperFprintf(stderr, "Ea:   \"%s\" is not a folder\n", folder.c_str());
                    return true;
                },
                nullptr);
            error = kChipUnknown;
        } else if (plugin_name != nullptr && plugin_name[0] != '\0' && plugin_ == nullptr && !load_plugin()) {
            error = kNoPlugin;
        }
    }
    if (error != nullptr) {
        WrapperFprintf(stderr, "Nc: chip initialization failed - %s\n", error);
        return false;
    }
    return true;
}
