/*
 * Draws the pendulum point by point on the CPU: the item's centre goes through the transform to
 * device coordinates, and sines and cosines place the arc, then the bob's outline, around it. Each
 * point passes through Oscillator::pixelBlend, which does the clipping, so paint checks no bounds
 * itself.
 */
#include "demos/demo_oscillator/oscillatorpainteditem.h"

#include <cmath>

#include "demos/demo_oscillator/pixelblend.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/platforminterface/point.h"

using Oru::PlatformInterface::DrawingDevice;
using Oru::PlatformInterface::Point;
using Oru::PlatformInterface::PointF;
using Oru::PlatformInterface::Rect;
using Oru::PlatformInterface::Rgba32;
using Oru::PlatformInterface::Size;
using Oru::PlatformInterface::Transform;

namespace {
constexpr double RadiansPerDegree = 0.0174533;
} // namespace

Rect OscillatorPaintedItem::boundingRect(Size size) const
{
    // Edges are inclusive, hence the minus one: a width of 200 gives 0 to 199.
    return Rect(0, 0, static_cast<std::int16_t>(size.width - 1), static_cast<std::int16_t>(size.height - 1));
}

void OscillatorPaintedItem::paint(DrawingDevice *device, Rect clip, Transform transform, Size size, float) const
{
    static Rgba32 colour(0xFF000000u);
    // The integer halves of the size, mapped as a point.
    const int halfWidth = size.width / 2;
    const int halfHeight = size.height / 2;
    const PointF c = transform.map(PointF(static_cast<float>(halfWidth), static_cast<float>(halfHeight)));
    // Pending drawing by the engine must land before the CPU writes to the same memory.
    if (device->drawingEngine)
        device->drawingEngine->synchronizeForCpuAccess(device, clip);

    colour = Rgba32(0xFF000009u);
    const Point p = c.toPoint();
    // For a width of 200, r is 90. The bob's centre lies at r - 20 = 70, so its circle of radius
    // 20 just reaches the arc.
    const int r = size.width / 2 - 10;
    for (int d = 30; d <= 150; ++d) {
        const double a = d * RadiansPerDegree;
        Oscillator::pixelBlend(device, clip, static_cast<int>(p.x + r * std::cos(a)),
                               static_cast<int>(p.y + r * std::sin(a)), colour);
    }

    colour = Rgba32(0xFF0000FFu);
    const double swing = angle.value() * RadiansPerDegree;
    const int bobX = static_cast<int>(c.x + (r - 20) * std::cos(swing));
    const int bobY = static_cast<int>(c.y + (r - 20) * std::sin(swing));
    for (int d = 0; d < 360; ++d) {
        const double a = d * RadiansPerDegree;
        Oscillator::pixelBlend(device, clip, static_cast<int>(bobX + 20 * std::cos(a)),
                               static_cast<int>(bobY + 20 * std::sin(a)), colour);
    }
}
