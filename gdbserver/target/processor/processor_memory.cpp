/*
 * Gives an optional cache-support library access to target memory and chooses the DAP stride kept
 * in increment_boundary. The constructor loads the library, looks up its entry points and runs its
 * setup, handing it a table of plain functions. Those functions reach the target through one
 * file-wide pointer, which PrcMemorySetup sets and the destructor clears. Cache calls go straight
 * to the library, or give null or false when the entry point is absent. Choosing the stride is
 * independent of the library.
 */
#include "gdbserver/target/processor/processor_memory.h"

#include "gdbserver/common/output_routine.h"

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The services carry no object argument, so the processor they act on has to be remembered here.
// While it is null they answer with an error text.
Processor_memory *g_service_target = nullptr;

const char *service_read(std::uint32_t address, std::uint32_t *value)
{
    if (!g_service_target)
        return "Ep(06). Not connected to processor.";
    return g_service_target->MemRead1Word(address, value, true, nullptr);
}
const char *service_write(std::uint32_t address, std::uint32_t value)
{
    if (!g_service_target)
        return "Ep(06). Not connected to processor.";
    return g_service_target->MemWrite1Word(address, value);
}
const char *service_write_n(std::uint32_t address, unsigned short count, unsigned char size, unsigned char *data)
{
    if (!g_service_target)
        return "Ep(06). Not connected to processor.";
    return g_service_target->MemWriteN(address, count, size, data);
}
const char *service_complete()
{
    if (!g_service_target)
        return "Ep(06). Not connected to processor.";
    return g_service_target->MemCompleteReadWrite1(nullptr);
}

const MemAccessServices kServices = {service_read, service_write, service_write_n, service_complete};

std::string program_directory()
{
    char path[4096];
    // readlink writes no terminator, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string text(path, static_cast<std::size_t>(length));
    const std::size_t slash = text.rfind('/');
    // "/opt/tools/server" gives "/opt/tools". "/server" gives an empty string, which still works
    // because the caller adds "/" before the library name.
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

} // namespace

const MemAccessServices &Processor_memory::Services()
{
    return kServices;
}

Processor_memory::Processor_memory(Emu_if *emu, const Gdb_remote *config, std::unique_ptr<SemihostingSeam> semihoster)
    : Processor_breakpoints(emu, config, std::move(semihoster))
{
    load_cache_library(config);
}

Processor_memory::~Processor_memory()
{
    // Another processor may have run setup since, and its services must go on working, so only a
    // pointer to this object is cleared.
    if (g_service_target == this)
        g_service_target = nullptr;
    if (cache_library_)
        ::dlclose(cache_library_);
}

// Only a library named on the command line is loaded: the families whose
// chip names would pick a default library are not known here.
void Processor_memory::load_cache_library(const Gdb_remote *config)
{
    const char *name = config ? config->cache_library : nullptr;
    if (!name || !*name) {
        WrapperFprintf(stderr, "Wc(03). No cache support.\n");
        return;
    }
    // A name with a slash is used as given; a bare name is taken from the directory of the
    // executable. Either way dlopen gets a slash and skips its library search path.
    const std::string path = std::strchr(name, '/') ? std::string(name) : program_directory() + "/" + name;
    struct stat info {
    };
    if (::stat(path.c_str(), &info) != 0) {
        WrapperFprintf(stderr, "Ec(03). Cache library not found.\n");
        return;
    }
    // RTLD_NOW makes an unresolved symbol fail here instead of during a later cache call.
    cache_library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!cache_library_) {
        WrapperFprintf(stderr, "Ec(03). Cache library not found.\n");
        return;
    }
    // A symbol the library lacks leaves its pointer null, which the wrappers below test before
    // calling. Setup runs after the last lookup.
    cache_setup_ = reinterpret_cast<CacheSetupFn>(::dlsym(cache_library_, "PrcCacheSetup"));
    cache_disable_ = reinterpret_cast<CacheMaskFn>(::dlsym(cache_library_, "PrcCacheDisableCache"));
    cache_is_enabled_ = reinterpret_cast<CacheMaskFn>(::dlsym(cache_library_, "PrcCacheIsCacheEnabled"));
    cache_flush_ = reinterpret_cast<CacheMaskFn>(::dlsym(cache_library_, "PrcCacheFlushCache"));
    cache_discover_ = reinterpret_cast<CacheDiscoverFn>(::dlsym(cache_library_, "PrcCacheDiscoverFeatures"));
    (void)PrcMemorySetup();
}

const char *Processor_memory::PrcMemorySetup()
{
    if (!cache_setup_)
        return nullptr;
    // Set before the call, because the library may already use the services during its setup.
    g_service_target = this;
    return cache_setup_(this, &kServices);
}

const char *Processor_memory::PrcMemoryDiscoverFeatures()
{
    if (!cache_discover_)
        return nullptr;
    unsigned char work[2048] = {};
    return cache_discover_(work, sizeof work);
}

bool Processor_memory::PrcMemoryDisableCache(unsigned mask)
{
    return cache_disable_ ? cache_disable_(mask) : false;
}
bool Processor_memory::PrcMemoryIsCacheEnabled(unsigned mask)
{
    return cache_is_enabled_ ? cache_is_enabled_(mask) : false;
}
bool Processor_memory::PrcMemoryFlushCache(unsigned mask)
{
    return cache_flush_ ? cache_flush_(mask) : false;
}

const char *Processor_memory::PrcMemoryTargetInit()
{
    switch (interface->dap_stride) {
    case 1: {
        Memory_type::Pair pairs[16];
        int count = memory_map ? memory_map->MemTypeFind(Memory_type::kMaskRam, pairs, 16, true) : 0;
        // Only the size of the count matters here, so -3 still means three pairs to try.
        if (count < 0)
            count = -count;
        bool measured = false;
        for (int i = 0; i < count && !measured; ++i)
            measured = MemSetDAPStride(pairs[i].first) == nullptr;
        const char *text = nullptr;
        // Reached when no RAM area was listed or none could be measured; address 0 is the last
        // resort.
        if (!measured && MemSetDAPStride(0) != nullptr) {
            text = "Nc: failed to find a target memory area to use to test the Debug Access Port";
            WrapperFprintf(stderr, "%s\n", text);
        }
        WrapperFprintf(stderr, "Nc: DAP stride is %d bytes (%d words)\n", increment_boundary, increment_boundary / 4);
        return text;
    }
    case 2: {
        // Masking keeps ID bits outside DpIdMask from spoiling the comparisons with the known IDs.
        const std::uint32_t id = interface->dp_identification & interface->DpIdMask();
        const bool swd = interface->wire_type == kWireSwd;
        const bool small = (swd && (id == Emu_if::DPID_SWDCM0 || id == Emu_if::DPID_SWDCM0X)) ||
                           (!swd && id == Emu_if::DPID_JTAGCM0);
        increment_boundary = small ? 1024 : 4096;
        return nullptr;
    }
    case 3:
        increment_boundary = 4096;
        return nullptr;
    case 4:
        increment_boundary = 1024;
        return nullptr;
    default:
        return nullptr;
    }
}
