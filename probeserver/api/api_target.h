#pragma once

#include "probeserver/api/api_environment.h"
#include "probeserver/api/core_mapping.h"
#include "armdebug/debug_registers.h"

#include <cstdint>

namespace quiver::api {

namespace reg = armdebug;

// One open probe with its driver, as the debug-port operations see it.
// `Record` carries the probe record fields the operations use (wire state,
// core records, AP limit, counts); `Driver` offers the probe driver operations.
template <class Record, class Driver>
struct ApiTarget {
    Record &record;
    Driver &driver;
    ApiEnvironment &env;
};

} // namespace quiver::api
