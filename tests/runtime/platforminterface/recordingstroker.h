// A stroker output that records every operation as text, numbers rounded to
// three decimals: "B", "E", "M x y", "L x y", "C c1x c1y c2x c2y x y",
// "A x y rx ry rotation large sweep".
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/platforminterface/pathdatastroker.h"

namespace Oru::Testing {

class RecordingStroker final : public PlatformInterface::PathDataStroker
{
public:
    using PathDataStroker::PathDataStroker;

    void beginStroke() override { bracket("B"); }
    void endStroke() override { bracket("E"); }
    void lineTo(float x, float y) override { record("L", {x, y}); }
    void moveTo(float x, float y) override { record("M", {x, y}); }
    void cubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) override
    {
        record("C", {c1x, c1y, c2x, c2y, x, y});
    }
    void arcTo(float x, float y, float rx, float ry, float rotation, bool largeArc, bool sweep) override
    {
        record("A", {x, y, rx, ry, rotation, largeArc ? 1.f : 0.f, sweep ? 1.f : 0.f});
    }

    std::string joined() const
    {
        std::string all;
        for (const std::string &op : ops)
            all += (all.empty() ? "" : "; ") + op;
        return all;
    }
    int count(char kind) const
    {
        int n = 0;
        for (const std::string &op : ops)
            n += op[0] == kind;
        return n;
    }

    std::vector<std::string> ops;
    // The end point of each operation (0, 0 for the brackets), index for index with ops.
    std::vector<std::pair<float, float>> points;

private:
    void bracket(const char *kind)
    {
        ops.push_back(kind);
        points.emplace_back(0.f, 0.f);
    }
    void record(const char *kind, std::initializer_list<float> values)
    {
        std::string op = kind;
        for (float v : values) {
            char text[32];
            double rounded = std::round(static_cast<double>(v) * 1000) / 1000;
            if (rounded == 0)
                rounded = 0;
            std::snprintf(text, sizeof text, " %g", rounded);
            op += text;
        }
        ops.push_back(op);
        const float *v = values.begin();
        const std::size_t at = kind[0] == 'C' ? 4 : 0;
        points.emplace_back(v[at], v[at + 1]);
    }
};

} // namespace Oru::Testing
