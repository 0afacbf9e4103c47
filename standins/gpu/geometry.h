// Clipping and mapping through the GPU's 3x3 matrices.
#pragma once

#include <cstdint>

#include "standins/gpu/command.h"

namespace VexaSim::Detail {

struct Clip {
    int x0, y0, x1, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    void intersect(int ax0, int ay0, int ax1, int ay1);
};

// The target's bounds, narrowed by the scissor when it is enabled.
Clip clipOf(const Command &c);

bool isAffine(const vexa_matrix_t &m);
// Maps (x, y); false when the point falls behind the projection.
bool mapPoint(const vexa_matrix_t &m, double x, double y, double &outX, double &outY);
// Narrows the clip to the bounding box of the mapped rectangle, widened by
// margin pixels; false when the mapping cannot bound it.
bool clipToMapped(Clip &clip, const vexa_matrix_t &m, double x0, double y0, double x1, double y1, int margin);
// False for a singular matrix.
bool invert(const vexa_matrix_t &m, double inv[3][3]);

// The command runners.
std::string runClear(const Command &c);
std::string runDrawPath(const Command &c, FT_LibraryRec_ *freetype);
std::string runBlit(const Command &c);

} // namespace VexaSim::Detail
