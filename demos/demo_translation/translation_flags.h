// The six flags of the translation demo, compiled into the image.
#pragma once

#include "runtime/images/sharedimage.h"

namespace translation {

// The order of the direct lookup table.
enum Flag { UsaFlag, ThaiFlag, JapanFlag, LatviaFlag, NorwayFlag, SaudiArabiaFlag, FlagCount };

// The compiled path of each flag ("images/usa-flag-small.png", ...).
const char *flagPath(Flag flag);
// The flag's compiled raster buffer as an image; the table is filled on the
// first call from the program's image lookup. Null when the image has no
// such picture.
Oru::SharedImage flagImage(Flag flag);

} // namespace translation
