// Connecting to the core and identifying it.
#include "gdbserver/target/processor/processor.h"

const char* Processor::PrcConnect(bool, bool, bool*, bool*, int, int) {
  return "Ep(42). Core control is not available.";
}
