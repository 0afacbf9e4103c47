// Registration of the CPU drawing engines as the devices' fallback engines.
#pragma once

namespace Oru::PlatformInterface {

// Makes the 16-bit and 32-bit CPU engines the fallback of devices built from
// now on. Runs during static initialisation of any program with a drawing
// engine; devices built by other static constructors may come first and
// should call it themselves.
void registerCpuDrawingEngines();

} // namespace Oru::PlatformInterface
