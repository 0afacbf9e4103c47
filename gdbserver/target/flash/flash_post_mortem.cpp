// When a driver misbehaves: the check of its downloaded code and the
// register post-mortem with the stacked frame and the fault registers.
#include "armdebug/debug_registers.h"
#include "gdbserver/target/flash/flash_torvane.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pairs a bit position with the label printed when that bit is set. The tables below run from high
// bit to low, and bit_names keeps that order in its output.
struct BitName {
    int bit;
    const char *name;
};

// Holds the single-bit flags alone. The two exception-number fields of this register span several
// bits, so icsr_names decodes them separately.
const BitName kIcsr[] = {{31, "PENDNMISET"}, {30, "PENDNMICLR"}, {28, "PENDSVSET"}, {27, "PENDSVCLR"},
                         {26, "PENDSTSET"},  {25, "PENDSTCLR"},  {24, "STTNS"},     {23, "ISRPREEMPT"},
                         {22, "ISRPENDING"}, {11, "RETTOBASE"}};
// Bit numbers here and in the next two tables count from the start of the sub-register, not of the
// 32-bit word that holds all three. DIVBYZERO is therefore 9, although it is bit 25 of the full
// word; exception_registers shifts the value down before the lookup.
const BitName kMmfsr[] = {{7, "MMARVALID"}, {5, "MLSPERR"},  {4, "MSTKERR"},
                          {3, "MUNSTKERR"}, {1, "DACCVIOL"}, {0, "IACCVIOL"}};
const BitName kBfsr[] = {{7, "BFARVALID"},   {5, "LSPERR"},    {4, "STKERR"}, {3, "UNSTKERR"},
                         {2, "IMPRECISERR"}, {1, "PRECISERR"}, {0, "IBUSERR"}};
const BitName kUfsr[] = {{9, "DIVBYZERO"}, {8, "UNALIGNED"}, {4, "STKOF"},     {3, "NOCP"},
                         {2, "INVPC"},     {1, "INVSTATE"},  {0, "UNDEFINSTR"}};
const BitName kHfsr[] = {{31, "DEBUGEVT"}, {30, "FORCED"}, {1, "VECTBL"}};
const BitName kDfsr[] = {{4, "EXTERNAL"}, {3, "VCATCH"}, {2, "DWTTRAP"}, {1, "BKPT"}, {0, "HALTED"}};
const BitName kShcsr[] = {
    {21, "HARDFAULTPENDED"}, {20, "SECUREFAULTPENDED"}, {19, "SECUREFAULTENA"}, {18, "USGFAULTENA"},
    {17, "BUSFAULTENA"},     {16, "MEMFAULTENA"},       {15, "SVCALLPENDED"},   {14, "BUSFAULTPENDED"},
    {13, "MEMFAULTPENDED"},  {12, "USGFAULTPENDED"},    {11, "SYSTICKACT"},     {10, "PENDSVACT"},
    {8, "MONITORACT"},       {7, "SVCALLACT"},          {5, "NMIACT"},          {4, "SECUREFAULTACT"},
    {3, "USGFAULTACT"},      {2, "HARDFAULTACT"},       {1, "BUSFAULTACT"},     {0, "MEMFAULTACT"}};
const BitName kDemcr[] = {{24, "TRCENA"},     {19, "MON_REQ"},  {18, "MON_STEP"},   {17, "MON_PEND"},  {16, "MON_EN"},
                          {10, "VC_HARDERR"}, {9, "VC_INTERR"}, {8, "VC_BUSERR"},   {7, "VC_STATERR"}, {6, "VC_CHKERR"},
                          {5, "VC_NOCPERR"},  {4, "VC_MMERR"},  {0, "VC_CORERESET"}};

// Appends to out instead of replacing it, so callers can build a line in pieces. Numbers below 16
// index the name table; higher ones are external interrupts counted from 16, so 37 becomes "37(ext
// IRQ #21)".
void exception_text(std::string &out, std::uint32_t number)
{
    static const char *const kNames[] = {"none",        "reset",    "NMI",      "hard fault", "mem fault", "bus fault",
                                         "usage fault", "reserved", "reserved", "reserved",   "reserved",  "SVC",
                                         "debug",       "reserved", "pend SVC", "systick"};
    char text[48];
    if (number < 16) {
        std::snprintf(text, sizeof text, "%d(%s)", static_cast<int>(number), kNames[number]);
    } else {
        std::snprintf(text, sizeof text, "%d(ext IRQ #%d)", static_cast<int>(number), static_cast<int>(number - 16));
    }
    out += text;
}

// A separator goes in front of a name whenever out already holds text, so the caller passes an
// empty string unless it wants the list continued. The array reference lets the compiler supply
// the table length. For kHfsr, 0x40000000 gives "FORCED".
template <std::size_t N>
void bit_names(std::string &out, std::uint32_t value, const BitName (&names)[N])
{
    for (const BitName &b : names) {
        if ((value >> b.bit & 1) == 0)
            continue;
        if (!out.empty())
            out += ", ";
        out += b.name;
    }
}

// Prints four words per line, first as hex and then as characters. The words come from host
// memory; address is just the target address shown for words[0], which lets one routine print both
// the file's copy and the read-back.
void dump_lines(Flash_torvane &d, int level, std::uint32_t address, const std::uint32_t *words, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; i += 4) {
        char line[128];
        // n is the write position in line. The longest line takes 10 characters for the address,
        // 36 for the words and 19 for the text column, well within 128.
        int n = std::snprintf(line, sizeof line, "%08X: ", address + 4 * i);
        char chars[17] = {};
        for (std::uint32_t j = 0; j < 4; ++j) {
            if (i + j < count) {
                n += std::snprintf(line + n, sizeof line - n, "%0*lx ", 8, static_cast<unsigned long>(words[i + j]));
                for (int k = 0; k < 4; ++k) {
                    // Takes the lowest byte first, as a little-endian target stores it: 0x64636261
                    // shows as "abcd". The unsigned type matters because isprint is undefined for
                    // negative values other than EOF.
                    const unsigned char c = static_cast<unsigned char>(words[i + j] >> (8 * k));
                    chars[4 * j + k] = std::isprint(c) ? static_cast<char>(c) : '.';
                }
            } else {
                // Nine blanks are as wide as one printed word with its space, so a short last line
                // keeps its text column under the others.
                n += std::snprintf(line + n, sizeof line - n, "%9s", "");
                std::memset(chars + 4 * j, ' ', 4);
            }
        }
        std::snprintf(line + n, sizeof line - n, "   %s", chars);
        d.Message(~0u, level, "Nc: %s\n", line);
    }
}

} // namespace

// Compares the driver code in target memory with the host's copy. Null means that there was
// nothing to compare, that both match, or that a generic driver differs; differs separates the
// last case from the others. A failed read returns its own error and leaves differs false.
const char *Flash_torvane::FlashCodeCheck(FlashChip *chip, const char *label, bool *differs)
{
    if (differs)
        *differs = false;
    if (code_copy == nullptr || !header_valid)
        return nullptr;
    // The comparison ends at info_address, so what lies from there on is not checked.
    std::uint32_t end = header.info_address;
    // Testing for an end below the load base first keeps the subtraction from wrapping. An end
    // outside the image is reported and replaced by the end of the whole image.
    if (end < header.load_base || end - header.load_base > header.image_size) {
        Message(256, 1, "Nc: corrupt driver - bad flash data base 0x%X\n", end);
        end = header.load_base + header.image_size;
    }
    std::uint32_t words = (end - header.load_base) / 4;
    // The host copy may be shorter than the range in the header, and the memcpy below must not
    // read past it.
    if (words > code_copy_size / 4)
        words = code_copy_size / 4;
    std::vector<std::uint32_t> target(words);
    if (words != 0) {
        if (const char *error = chip->FlashReadWords(header.load_base, words, target.data())) {
            Message(~0u, 1, "Nc: Driver code read back from 0x%X (%d bytes) failed - %s:\n", header.load_base,
                    static_cast<int>(words * 4), error);
            return error;
        }
    }
    // code_copy is a byte pointer with no promise of word alignment, so its bytes are copied into
    // a word vector before they are compared as words.
    std::vector<std::uint32_t> copy(words);
    if (words != 0)
        std::memcpy(copy.data(), code_copy, words * 4);
    if ((settings.trace & 0x1000) != 0) {
        Message(~0u, 1, "Nc: Driver code read back:\n");
        dump_lines(*this, 1, header.load_base, target.data(), words);
    }
    // Finds the first differing word. With zero words the loop does not run, first equals words,
    // and the result counts as a match of 0 bytes.
    std::uint32_t first = 0;
    while (first < words && copy[first] == target[first])
        ++first;
    if (first == words) {
        Message(256, 1, "Nc: First %d bytes of downloaded flash driver match binary (at 0x%X)\n",
                static_cast<int>(words * 4), header.load_base);
        return nullptr;
    }
    if (differs)
        *differs = true;
    FlashDriverParams p;
    // A null return from FlashParameters means success. The && keeps p.dynamic from being
    // consulted when the call failed, in which case the driver is treated as not generic.
    const bool generic = FlashParameters(&p) == nullptr && p.dynamic;
    Message(
        ~0u, 1,
        "Nc: There was a problem after %s, so we are going to compare the flash driver code with the memory where it "
        "was loaded. ",
        label);
    Message(~0u, 1, "Nc: Note that, after driver initialization, some difference is normal in 'generic' drivers.\n");
    if (generic)
        Message(~0u, 1, "Nc: (Driver code update is expected in generic drivers like this one)\n");
    // A difference is a level 0 "Ec:" error for an ordinary driver and a level 1 "Nc:" note for a
    // generic one. The address follows from the word index: load base 0x10000000 and first 3 give
    // 0x1000000C.
    Message(
        ~0u, generic ? 1 : 0,
        "%s Driver code (0x%X .. 0x%X dev 0x%x) not set as written - first corrupted at 0x%X (word %d/%d is 0x%X not "
        "0x%X)\n",
        generic ? "Nc:" : "Ec:", header.load_base, header.load_base + words * 4, header.load_base,
        header.load_base + first * 4, static_cast<int>(first), static_cast<int>(words), target[first], copy[first]);
    Message(~0u, 1, "Nc: Driver from AXF file:\n");
    // Both dumps start at the first difference and use the same target addresses, so their lines
    // can be compared one to one.
    dump_lines(*this, 1, header.load_base + first * 4, copy.data() + first, words - first);
    Message(~0u, 1, "Nc: Driver code in memory:\n");
    dump_lines(*this, 1, header.load_base + first * 4, target.data() + first, words - first);
    // differs stays true here even though no error is returned.
    if (generic) {
        Message(~0u, 1, "Nc: Flash driver binary change ignored in generic driver\n");
        return nullptr;
    }
    return "Ef(50): Flash driver failed to initialize";
}

namespace {

// The post-mortem's text, built line by line.
struct PostMortemText {
    std::string out;

    // Formats one piece of at most 199 characters; snprintf cuts anything longer, including a
    // trailing newline. The arguments go through C varargs, so strings must be passed as char
    // pointers.
    template <typename... Args>
    void add(const char *format, Args... args)
    {
        char line[200];
        std::snprintf(line, sizeof line, format, args...);
        out += line;
    }
};

// How an exception return value in LR names the mode it came from.
const char *exception_return_note(std::uint32_t lr)
{
    // The low four bits tell handler mode, thread mode on the main stack and thread mode on the
    // process stack apart. Ignoring bit 4 lets frames with floating-point state match as well:
    // 0xFFFFFFFD and 0xFFFFFFED both give 13.
    switch (lr & 0xF) {
    case 1:
        return " (exception from exception handler)";
    case 9:
        return " (exception from main thread)";
    case 13:
        return " (exception from process thread)";
    default:
        return " (exception from UNKNOWN MODE - corrupt LR?)";
    }
}

// Fixes the layout of r: 0 to 12 are the general registers, then SP, LR, PC, xPSR, MSP and PSP at
// 13 to 18, and CFBP at 20. Index 19 is not read, but the array needs at least 21 entries.
void core_registers(PostMortemText &t, const std::uint32_t *r, bool exception_return)
{
    t.out += "Wc: Driver Register State\n";
    for (int i = 0; i <= 12; ++i) {
        char label[8];
        std::snprintf(label, sizeof label, "R%d:", i);
        t.add("Wc:  %-8s%08X\n", label, r[i]);
    }
    t.add("Wc:  SP:     %08X\n", r[13]);
    // The note is left out for an ordinary return address, which would otherwise be labelled as a
    // corrupt LR.
    t.add("Wc:  LR:     %08X%s\n", r[14], exception_return ? exception_return_note(r[14]) : "");
    t.add("Wc:  PC:     %08X\n", r[15]);
    t.add("Wc:  xPSR:   %08X\n", r[16]);
    t.add("Wc:  MSP:    %08X\n", r[17]);
    t.add("Wc:  PSP:    %08X\n", r[18]);
    // Four special registers share this word, one byte each. 0x02000001 prints CONTROL=0x2 and
    // PRIMASK=0x1, with the other two zero.
    t.add("Wc:  CFBP:   %08X (CONTROL=0x%X, FAULTMASK=0x%X, BASEPRI=0x%X, PRIMASK=0x%X)\n", r[20], r[20] >> 24 & 0xFF,
          r[20] >> 16 & 0xFF, r[20] >> 8 & 0xFF, r[20] & 0xFF);
}

// The exception frame on the stack the exception used; the stacked PC
// (1 when it could not be read).
std::uint32_t stacked_frame(FlashChip *chip, PostMortemText &t, const std::uint32_t *r, bool exception_return)
{
    // The process stack is used when LR says that the exception came from thread mode on it. In
    // all other cases, including no exception at all, the frame is looked for at MSP.
    const bool process = exception_return && (r[14] & 0xF) == 13;
    const std::uint32_t frame = process ? r[18] : r[17];
    t.add("Wc:Stacked Exception information at %s%s\n", process ? "PSP" : "MSP",
          exception_return ? "" : " (not in exception now)");
    static const char *const kLabels[] = {"xPSR:", "VECTPC:", "LR:", "R12:", "R3:", "R2:", "R1:", "R0:"};
    // An odd value stands for "not read", because FlashPostMortem tests bit 0 before it looks at
    // the code there.
    std::uint32_t stacked_pc = 1;
    for (int i = 0; i < 8; ++i) {
        // The frame is printed from its top down: i = 0 is xPSR at frame + 28, i = 1 the PC at
        // frame + 24, and i = 7 is R0 at the frame itself. The order must match kLabels.
        const std::uint32_t at = frame + 4u * (7 - i);
        std::uint32_t word = 0;
        if (const char *error = chip->FlashReadWords(at, 1, &word)) {
            t.add("Wc:%08X:  %-8serror - %s\n", at, kLabels[i], error);
            // One unreadable word ends the listing. A PC already read is kept, since it is the
            // second word fetched.
            break;
        }
        if (i == 1)
            stacked_pc = word;
        t.add("Wc:%08X:  %-8s%08X\n", at, kLabels[i], word);
    }
    return stacked_pc;
}

// Joins the flag names with the two exception numbers, which are printed even when zero.
// 0x00000803 gives "RETTOBASE, VECTPEND=0(none), VECTACTIVE=3(hard fault)".
void icsr_names(std::string &names, std::uint32_t value)
{
    bit_names(names, value, kIcsr);
    if (names.size())
        names += ", ";
    names += "VECTPEND=";
    exception_text(names, value >> 12 & 0x3FF);
    names += ", VECTACTIVE=";
    exception_text(names, value & 0x1FF);
}

// Turns a name table into a plain function of one signature, so that the register list can store a
// pointer for tables of different lengths. The table must have static storage to serve as a
// template argument.
template <const auto &Names>
void names_of(std::string &names, std::uint32_t value)
{
    bit_names(names, value, Names);
}

// The fault and debug registers, each with the names of its set bits.
void exception_registers(FlashChip *chip, PostMortemText &t)
{
    namespace ad = armdebug;
    struct Reg {
        std::uint32_t address;
        const char *label;
        int width; // 1, 2 or 4 bytes
        // Null for registers whose value is printed without bit names.
        void (*names)(std::string &, std::uint32_t);
    };
    static const Reg kRegs[] = {{ad::Icsr::kAddress, "ICSR:", 4, icsr_names},
                                {ad::Vtor::kAddress, "VTOR:", 4, nullptr},
                                {ad::Cfsr::kMmfsrAddress, "MMFSR:", 1, names_of<kMmfsr>},
                                {ad::Cfsr::kBfsrAddress, "BFSR:", 1, names_of<kBfsr>},
                                {ad::Cfsr::kUfsrAddress, "UFSR:", 2, names_of<kUfsr>},
                                {ad::Hfsr::kAddress, "HFSR:", 4, names_of<kHfsr>},
                                {ad::Dfsr::kAddress, "DFSR:", 4, names_of<kDfsr>},
                                {ad::Afsr::kAddress, "AFSR:", 4, nullptr},
                                {ad::Shcsr::kAddress, "SHCSR:", 4, names_of<kShcsr>},
                                {ad::Mmfar::kAddress, "MMAR:", 4, nullptr},
                                {ad::Bfar::kAddress, "BFAR:", 4, nullptr},
                                {ad::Demcr::kAddress, "DEMCR:", 4, names_of<kDemcr>}};
    t.out += "Wc:Exception registers\n";
    for (const Reg &reg : kRegs) {
        std::uint32_t word = 0;
        // Target memory is read in whole words, so the low address bits are dropped for the read
        // and used for the shift afterwards. A register that cannot be read is left out, and the
        // rest are still printed.
        if (chip->FlashReadWords(reg.address & ~3u, 1, &word) != nullptr)
            continue;
        // A two-byte register at byte offset 2 is moved down by 16 bits and then masked to 0xFFFF.
        const std::uint32_t shifted = word >> (8 * (reg.address & 3));
        const std::uint32_t value = reg.width == 4 ? word : reg.width == 2 ? shifted & 0xFFFF : shifted & 0xFF;
        const char *format = reg.width == 1   ? "Wc:%08X:  %-8s%02X"
                             : reg.width == 2 ? "Wc:%08X:  %-8s%04X"
                                              : "Wc:%08X:  %-8s%08X";
        t.add(format, reg.address, reg.label, value);
        // Continues the line just begun, as its newline comes at the end of the loop. Bit 29
        // selects RAM or CODE and also lies within the offset mask, so 0x20000400 prints
        // TBLBASE=1(INRAM) TBLOFF=0x20000400.
        if (reg.address == ad::Vtor::kAddress)
            t.add(" TBLBASE=%d(IN%s) TBLOFF=0x%X", static_cast<int>(value >> 29 & 1), value >> 29 & 1 ? "RAM" : "CODE",
                  value & 0x3FFFFF80u);
        std::string names;
        if (reg.names != nullptr)
            reg.names(names, value);
        if (!names.empty())
            t.out += " (" + names + ")";
        t.out += "\n";
    }
}

void code_near(FlashChip *chip, PostMortemText &t, std::uint32_t stacked_pc)
{
    const std::uint32_t pc = stacked_pc & ~3u;
    t.add("Wc:VECTPC instructions near %08X\n", stacked_pc);
    // Shows three words as six halfwords, the unit of Thumb code. A stacked PC of 0x1006 rounds
    // down to 0x1004, and the lines run from 0x1000 to 0x100A, with the low halfword of each word
    // first.
    for (std::uint32_t at = pc - 4; at < pc + 8; at += 4) {
        std::uint32_t word = 0;
        if (const char *error = chip->FlashReadWords(at, 1, &word)) {
            t.add("Wc:%08X:  (can't read - %s)\n", at, error);
            t.add("Wc:%08X:  (can't read)\n", at + 2);
            break;
        }
        t.add("Wc:%08X:  %04X\n", at, word & 0xFFFF);
        t.add("Wc:%08X:  %04X\n", at + 2, word >> 16);
    }
}

} // namespace

// Gathers the whole report in one string and sends it in a single Message call. stacked asks for
// the frame and the fault registers even if LR does not show an active exception.
void Flash_torvane::FlashPostMortem(FlashChip *chip, const std::uint32_t *r, bool addresses, bool stacked, int level)
{
    PostMortemText t;
    if (addresses) {
        if (header_valid) {
            t.out += "Wc: Driver Addresses\n";
            t.add("Wc:  Start:  %08X\n", header.load_base);
            t.add("Wc:  Entry:  %08X\n", header.entry);
            t.add("Wc:  End:    %08X\n", header.load_base + header.image_size);
            t.add("Wc:  Stack:  %08X\n", header.stack_pointer);
            t.add("Wc:  Mailbox:%08X\n", mailbox_address());
        } else {
            t.out += "Wc: Driver Addresses: not available\n";
        }
    }
    // Accepts an LR whose top 24 bits are all ones and whose bit 0 is set. 0xFFFFFFF9 qualifies; a
    // normal Thumb return address such as 0x08001235 does not.
    const bool exception_return = (r[14] & 0xFFFFFF01u) == 0xFFFFFF01u;
    core_registers(t, r, exception_return);
    std::uint32_t stacked_pc = 1;
    if (stacked || exception_return) {
        stacked_pc = stacked_frame(chip, t, r, exception_return);
        exception_registers(chip, t);
    }
    // The starting value 1 fails the parity test, so no code is shown when the frame's PC was not
    // read.
    if (exception_return && (stacked_pc & 1) == 0)
        code_near(chip, t, stacked_pc);
    Message(~0u, level, "%s", t.out.c_str());
}
