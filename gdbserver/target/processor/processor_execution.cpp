#include "gdbserver/target/processor/processor_execution.h"

namespace {

constexpr std::uint32_t kSHalt = 1u << 17;

const char* debug_entry_queue(Mem_ap*, void* context, bool* pending) {
  auto* c = static_cast<Processor_execution::DebugEntryContext*>(context);
  return c->processor->QueueEntryRead(pending);
}

const char* debug_entry_complete(Mem_ap*, void* context, bool* handled) {
  auto* c = static_cast<Processor_execution::DebugEntryContext*>(context);
  if (*handled) return nullptr;
  c->done = true;
  *handled = true;
  return c->processor->EvaluateEntry();
}

}  // namespace

Processor_execution::Processor_execution(Emu_if* emu, const Gdb_remote* config) : Processor_memory(emu, config) {
  entry_context_.processor = this;
  PrcRegisterDebugEntryMonitor();
}

Processor_execution::~Processor_execution() = default;

void Processor_execution::PrcRegisterDebugEntryMonitor() {
  (void)work_monitor_->RegisterPoll("debug entry monitor", 10, debug_entry_queue, debug_entry_complete,
                                    &entry_context_);
}

const char* Processor_execution::QueueEntryRead(bool* pending) {
  word_cache_.WCInvalidate();
  const char* text = PrcQueueStateRead(&entry_context_.dhcsr, entry_context_.halted_out);
  *pending = text == nullptr;
  return text;
}

const char* Processor_execution::EvaluateEntry() {
  return PrcEvaluateState(entry_context_.dhcsr, entry_context_.halted_out, entry_context_.text, false,
                          entry_context_.halt_if_locked);
}

const char* Processor_execution::PrcQueueStateRead(std::uint32_t* destination, bool* halted_out) {
  const char* text = MemRead1Word(DHCSR, destination, false, nullptr);
  if (text) {
    state_known = false;
    state_word = 1;
    PrcReportExecChange(kExecInError, execution_mode == 1);
    if (stop_code == 5 && halted_out) *halted_out = true;
  }
  return text;
}

const char* Processor_execution::PrcGetExecutionState(bool* halted_out, char* text, bool quick, bool halt_if_locked) {
  std::uint32_t dhcsr = 0;
  if (const char* error = PrcQueueStateRead(&dhcsr, halted_out)) return error;
  if (const char* error = MemCompleteReadWrite1(nullptr)) return error;
  return PrcEvaluateState(dhcsr, halted_out, text, quick, halt_if_locked);
}

const char* Processor_execution::PrcPollExecution(bool* halted_out, char* text, bool halt_if_locked) {
  entry_context_.halted_out = halted_out;
  entry_context_.text = text;
  entry_context_.halt_if_locked = halt_if_locked;
  entry_context_.done = false;
  bool handled = true;
  while (mem_ap_selected && handled && !entry_context_.done) {
    if (semihosting_countdown > 0) --semihosting_countdown;
    handled = false;
    if (const char* error = work_monitor_->Poll(this, &handled)) return error;
  }
  return nullptr;
}

// Folds DHCSR into the state; the stop reasons come with core control.
const char* Processor_execution::PrcEvaluateState(std::uint32_t dhcsr, bool* halted_out, char*, bool, bool) {
  state_known = true;
  halted = (dhcsr & kSHalt) != 0;
  state_word = halted ? 2 : 0;
  if (halted_out) *halted_out = halted;
  return nullptr;
}

const char* Processor_execution::PrcStartExecution(bool, bool, std::uint32_t, bool) {
  return "Ep(42). Core control is not available.";
}

const char* Processor_execution::PrcResetProcessor(bool, bool, std::uint32_t, int, char*) {
  return "Ep(42). Core control is not available.";
}

const char* Processor_execution::PrcPostResetHandling(bool, bool) { return nullptr; }
