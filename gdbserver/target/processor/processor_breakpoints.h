// Breakpoints and watchpoints (the 64-entry table, FPB, DWT), event catch,
// and the objects polled while the core runs: the memory work monitor and
// the semihoster with its streams.
#pragma once

#include "gdbserver/target/processor/mem_work_monitor.h"
#include "gdbserver/target/processor/processor_registers.h"

#include <cstdint>

// One catchable event: name, description, and a word whose low five bits
// are the event's bit in the catch mask.
struct EVENT_CATCH_INFO {
  char name[9];
  const char* description;
  std::uint32_t word;
};

class Processor_breakpoints : public Processor_registers {
 public:
  Processor_breakpoints(Emu_if* emu, const Gdb_remote* config);
  ~Processor_breakpoints() override;

  // Slots 5 and 6.
  virtual int PrcEventCatchInfo(int index, const EVENT_CATCH_INFO** record);
  virtual const char* PrcEventCatch(bool set, std::uint8_t events);

  static void SetSemihostingHooks(ProcessorPartHooks semihoster, ProcessorPartHooks streams);

  MemWorkMonitor& work_monitor() { return *work_monitor_; }
  void* semihoster() const { return semihoster_; }
  void* streams() const { return streams_; }

 protected:
  MemWorkMonitor* work_monitor_ = nullptr;
  void* semihoster_ = nullptr;  // Semihoster, when the semihosting layer is built
  void* streams_ = nullptr;     // SHStreams
};
