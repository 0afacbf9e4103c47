// The accessors through which the kit's bidirectional steps read and write
// the slots of the shaper's text buffer, with a small stack of levels.
#pragma once

#include "standins/fontkit/msshaper.h"

namespace Oru::Private {

// The accessors' context is where the text buffer's pointer is kept (the
// buffer is created after the shaper).
MsBidiAccessors shaperBidiAccessors(MsShaperText *const *text);

} // namespace Oru::Private
