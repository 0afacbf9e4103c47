// Registration of the CPU drawing engines as the devices' fallback engines.
#pragma once

namespace Oru::PlatformInterface {

// Makes the 16-bit and 32-bit CPU engines the fallback of devices built from
// now on. Runs during static initialisation too; a port calls it before it
// builds its first device when the runtime is linked without static
// constructors of its own.
void registerCpuDrawingEngines();

} // namespace Oru::PlatformInterface
