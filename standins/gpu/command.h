// A recorded command: everything the call passed, copied, except the pixel
// and path memory, which is read when the command runs.
#pragma once

#include <string>

#include "standins/gpu/vexa.h"

struct FT_LibraryRec_;

namespace VexaSim::Detail {

struct Command {
    enum Kind { Clear, DrawPath, Blit } kind = Clear;
    vexa_buffer_t target{};
    vexa_buffer_t source{};
    vexa_path_t path{};
    vexa_rectangle_t rect{}; // clear
    std::uint32_t sourceRect[4]{};
    vexa_matrix_t matrix{};
    vexa_fill_t fill = VEXA_FILL_NON_ZERO;
    vexa_blend_t blend = VEXA_BLEND_SRC_OVER;
    vexa_color_t color = 0;
    vexa_filter_t filter = VEXA_FILTER_POINT;
    bool scissorEnabled = false;
    vexa_rectangle_t scissor{};
    bool premultiplied = false;
};

// Runs one command; an empty result is success, else why it failed.
std::string runCommand(const Command &command, FT_LibraryRec_ *freetype);

} // namespace VexaSim::Detail
