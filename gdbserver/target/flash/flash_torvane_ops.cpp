// Operations that run the driver on the target. The engine that exchanges
// commands with a running driver is not built yet: each operation reports
// that, after the same parameter check the engine will make.
#include "gdbserver/target/flash/flash_torvane.h"

namespace {

constexpr const char* kNoEngine = "Ef: flash driver engine not available - driver operations cannot run.";

}  // namespace

const char* Flash_torvane::FlashStart(FlashChip*, bool) {
  FlashDriverParams p;
  if (const char* error = FlashParameters(&p)) return error;
  return kNoEngine;
}

const char* Flash_torvane::FlashEraseAll(FlashChip* chip, bool) { return FlashStart(chip, false); }

const char* Flash_torvane::FlashErase(FlashChip* chip, uint32_t, uint32_t, bool) { return FlashStart(chip, false); }

const char* Flash_torvane::FlashProgram(FlashChip* chip, uint32_t, uint32_t, const void*, bool, int, bool) {
  return FlashStart(chip, false);
}

const char* Flash_torvane::FlashRead(FlashChip* chip, uint32_t, uint32_t, void*) { return FlashStart(chip, false); }

const char* Flash_torvane::FlashBlankCheck(FlashChip* chip, uint32_t, uint32_t) { return FlashStart(chip, false); }

const char* Flash_torvane::FlashVerify(FlashChip* chip, const void*, uint32_t, uint32_t, bool*, uint32_t*) {
  return FlashStart(chip, false);
}

const char* Flash_torvane::FlashEnd(FlashChip*) {
  ram_base = 0;
  ram_footprint = 0;
  return nullptr;
}
