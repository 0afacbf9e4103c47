/*
 * Passes the shared CPU engines to the device code; both parameters have the same type, so
 * swapping them would still compile.
 */
#include "runtime/platforminterface/cpudrawingengines.h"

#include "runtime/platforminterface/cpudrawingengine16bpp.h"
#include "runtime/platforminterface/cpudrawingengine32bpp.h"

namespace Oru::PlatformInterface {

void registerCpuDrawingEngines()
{
    setCpuFallbackEngines(&CpuDrawingEngine16bpp::instance(), &CpuDrawingEngine32bpp::instance());
}

} // namespace Oru::PlatformInterface
