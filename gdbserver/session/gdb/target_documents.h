// The target description GDB reads at connect: the register set of the core.
#pragma once

#include <cstdint>
#include <string>

namespace gdbstub {

// Empty for a core family the stub cannot describe.
std::string target_description_xml(const char *family, uint32_t part, bool fpu, const char *fpuName);

} // namespace gdbstub
