// Resolves an image source text to an image.
#pragma once

#include "runtime/core/stringvalue.h"
#include "runtime/images/sharedimage.h"

namespace Oru::Private {

// Compiled paths, with or without the "oxr:" scheme and leading slashes, go
// through the image lookup tables; "image://<provider>/<id>" goes to the named
// image provider. Anything not found gives a null image.
SharedImage findImageForString(const String &text);

} // namespace Oru::Private
