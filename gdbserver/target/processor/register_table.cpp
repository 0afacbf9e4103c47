/*
 * Describes the core registers in one constant table and maps a register number to the selector
 * that the debug port's DCRSR register expects. Readers walk the table from CoreRegisterTable
 * until number -1, then pass an entry's number to CoreRegisterSelector. The two must agree on the
 * numbering, which the register display also relies on when it indexes its arrays.
 */
#include "gdbserver/target/processor/reg_definition.h"

namespace {

// Fills one entry; group and node keep their null defaults. It is constexpr so that the table is a
// compile-time constant and can be used during static construction. To mark a register read-only,
// the size must be written out as well, as for MVFR0.
constexpr REG_DEFINITION R(int n, const char *name, const char *alias, const char *description, int size = 4,
                           std::uint8_t read_only = 0)
{
    REG_DEFINITION d;
    d.number = n;
    d.name = name;
    d.alias = alias;
    d.description = description;
    d.size = size;
    d.read_only = read_only;
    return d;
}

// For 0 to 87 the position equals the register number, so the entries named with a blank at 21 to
// 25 must stay to hold their places. The D entries follow from position 88 and reuse S numbers: D1
// has number 52, the same as S2, and differs from it by its size of 8. A search by number from the
// start therefore meets the S entry first.
constexpr REG_DEFINITION kTable[] = {
    R(0, "R0", nullptr, "General purpose register 0"),
    R(1, "R1", nullptr, "General purpose register 1"),
    R(2, "R2", nullptr, "General purpose register 2"),
    R(3, "R3", nullptr, "General purpose register 3"),
    R(4, "R4", nullptr, "General purpose register 4"),
    R(5, "R5", nullptr, "General purpose register 5"),
    R(6, "R6", nullptr, "General purpose register 6"),
    R(7, "R7", nullptr, "General purpose register 7"),
    R(8, "R8", nullptr, "General purpose register 8"),
    R(9, "R9", nullptr, "General purpose register 9"),
    R(10, "R10", nullptr, "General purpose register 10"),
    R(11, "R11", nullptr, "General purpose register 11"),
    R(12, "R12", nullptr, "General purpose register 12"),
    R(13, "SP", "R13", "Current stack pointer"),
    R(14, "LR", "R14", "Link register"),
    R(15, "PC", "R15", "Program counter"),
    R(16, "xPSR", "PSR", "Processor Status register"),
    R(17, "MSP", "MainSP", "Main stack pointer"),
    R(18, "PSP", "ProcessSP", "Process stack pointer"),
    R(19, "ISRNUM", "IRQ", "Current ISR number (0 if in thread)"),
    R(20, "CFBP", nullptr, "Combined CONTROL/FAULTMASK/BASEPRI/PRIMASK"),
    R(21, " ", nullptr, nullptr),
    R(22, " ", nullptr, nullptr),
    R(23, " ", nullptr, nullptr),
    R(24, " ", nullptr, nullptr),
    R(25, " ", nullptr, nullptr),
    R(26, "MSP_NS", nullptr, "Non-secure main stack pointer"),
    R(27, "PSP_NS", nullptr, "Non-secure process stack pointer"),
    R(28, "MSPLIM_NS", nullptr, "Non-secure main stack limit"),
    R(29, "PSPLIM_NS", nullptr, "Non-secure process stack limit"),
    R(30, "CFBP_NS", nullptr, "Non-secure combined CONTROL/FAULTMASK/BASEPRI/PRIMASK"),
    R(31, "MSP_S", nullptr, "Secure main stack pointer"),
    R(32, "PSP_S", nullptr, "Secure process stack pointer"),
    R(33, "MSPLIM_S", nullptr, "Secure main stack limit"),
    R(34, "PSPLIM_S", nullptr, "Secure process stack limit"),
    R(35, "CFBP_S", nullptr, "Secure combined CONTROL/FAULTMASK/BASEPRI/PRIMASK"),
    R(36, "PRIMASK", nullptr, "Priority mask", 1),
    R(37, "BASEPRI", nullptr, "Base priority", 1),
    R(38, "FAULTMASK", nullptr, "Fault mask", 1),
    R(39, "CONTROL", nullptr, "Control register", 1),
    R(40, "CYCLE", "CycleCount", "Cycle counter from DWT"),
    R(41, "CYCLEDELTA", "CycleDelta", "Cycles since the last start"),
    R(42, "PRIMASK_NS", nullptr, "Non-secure priority mask", 1),
    R(43, "BASEPRI_NS", nullptr, "Non-secure base priority", 1),
    R(44, "FAULTMASK_NS", nullptr, "Non-secure fault mask", 1),
    R(45, "CONTROL_NS", nullptr, "Non-secure control register", 1),
    R(46, "PRIMASK_NS", nullptr, "Secure priority mask", 1),
    R(47, "BASEPRI_NS", nullptr, "Secure base priority", 1),
    R(48, "FAULTMASK_NS", nullptr, "Secure fault mask", 1),
    R(49, "CONTROL_NS", nullptr, "Secure control register", 1),
#define S(n) R(50 + (n), "S" #n, nullptr, "Single precision register " #n)
    S(0),
    S(1),
    S(2),
    S(3),
    S(4),
    S(5),
    S(6),
    S(7),
    S(8),
    S(9),
    S(10),
    S(11),
    S(12),
    S(13),
    S(14),
    S(15),
    S(16),
    S(17),
    S(18),
    S(19),
    S(20),
    S(21),
    S(22),
    S(23),
    S(24),
    S(25),
    S(26),
    S(27),
    S(28),
    S(29),
    S(30),
    S(31),
#undef S
    R(82, "FPSCR", nullptr, "Floating point status and control"),
    R(83, "FPCCR", nullptr, "Floating point context control"),
    R(84, "FPCAR", nullptr, "Floating point context address"),
    R(85, "FPDSCR", nullptr, "Floating point default status control"),
    R(86, "MVFR0", nullptr, "Media and floating point feature 0", 4, 1),
    R(87, "MVFR1", nullptr, "Media and floating point feature 1", 4, 1),
#define D(n) R(50 + 2 * (n), "D" #n, nullptr, "Double precision register " #n, 8)
    D(0),
    D(1),
    D(2),
    D(3),
    D(4),
    D(5),
    D(6),
    D(7),
    D(8),
    D(9),
    D(10),
    D(11),
    D(12),
    D(13),
    D(14),
    D(15),
#undef D
    R(-1, nullptr, nullptr, nullptr),
};

} // namespace

namespace gdbstub {

// The table has static storage, so the pointer stays valid for the whole run and must not be
// freed.
const REG_DEFINITION *CoreRegisterTable()
{
    return kTable;
}

// Numbers up to 20 pass through unchanged; the other ranges need translating. A D register's
// number gives the selector of its low S half, so the high half must be asked for with the next
// number.
int CoreRegisterSelector(int number)
{
    if (number >= 0 && number <= 20)
        return number;
    // Ordered by register number from 26 to 35, not by selector: number 30, CFBP_NS, gives 0x23
    // and number 35, CFBP_S, gives 0x22. Keep this order in step with the table.
    static const int kV8[] = {0x18, 0x19, 0x1E, 0x1F, 0x23, 0x1A, 0x1B, 0x1C, 0x1D, 0x22};
    if (number >= 26 && number <= 35)
        return kV8[number - 26];
    // S0 to S31 follow each other from 0x40, so S5, number 55, gives 0x45.
    if (number >= 50 && number <= 81)
        return 0x40 + (number - 50);
    if (number == 82)
        return 0x21;
    // Among others this covers 36 to 49, the single masks and control registers, and 83 to 87, the
    // FP registers after FPSCR.
    return -1;
}

} // namespace gdbstub
