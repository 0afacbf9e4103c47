/*
 * Supplies the defaults for engines that deliver alpha maps and need no margins, synchronisation
 * or native data.
 */
#include "runtime/text/fontengine.h"

#include "runtime/platforminterface/log.h"

namespace Oru::Private {

FixedNumber glyph_metrics_t::negativeRightBearing() const
{
    if (!hasMetrics())
        return 0;
    // With xoff 640, x 10 and width 650 the ink ends at 660, so the result is 20.
    if (xoff - x - width < 0)
        return x + width - xoff;
    return 0;
}

bool FontEngine::usePathData() const
{
    return false;
}

FontMargins FontEngine::defaultMargins() const
{
    return {};
}

bool FontEngine::needsSyncAfterBlend() const
{
    return false;
}

void FontEngine::freeNativeData(void *) const {}

PlatformInterface::PathData FontEngine::pathData(std::int32_t, glyph_metrics_t *) const
{
    PlatformInterface::error(199, 45);
}

} // namespace Oru::Private
