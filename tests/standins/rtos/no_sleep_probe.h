// Counts real sleeps and timed waits of the process while armed, by standing
// in front of the C library's entry points.
#pragma once

namespace NoSleepProbe {

void arm();
// Calls counted since arm(); disarms.
long disarm();

} // namespace NoSleepProbe
