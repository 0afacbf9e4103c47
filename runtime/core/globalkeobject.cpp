/*
 * Gives the static language property its single, program-wide storage.
 */
#include "runtime/core/globalkeobject.h"

namespace Oru::Private::Builtins {

Oru::Property<String> GlobalKeObject::uiLanguage;

} // namespace Oru::Private::Builtins
