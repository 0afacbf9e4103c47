#include "runtime/core/behaviorlight.h"

namespace Oru::Private {

bool allBehaviorDisabled = true;

// The default style animates int properties.
template class BehaviorLight<int>;

} // namespace Oru::Private
