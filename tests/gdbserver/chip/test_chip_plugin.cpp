// A chip plug-in for tests: takes over chip set-up, answers bus faults at
// odd addresses and SWV queries, declines the start of execution and has no
// other entry point.
#include <cstdint>

extern "C" {
const char *ChipNoPluginSupport();

__attribute__((visibility("default"))) void *chip = nullptr;

__attribute__((visibility("default"))) const char *ChipSetup(bool)
{
    return nullptr;
}

__attribute__((visibility("default"))) const char *MemBFaultErr(std::uint32_t address)
{
    return (address & 1) != 0 ? "Ec: plug-in bus fault" : ChipNoPluginSupport();
}

__attribute__((visibility("default"))) const char *PrcStartExecution(std::uintptr_t, std::uintptr_t)
{
    return ChipNoPluginSupport();
}

__attribute__((visibility("default"))) int ChipSwvSupport(std::uint32_t a, std::uint32_t, std::uint32_t, std::uint32_t,
                                                          std::uint32_t, std::uint32_t)
{
    return static_cast<int>(a) + 40;
}
}
