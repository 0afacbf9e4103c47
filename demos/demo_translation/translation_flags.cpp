/*
 * Maps each Flag to an image path and, through a table of raster buffers looked up once, to a
 * shared image.
 */
#include "demos/demo_translation/translation_flags.h"

#include <cstring>

#include "runtime/images/imagelookup.h"

namespace translation {

namespace {

// Indexed by Flag, so the order must follow the enum's values.
const char *const FlagPaths[FlagCount] = {
    "images/usa-flag-small.png",    "images/thai-flag-small.png",   "images/japan-flag-small.png",
    "images/latvia-flag-small.png", "images/norway-flag-small.png", "images/saudi-arabia-flag-small.png",
};

struct DirectTable {
    DirectTable()
    {
        for (int i = 0; i < FlagCount; ++i)
            buffers[i] = Oru::Private::oxrImageLookup
                             ? Oru::Private::lookupImagePath(*Oru::Private::oxrImageLookup, FlagPaths[i],
                                                             unsigned(std::strlen(FlagPaths[i])))
                             : nullptr;
    }
    const Oru::Private::RasterBuffer *buffers[FlagCount];
};

} // namespace

const char *flagPath(Flag flag)
{
    return flag >= 0 && flag < FlagCount ? FlagPaths[flag] : "";
}

Oru::SharedImage flagImage(Flag flag)
{
    // Built on the first call and kept, so oxrImageLookup must be set by then; otherwise the null
    // entries stay and each flag gives a default image.
    static const DirectTable table;
    if (flag < 0 || flag >= FlagCount || !table.buffers[flag])
        return Oru::SharedImage();
    return Oru::Private::ImagePrivate::fromRasterBuffer(table.buffers[flag]);
}

} // namespace translation
