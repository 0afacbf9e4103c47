#include "gdbserver/session/main/info_report.h"

#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/target/processor/memory_type.h"
#include "gdbserver/target/processor/processor.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Appends to a fixed buffer; every append is bounded by what is left.
class Report
{
public:
    Report(char *out, unsigned size) : out_(out), size_(size) { out_[0] = '\0'; }
    bool add(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        if (full_)
            return false;
        va_list args;
        va_start(args, fmt);
        const int n = std::vsnprintf(out_ + used_, size_ - used_, fmt, args);
        va_end(args);
        if (n < 0 || static_cast<unsigned>(n) >= size_ - used_) {
            out_[used_] = '\0'; // a cut line is dropped whole
            full_ = true;
            return false;
        }
        used_ += static_cast<unsigned>(n);
        return true;
    }
    unsigned used() const { return used_; }

private:
    char *out_;
    unsigned size_;
    unsigned used_ = 0;
    bool full_ = false;
};

const char *endianName(int endianness)
{
    return endianness == 1 ? "Big" : endianness == 2 ? "Little" : "Unknown";
}

} // namespace

// Kinds are 0-4, 8, 9, 16 and 17, not positions in the name list.
const char *memory_kind_name(unsigned kind)
{
    switch (kind) {
    case Memory_type::kRom:
        return "ROM";
    case Memory_type::kFlash:
        return "Flash";
    case Memory_type::kEeprom:
        return "EEPROM";
    case Memory_type::kExtFlash:
        return "ExtFlash";
    case Memory_type::kRam:
        return "RAM";
    case Memory_type::kExtRam:
        return "ExtRAM";
    case Memory_type::kPeripheral:
        return "Peripheral";
    case Memory_type::kExtPeripheral:
        return "ExtPeriphal";
    default:
        return "Unknown";
    }
}

unsigned info_report(void *context, bool mi, char *out, unsigned size, unsigned flags)
{
    if (!out || size == 0)
        return 0;
    auto *cpu = static_cast<Processor *>(context);
    Report report(out, size);
    if (!cpu || !cpu->connected_to_processor) {
        report.add("Et: Not connected, SoC defined as '%s' - no state\n", "");
        return report.used();
    }
    if ((flags & Gdb_sp_rem::INFO_CHIP) && !mi) {
        for (const Memory_type *m = cpu->memory_map; m; m = m->next) {
            if (!report.add("Mem %s of type %s from %04x for %d bytes. %s%s%s\n", m->name ? m->name : "",
                            memory_kind_name(m->kind), static_cast<unsigned>(m->start), static_cast<int>(m->size),
                            m->read_only ? "RO " : "", m->write_only ? "WO " : "", m->is_volatile ? "Volatile" : ""))
                break;
        }
    }
    if ((flags & Gdb_sp_rem::INFO_PROCESSOR) && !mi) {
        report.add("CPUID=0x%04X, %s-Endian. Name=%s, Chip=%s,\nCpuNum=%d, Rev=%d.%d, MaxInts=%d, SysTickCal=%04X\n",
                   static_cast<unsigned>(cpu->part_number), endianName(cpu->endianness),
                   Processor::CoreTypeText(cpu->part_number), "<Unknown>", static_cast<int>(cpu->core_number),
                   static_cast<int>(cpu->variant), static_cast<int>(cpu->revision),
                   static_cast<int>(cpu->interrupt_lines), static_cast<unsigned>(cpu->systick_calibration));
        char state[Processor::kStopTextSize + 64] = {};
        cpu->PrcExecutionStateText(state);
        report.add(cpu->state_known ? "State is: %s (stop cause: %s)\n" : "State may be: %s (stop cause: %s)\n", state,
                   cpu->stop_text[0] ? cpu->stop_text : "none");
    }
    return report.used();
}
