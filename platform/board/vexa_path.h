// A path prepared for the GPU: its fill converted once into a float command
// list and uploaded, its stroke rebuilt by each change of stroke properties.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/platforminterface/allocator.h"
#include "runtime/raster/drawingengine.h"
#include "runtime/platforminterface/pathdata.h"
#include "runtime/platforminterface/pathdatastroker.h"
#include "standins/gpu/vexa.h"

namespace Oru::Platform::Private::Vexa {

class VexaPath final : public PlatformInterface::DrawingEngine::Path
{
public:
    using CommandList = std::vector<std::uint32_t, PlatformInterface::Allocator<std::uint32_t>>;

    // Fatal when the RTOS heap has no room.
    static VexaPath *create(const PlatformInterface::PathData *path, PlatformInterface::PathFillRule fillRule);

    void free() override;

    // Converts the path data into the fill list and uploads it, once.
    void buildFill();
    // Strokes the path data into the stroke list and uploads it.
    void setStrokeProperties(const PlatformInterface::StrokeProperties &properties);

    std::uint8_t fillRule;
    const PlatformInterface::PathData *pathData;
    std::uint8_t fillBuilt = 0;
    CommandList fillCommands;
    CommandList strokeCommands;
    vexa_path_t fillPath{};
    vexa_path_t strokePath{};

private:
    VexaPath(const PlatformInterface::PathData *path, PlatformInterface::PathFillRule rule);
    ~VexaPath() = default;
    friend class VexaPathDataStroker;
};

// Appends the stroke outline to a path's stroke list.
class VexaPathDataStroker final : public PlatformInterface::PathDataStroker
{
public:
    VexaPathDataStroker(VexaPath *owner, const PlatformInterface::StrokeProperties &properties);

    void beginStroke() override;
    void endStroke() override;
    void lineTo(float x, float y) override;
    void moveTo(float x, float y) override;
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override;
    void arcTo(float x, float y, float radiusX, float radiusY, float rotation, bool largeArc, bool sweep) override;

private:
    VexaPath *m_path;
    PlatformInterface::PointF m_current;
};

// Appends one opcode and its coordinates (as float bit patterns).
void appendCommand(VexaPath::CommandList &list, std::uint32_t opcode, std::initializer_list<float> coordinates);
// The path descriptor over a float command list: unbounded box, medium quality.
void describeFloatPath(vexa_path_t &path, VexaPath::CommandList &list);

} // namespace Oru::Platform::Private::Vexa
