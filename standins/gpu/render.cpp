// Running recorded commands: rectangle clears here, path fills in
// path_fill.cpp, blits in blit.cpp.
#include "standins/gpu/geometry.h"
#include "standins/gpu/pixels.h"

namespace VexaSim::Detail {

std::string runClear(const Command &c)
{
    const Surface target = surfaceOf(c.target, c.premultiplied);
    // Starts from the target's bounds rather than clipOf, which would apply the scissor. A
    // rectangle outside the target leaves an inverted clip, and the loops then do nothing.
    Clip clip{0, 0, c.target.width, c.target.height};
    clip.intersect(c.rect.x, c.rect.y, c.rect.x + c.rect.width, c.rect.y + c.rect.height);
    const std::uint32_t color = premultipliedColor(c.color);
    for (int y = clip.y0; y < clip.y1; ++y)
        for (int x = clip.x0; x < clip.x1; ++x)
            storePixel(target, x, y, color);
    return {};
}

// Hands the command to the runner for its kind and passes the runner's result on: empty for
// success, otherwise the problem.
std::string runCommand(const Command &command, FT_LibraryRec_ *freetype)
{
    switch (command.kind) {
    case Command::Clear:
        return runClear(command);
    case Command::DrawPath:
        return runDrawPath(command, freetype);
    case Command::Blit:
        return runBlit(command);
    }
    return {};
}

} // namespace VexaSim::Detail
