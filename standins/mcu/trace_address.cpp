// How the event trace names a memory address: by what holds it rather than
// by the host address, which changes from run to run.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "standins/mcu/sim.h"
#include "standins/rtos/sim.h"

namespace McuSim {

std::string traceAddress(const void *address)
{
    char text[64];
    std::uint64_t block = 0;
    std::size_t offset = 0;
    if (RtosSim::heapBlockOf(address, block, offset)) {
        std::snprintf(text, sizeof text, "heap#%llu+0x%zx", static_cast<unsigned long long>(block), offset);
        return text;
    }
    // The program's own data (the memory map's regions stand in as arrays).
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fbase) {
        const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        const char *slash = info.dli_fname ? std::strrchr(info.dli_fname, '/') : nullptr;
        std::snprintf(text, sizeof text, "%s+0x%llx", slash ? slash + 1 : "image",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address) - base));
        return text;
    }
    return "host-memory";
}

} // namespace McuSim
