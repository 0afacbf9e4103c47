// The "[Core Registers]" display: rows of name=value in columns or one per
// line with tags (machine-readable), the flags, IT state, exception and
// interrupt-mask summaries, the fault status rows, and the FP registers.
#include "gdbserver/target/processor/display_columns.h"
#include "gdbserver/target/processor/processor_registers.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The core display's cells: name=value padded to 3, or a tagged line.
class Out : public DisplayColumns
{
public:
    Out(char *buffer, unsigned size, int columns) : DisplayColumns(buffer, size, columns, Fit::StartBeforeReserve) {}

    // One row: the tag line (machine-readable), the name padded to 3 and the text.
    void row(const char *name, char kind, bool error, const char *tag_name, const char *format, ...)
        __attribute__((format(printf, 6, 7)))
    {
        // Text longer than 95 characters is cut by vsnprintf. The format attribute counts the
        // hidden this as argument 1, which is why it names 6 and 7.
        char value[96];
        std::va_list args;
        va_start(args, format);
        std::vsnprintf(value, sizeof value, format, args);
        va_end(args);
        if (raw()) {
            // The tag carries tag_name when one is given, because the reader of the tags may know
            // a register by another name than the one shown: xPSR is tagged as cpsr.
            add("%s", tag(error, kind, tag_name ? tag_name : name).c_str());
            add("%-*s=%s\n", 3, name, value);
            return;
        }
        add("%-*s=%s", 3, name, value);
        end_cell();
    }
    void text_row(const char *text)
    {
        // Rows without a register behind them get the fixed empty tag, so each machine-readable
        // row still begins with a tag.
        if (raw()) {
            add("!{}%s\n", text);
            return;
        }
        add("%s", text);
        end_cell();
    }
};

const char *const kExceptionNames[] = {"Base",     "Inv",        "NMI", "HardFault", "MemManage",
                                       "BusFault", "UsageFault", "Inv", "Inv",       "Inv",
                                       "SVCall",   "Debug",      "Inv", "PendSV",    "SysTick"};

// Gives whichever condition of the pair selected by cond >> 1 the flags satisfy now, not the one
// encoded in cond. For example, cond 0 (EQ) with Z clear returns "NE", and with Z set both cond 0
// and cond 1 return "EQ".
const char *condition_text(unsigned cond, std::uint32_t xpsr)
{
    const bool n = xpsr >> 31 & 1, z = xpsr >> 30 & 1, c = xpsr >> 29 & 1, v = xpsr >> 28 & 1;
    switch (cond >> 1) {
    case 0:
        return (z ? (cond & 1) == 0 : (cond & 1) == 1) ? (cond & 1 ? "NE" : "EQ") : (cond & 1 ? "EQ" : "NE");
    case 1:
        return c ? "CS" : "CC";
    case 2:
        return n ? "MI" : "PL";
    case 3:
        return v ? "VS" : "VC";
    case 4:
        // The unsigned "higher" needs both C set and Z clear; either one failing makes it "LS".
        return (c && !z) ? "HI" : "LS";
    case 5:
        return n == v ? "GE" : "LT";
    case 6:
        return (!z && n == v) ? "GT" : "LE";
    default:
        return "AL";
    }
}

struct FaultBit {
    int bit;
    const char *name;
};
// Bit positions in the CFSR word, which joins the memory, bus and usage fault status fields. Bits
// 7 and 15 are left out on purpose: they are the valid flags of MMFAR and BFAR and are tested
// separately in PrcFormatFaultStatus. A set bit without an entry here prints no name.
constexpr FaultBit kFaultBits[] = {{0, "IAccViol"}, {1, "DAccViol"},    {3, "MUnStkErr"},     {4, "MStkErr"},
                                   {8, "IBusErr"},  {9, "PreciseErr"},  {10, "ImpreciseErr"}, {11, "UnStkErr"},
                                   {12, "StkErr"},  {16, "UndefInstr"}, {17, "InvState"},     {18, "InvPC"},
                                   {19, "NoCP"},    {24, "Unaligned"},  {25, "DivZero"}};

} // namespace

// Writes the fault cells for the exception number in ipsr. Target memory is read only for 3 to 6,
// HardFault to UsageFault; other values get placeholder text, so both branches produce the same
// four cells. The result is false when the text did not fit, and used may be null.
bool Processor_registers::PrcFormatFaultStatus(unsigned size, char *buffer, int columns, std::uint32_t ipsr,
                                               unsigned *used)
{
    Out out(buffer, size, columns);
    if (ipsr >= 3 && ipsr <= 6) {
        std::uint32_t cfsr = 0;
        const char *error = MemRead1Word(CFSR, &cfsr, true, nullptr);
        if (error) {
            // The padding makes the error text ten characters wide, the same as 0x plus eight
            // digits, so the columns stay aligned.
            out.row("CFSR", '-', true, nullptr, "<error>   ");
        } else {
            out.row("CFSR", '-', false, nullptr, "0x%08X", cfsr);
        }
        // All fifteen names with their commas take 132 characters, so neither this buffer nor the
        // line built from it cuts the list. Recheck both sizes when adding names to the table.
        char names[256] = "";
        for (const FaultBit &f : kFaultBits) {
            if (!(cfsr >> f.bit & 1))
                continue;
            // The comma goes before every name but the first, so the list has no trailing one.
            if (names[0])
                std::strncat(names, ",", sizeof names - std::strlen(names) - 1);
            std::strncat(names, f.name, sizeof names - std::strlen(names) - 1);
        }
        char line[300];
        std::snprintf(line, sizeof line, "Faults=%s", names[0] ? names : "none");
        out.text_row(line);
        // MMFAR and BFAR hold a meaningful address only while their valid flags, bits 7 and 15 of
        // CFSR, are set. With CFSR 0x00008200 the faults are "PreciseErr", BFAR is read and MMAR
        // is shown as ignored. A failed read of either address also ends in "ignore".
        std::uint32_t mmar = 0, bfar = 0;
        if (cfsr & 0x80 && !MemRead1Word(MMFAR, &mmar, true, nullptr))
            out.row("MMAR", '-', false, nullptr, "0x%08X", mmar);
        else
            out.text_row("MMAR=ignore");
        if (cfsr & 0x8000 && !MemRead1Word(BFAR, &bfar, true, nullptr))
            out.row("BFAR", '-', false, nullptr, "0x%08X", bfar);
        else
            out.text_row("BFAR=ignore");
    } else {
        out.text_row("CFSR");
        out.text_row("Faults=none");
        out.text_row("MMAR=ignore");
        out.text_row("BFAR=ignore");
    }
    out.end_line();
    if (used)
        *used = out.used();
    return out.ok();
}

namespace {

// One register row, or an error row when the registers could not be read.
void reg_row(Out &out, bool bad, const char *name, std::uint32_t value, const char *tag = nullptr)
{
    // When bad is set the value is ignored and must not be shown, since the array it came from was
    // not filled reliably.
    if (bad)
        out.row(name, '-', true, tag, "<error>   ");
    else
        out.row(name, '-', false, tag, "0x%08X", value);
}

// The execution state: the IT block with its condition, the interrupted
// multiple-load position, or neither.
void epsr_text(char *text, std::size_t size, std::uint32_t xpsr, bool raw)
{
    // The IT state is split in xPSR: its low two bits sit at 26:25 and its upper six at 15:10.
    // Joined, bits 7:4 are the condition and bits 3:0 the mask.
    const unsigned it = (xpsr >> 25 & 3) | (xpsr >> 10 & 0x3F) << 2;
    // Keeps the T bit (24) and the two IT fields, with the flags and the exception number removed.
    const unsigned epsr = xpsr & 0x0700FC00;
    if (it != 0) {
        const unsigned cond = it >> 4;
        const unsigned mask = it & 0xF;
        // Room for three letters and the terminator, as an IT block covers at most four
        // instructions and the first has no letter.
        char pattern[4] = "";
        int p = 0;
        // The remaining instructions after the first: T when the mask bit equals cond[0].
        const int length = mask & 1 ? 4 : mask & 2 ? 3 : mask & 4 ? 2 : 1;
        // The lowest set mask bit marks the end of the block, and the bits above it are compared
        // with cond[0]. For an IT state of 0x06 the mask is 0110, so length is 3: bit 3 equals
        // cond[0] and gives T, bit 2 differs and gives E, which prints as "ITTE".
        for (int k = 1; k < length; ++k)
            pattern[p++] = ((mask >> (4 - k)) & 1) == (cond & 1) ? 'T' : 'E';
        pattern[p] = '\0';
        std::snprintf(text, size, "EPSR=0x%X:IT%-3s %s      ", epsr, pattern,
                      cond >= 14 ? "AL" : condition_text(cond, xpsr));
    } else if (xpsr >> 12 & 0xF) {
        std::snprintf(text, size, "EPSR=0x%X:ICI=%-2d RegPos ", epsr, xpsr >> 12 & 0xF);
    } else {
        std::snprintf(text, size, "EPSR=0x%X:IT/ICI=%s", epsr, raw ? "none" : "none   ");
    }
}

// R0-PC, xPSR with its flags, execution and exception fields, the stack
// pointers and CONTROL.
void core_rows(Out &out, const std::uint32_t *r, bool bad)
{
    static const char *const kNames[] = {"R0", "R1", "R2",  "R3",  "R4",  "R5", "R6", "R7",
                                         "R8", "R9", "R10", "R11", "R12", "SP", "LR", "PC"};
    // The array is indexed by core register number, so R0 to PC are simply its first sixteen
    // words.
    for (int i = 0; i < 16; ++i)
        reg_row(out, bad, kNames[i], r[i]);
    const std::uint32_t xpsr = r[core_reg::kXpsr];
    reg_row(out, bad, "xPSR", xpsr, "cpsr");
    char text[96];
    // The top five bits are N, Z, C, V and Q, with a capital letter for a set flag. xPSR
    // 0x61000000 prints "Flags=0xC:nZCvq". A clear Thumb bit adds "T=0!", and four spaces
    // otherwise keep the width equal.
    std::snprintf(text, sizeof text, "Flags=0x%X:%c%c%c%c%c %s", xpsr >> 27, xpsr >> 31 & 1 ? 'N' : 'n',
                  xpsr >> 30 & 1 ? 'Z' : 'z', xpsr >> 29 & 1 ? 'C' : 'c', xpsr >> 28 & 1 ? 'V' : 'v',
                  xpsr >> 27 & 1 ? 'Q' : 'q', xpsr >> 24 & 1 ? "    " : "T=0!");
    out.text_row(text);
    epsr_text(text, sizeof text, xpsr, out.raw());
    out.text_row(text);
    // Nine bits hold the exception number. External interrupts start at 16, so 27 is shown as
    // irq011.
    const unsigned ipsr = xpsr & 0x1FF;
    char ipsr_text[40];
    if (ipsr < 15)
        std::snprintf(ipsr_text, sizeof ipsr_text, "IPSR=0x%X:%-3u(%s)", ipsr, ipsr, kExceptionNames[ipsr]);
    else if (ipsr >= 16)
        std::snprintf(ipsr_text, sizeof ipsr_text, "IPSR=0x%X:%-3u(irq%03d)", ipsr, ipsr, ipsr - 16);
    else
        std::snprintf(ipsr_text, sizeof ipsr_text, "IPSR=0x%X:%-3u(Inv)", ipsr, ipsr);
    // Pads short texts to 16 characters for the columns; longer ones are kept whole.
    std::snprintf(text, sizeof text, "%-16s", ipsr_text);
    out.text_row(text);
    reg_row(out, bad, "MSP", r[core_reg::kMsp]);
    reg_row(out, bad, "PSP", r[core_reg::kPsp]);
    // CONTROL is the top byte of the combined word; mask_rows takes the other three bytes.
    std::snprintf(text, sizeof text, "CONTROL=0x%X", r[core_reg::kCfbp] >> 24 & 0xFF);
    out.text_row(text);
    out.end_line();
}

// BASEPRI, PRIMASK and FAULTMASK of a CFBP word, the names with a suffix.
void mask_rows(Out &out, std::uint32_t cfbp, const char *suffix)
{
    // The combined word holds PRIMASK in bits 7:0, BASEPRI in 15:8 and FAULTMASK in 23:16. A value
    // of 0x02002001 gives BasePri 0x20, PriMask 0x01 and FaultMask 0x00, while the 0x02 on top is
    // CONTROL.
    char text[48];
    std::snprintf(text, sizeof text, "BasePri%s=0x%02X ", suffix, cfbp >> 8 & 0xFF);
    out.text_row(text);
    std::snprintf(text, sizeof text, "PriMask%s=0x%02X", suffix, cfbp & 0xFF);
    out.text_row(text);
    std::snprintf(text, sizeof text, "FaultMask%s=0x%02X", suffix, cfbp >> 16 & 0xFF);
    out.text_row(text);
    out.end_line();
}

// Armv8-M: the non-secure stack pointers, limits and masks, and with the
// security extension the secure ones.
void security_rows(Out &tail, const std::uint32_t *r, bool bad, bool secure_mode)
{
    tail.add("[+Non-secure Mode]\n");
    static const char *const kNs[] = {"MSP_NS", "PSP_NS", "MSPLIM_NS", "PSPLIM_NS", "CFBP_NS"};
    // The names follow register numbers 26 to 30, so their order must match the core register
    // table. The caller must have read the array up to the Armv8-M registers.
    for (int i = 0; i < 5; ++i)
        reg_row(tail, bad, kNs[i], r[26 + i]);
    const std::uint32_t ns = r[core_reg::kCfbpNs];
    char text[48];
    std::snprintf(text, sizeof text, "CONTROL_NS=0x%X", ns >> 24 & 0xFF);
    tail.text_row(text);
    tail.end_line();
    tail.add((ns & 0x00FFFFFF) ? "[-IntMask]\n" : "[+IntMask]\n");
    mask_rows(tail, ns, "_NS");
    if (!secure_mode)
        return;
    tail.add("[+Secure Mode]\n");
    static const char *const kS[] = {"MSP_S", "PSP_S", "MSPLIM_S", "PSPLIM_S", "CFBP_S"};
    // Register numbers 31 to 35, in the same order as the non-secure set.
    for (int i = 0; i < 5; ++i)
        tail.row(kS[i], '-', bad, nullptr, "0x%08X", r[31 + i]);
    mask_rows(tail, r[core_reg::kCfbpS], "_S");
}

// S0-S31, the FP control and feature registers, and D0-D15.
void fp_rows(Out &tail, const std::uint32_t *fp)
{
    tail.add("[+FP Registers]\n");
    for (int i = 0; i < 32; ++i) {
        // The array starts at S0, register number 50, so S registers use their own index and the
        // control registers follow at 32 (82 - 50).
        char name[8];
        std::snprintf(name, sizeof name, "S%d", i);
        tail.row(name, '-', false, nullptr, "0x%08X", fp[i]);
    }
    static const char *const kFp[] = {"FPSCR", "FPCCR", "FPCAR", "FPDSCR", "MVFR0", "MVFR1"};
    for (int i = 0; i < 6; ++i)
        tail.row(kFp[i], '-', false, nullptr, "0x%08X", fp[32 + i]);
    for (int i = 0; i < 16; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "D%d", i);
        // Each D register overlays two S registers, the odd one being the high word. With S2 = 0
        // and S3 = 0x3FF00000, D1 prints as 0x3FF0000000000000. The cast to 64 bits must come
        // before the shift, or the high word would be lost.
        const std::uint64_t d = std::uint64_t{fp[2 * i + 1]} << 32 | fp[2 * i];
        tail.row(name, '-', false, nullptr, "0x%016" PRIX64, d);
    }
    tail.end_line();
}

} // namespace

bool Processor_registers::PrcFormatCoreRegs(int kind, unsigned size, char *buffer, bool show_errors, int columns,
                                            const char *group, bool headers)
{
    // Without room for even a terminator nothing may be written.
    if (!buffer || size == 0)
        return false;
    // An empty string from the start lets later steps measure the text with strlen, and gives a
    // disabled group without headers a valid empty result.
    buffer[0] = '\0';
    if (kind == 2) {
        if (headers && size > 20)
            std::snprintf(buffer, size, "[Debug Registers]\n");
        return false;
    }
    if (kind == 1)
        return format_group_block(size, buffer, show_errors, columns, group, headers);
    if (kind != 0 && kind != 6 && kind != 7)
        return false;
    // Zero columns means one, and more than four is cut to four. Negative values pass through
    // unchanged to the column layout.
    if (columns == 0)
        columns = 1;
    if (columns > 4)
        columns = 4;
    Out out(buffer, size, columns);
    if (headers)
        out.add("[Core Registers]\n");
    // Indexed by register number, so it must hold number 49, the last one read on Armv8-M. Other
    // cores stop at 41, the cycle delta.
    std::uint32_t r[50] = {};
    const int last = IsArmV8M() ? 49 : 41;
    const char *error = PrcReadRegs(0, 0, last, r, false, nullptr, false);
    // Without show_errors a failed read gives up here; with it the display goes on and the
    // register rows show the error text.
    if (error && !show_errors)
        return false;
    const bool bad = error != nullptr;
    core_rows(out, r, bad);
    const std::uint32_t cfbp = r[core_reg::kCfbp];
    // Only the three mask bytes count. A CONTROL value in the top byte alone still gives
    // "[+IntMask]".
    out.add((cfbp & 0x00FFFFFF) != 0 ? "[-IntMask]\n" : "[+IntMask]\n");
    mask_rows(out, cfbp, "");
    out.add("[]\n");
    // Armv6-M has neither the DWT cycle counter nor CFSR, so these rows and the fault status below
    // are skipped.
    if (!IsArmV6M()) {
        reg_row(out, bad, "Cycle", r[core_reg::kCycle]);
        reg_row(out, bad, "CycleDelta", r[core_reg::kCycleDelta]);
    }
    if (stop_code == 1 && vector_catch_pc != kUnknownPc)
        out.row("VECTPC", '-', false, nullptr, "0x%08X", vector_catch_pc);
    else
        out.row("VECTPC", '-', true, nullptr, "<error>   ");
    out.end_line();
    bool fault_ok = out.ok();
    if (!IsArmV6M() && out.ok()) {
        unsigned used = 0;
        // The fault status is written by a separate formatter directly behind the text so far.
        // After a failed register read it is given exception number 0, which selects the
        // placeholder cells and avoids reading CFSR.
        const unsigned at = static_cast<unsigned>(std::strlen(buffer));
        fault_ok = PrcFormatFaultStatus(size - at, buffer + at, columns, bad ? 0 : r[core_reg::kXpsr] & 0x1FF, &used);
    }
    if (!out.ok() || !fault_ok)
        return false;
    // The end is measured again because out does not know about the fault text added behind its
    // own. From here on only tail may write, as out would overwrite that text.
    const unsigned at = static_cast<unsigned>(std::strlen(buffer));
    Out tail(buffer + at, size - at, columns);
    if (IsArmV8M())
        security_rows(tail, r, bad, secure_mode);
    if (fpu_present && !bad) {
        // Numbers 50 to 87 make 38 words: S0 to S31 and six control and feature registers. If this
        // read fails the FP block is left out and the display still succeeds.
        std::uint32_t fp[38] = {};
        if (!PrcReadRegs(0, core_reg::kS0, core_reg::kMvfr1, fp, false))
            fp_rows(tail, fp);
    }
    return tail.ok();
}

// A peripheral group's block: its header ('+' when enabled) and, when
// enabled, its registers.
bool Processor_registers::format_group_block(unsigned size, char *buffer, bool show_errors, int columns,
                                             const char *group, bool headers)
{
    Proc_peripheral_spec *block = group ? PFindByGroup(group) : nullptr;
    if (!block)
        return false;
    const bool enabled = block->PrcSpcIsEnabled(block->EnableCondition());
    unsigned used = 0;
    if (headers) {
        const int n = std::snprintf(buffer, size, "[%c%s]\n", enabled ? '+' : '-', block->GroupName());
        // snprintf returns the length it wanted, so a result equal to or above size means the
        // header was cut.
        if (n < 0 || static_cast<unsigned>(n) >= size)
            return false;
        used = static_cast<unsigned>(n);
    }
    // A disabled block succeeds with its header alone, and its registers are not read.
    if (!enabled)
        return true;
    return block->PrcSpcFormatRegisters(size - used, buffer + used, -1, columns < 0 ? 0 : 8, show_errors, columns,
                                        false, false);
}
