/*
 * Passes the two shared CPU engines, built on first use, to the device code as its fallbacks.
 */
#include "runtime/raster/cpudrawingengines.h"

#include "runtime/raster/cpudrawingengine16bpp.h"
#include "runtime/raster/cpudrawingengine32bpp.h"

namespace Oru::PlatformInterface {

void registerCpuDrawingEngines()
{
    setCpuFallbackEngines(&CpuDrawingEngine16bpp::instance(), &CpuDrawingEngine32bpp::instance());
}

} // namespace Oru::PlatformInterface
