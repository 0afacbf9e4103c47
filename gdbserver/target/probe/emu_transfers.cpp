// DP and AP register transfers of the probe interface. The queued transfer
// layer (pending reads, held results, repeat runs under the server lock) is
// not built yet: until it is, every transfer answers "not supported" and
// nothing is queued, so no caller mistakes it for a target's answer.
#include "gdbserver/target/probe/emu_if_quiver.h"

namespace {

constexpr const char* kNoTransfers = "Ee(42). Not Supported";

}  // namespace

const char* Emu_if_quiver::EmuWriteDPorAP(DP_AP, DPAP_REG, unsigned, unsigned) {
  if (connection_state != kStateConnectedReset) return "Ee(02). Not connected to emulator.";
  return kNoTransfers;
}

const char* Emu_if_quiver::EmuReadDPorAP(DP_AP, DPAP_REG, unsigned*, unsigned char* ack, bool, unsigned) {
  if (ack) *ack = 0;
  if (connection_state != kStateConnectedReset) return "Ee(02). Not connected to emulator.";
  return kNoTransfers;
}

bool Emu_if_quiver::EmuAnyToSend() { return queued_bytes_ != 0; }

const char* Emu_if_quiver::EmuSendNow(bool) { return queued_bytes_ == 0 ? nullptr : kNoTransfers; }

const char* Emu_if_quiver::EmuGetClearStickyWait(unsigned char* summary) {
  if (summary) *summary = sticky_summary;
  if (connection_state != kStateConnectedReset) return "Ee(02). Not connected to emulator.";
  return kNoTransfers;
}

const char* Emu_if_quiver::EmuWriteMultipleAPData(int, unsigned*) { return kNoTransfers; }

const char* Emu_if_quiver::EmuReadMultipleAPData(int, unsigned*, unsigned) { return kNoTransfers; }

const char* Emu_if_quiver::EmuSetClrVerify(bool, unsigned char, bool) { return kNoTransfers; }

const char* Emu_if_quiver::EmuGetClearStickyAPData(unsigned, bool) { return kNoTransfers; }

const char* Emu_if_quiver::EmuCheckForResults(bool) { return results_held_ ? kNoTransfers : nullptr; }

const char* Emu_if_quiver::EReadWriteDPWait(WorR, DPAP_REG, unsigned char* ack, unsigned*, bool) {
  if (ack) *ack = 0;
  return kNoTransfers;
}
