#include "runtime/core/propertyanimation.h"

namespace Oru::Private {

// The instances the generated code and the default style use.
template class PropertyAnimation<int>;
template class PropertyAnimation<double>;
template class NumberAnimation<int>;
template class NumberAnimation<double>;

} // namespace Oru::Private
