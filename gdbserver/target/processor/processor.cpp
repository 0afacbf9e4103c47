/*
 * Supplies the XML that describes how core registers and their bit fields are shown, as constant
 * fragments chosen by core architecture. A caller asks for index 0, 1, 2 and so on until it gets
 * null. The part number decides which fragments come back, so the core has to be identified before
 * the first request.
 */
#include "gdbserver/target/processor/processor.h"

namespace {

// Fragment for every core. It is a run of sibling elements with no common root, so whoever
// assembles the document must enclose them. The compiler joins the adjacent literals, so a text
// split across two of them needs its space kept at the break, as after "execution" in the first
// description. The IT/ICI state takes two fields because its bits, 26:25 and 15:10, are not
// contiguous in xPSR.
constexpr const char *kFormatAll =
    "<regFormat name=\"xPSR\" gdb_name=\"cpsr\" special=\"PSR\" description=\"Program status: flags, execution "
    "state and exception number.\">\n"
    "  <fieldFormat name=\"N_flag\" bits=\"[31]\" type=\"toggle\" values=\"N,n\" description=\"Negative.\"/>\n"
    "  <fieldFormat name=\"Z_flag\" bits=\"[30]\" type=\"toggle\" values=\"Z,z\" description=\"Zero.\"/>\n"
    "  <fieldFormat name=\"C_flag\" bits=\"[29]\" type=\"toggle\" values=\"C,c\" description=\"Carry.\"/>\n"
    "  <fieldFormat name=\"V_flag\" bits=\"[28]\" type=\"toggle\" values=\"V,v\" description=\"Overflow.\"/>\n"
    "  <fieldFormat name=\"Q_flag\" bits=\"[27]\" type=\"toggle\" values=\"Q,q\" description=\"Saturation.\"/>\n"
    "  <fieldFormat name=\"Thumb_bit\" bits=\"[24]\" type=\"toggle\" values=\"Thumb,invalid\" "
    "description=\"Thumb state; clear means the next instruction faults.\"/>\n"
    "  <fieldFormat name=\"IPSR\" bits=\"[8:0]\" type=\"mixed\" "
    "enum=\"Base,,NMI,HardFault,MemManage,BusFault,UsageFault,,,,SVCall,Debug,,PendSV,SysTick\" "
    "description=\"Exception being handled.\"/>\n"
    "  <fieldFormat name=\"ICI_IT_high\" bits=\"[26:25]\" type=\"value\" description=\"IT or ICI state, high "
    "part.\"/>\n"
    "  <fieldFormat name=\"ICI_IT_low\" bits=\"[15:10]\" type=\"value\" description=\"IT or ICI state, low "
    "part.\"/>\n"
    "</regFormat>\n"
    "<regFormat name=\"Flags\" special=\"PSR_TEXT\" description=\"The condition flags as text.\"/>\n"
    "<regFormat name=\"EPSR\" special=\"PSR_TEXT\" description=\"The execution state as text.\"/>\n"
    "<regFormat name=\"IPSR\" special=\"PSR_TEXT\" description=\"The exception number as text.\"/>\n"
    "<regFormat name=\"PSP\" special=\"PSR_TEXT\" description=\"Process stack pointer.\"/>\n"
    "<regFormat name=\"MSP\" special=\"PSR_TEXT\" description=\"Main stack pointer.\"/>\n"
    "<regFormat name=\"VECTPC\" special=\"FAULT\" description=\"PC stacked by the caught exception.\"/>\n";

// ARMv6-M has no BASEPRI, FAULTMASK or configurable fault status registers, so only CONTROL and
// PRIMASK appear. Both are also described in kFormatV7, and a core receives just one of the two
// fragments, so a change to the shared fields has to be made in both.
constexpr const char *kFormatV6 =
    "<regFormat name=\"CONTROL\" description=\"Privilege and stack selection.\">\n"
    "  <fieldFormat name=\"Privilege\" bits=\"[0]\" type=\"toggle\" values=\"Privileged,User\" "
    "description=\"Thread mode privilege.\"/>\n"
    "  <fieldFormat name=\"Stack\" bits=\"[1]\" type=\"toggle\" values=\"MSP,PSP\" description=\"Stack in "
    "thread mode.\"/>\n"
    "</regFormat>\n"
    "<regFormat name=\"PRIMASK\" description=\"Interrupt mask.\">\n"
    "  <fieldFormat name=\"PRIMASK\" bits=\"[0]\" type=\"toggle\" values=\"disabled,enabled\" "
    "description=\"Interrupts disabled when set.\"/>\n"
    "</regFormat>\n";

// Adds the priority and fault masks, the cycle counter and the fault registers. BFAR and MMAR hold
// a meaningful address only while their valid bits in CFSR are set. Elements closed without
// fieldFormat children carry no bit layout.
constexpr const char *kFormatV7 =
    "<regFormat name=\"CONTROL\" description=\"Privilege, stack and FP context selection.\">\n"
    "  <fieldFormat name=\"Privilege\" bits=\"[0]\" type=\"toggle\" values=\"Privileged,User\" "
    "description=\"Thread mode privilege.\"/>\n"
    "  <fieldFormat name=\"Stack\" bits=\"[1]\" type=\"toggle\" values=\"MSP,PSP\" description=\"Stack in "
    "thread mode.\"/>\n"
    "</regFormat>\n"
    "<regFormat name=\"BASEPRI\" description=\"Lowest priority still taken.\">\n"
    "  <fieldFormat name=\"BASEPRI\" bits=\"[7:0]\" type=\"value\" description=\"Base priority.\"/>\n"
    "</regFormat>\n"
    "<regFormat name=\"PRIMASK\" description=\"Interrupt mask.\">\n"
    "  <fieldFormat name=\"PRIMASK\" bits=\"[0]\" type=\"toggle\" values=\"disabled,enabled\" "
    "description=\"Interrupts disabled when set.\"/>\n"
    "</regFormat>\n"
    "<regFormat name=\"FAULTMASK\" description=\"Fault mask.\">\n"
    "  <fieldFormat name=\"FAULTMASK\" bits=\"[0]\" type=\"toggle\" values=\"disabled,enabled\" "
    "description=\"All but NMI masked when set.\"/>\n"
    "</regFormat>\n"
    "<regFormat name=\"CYCLE\" special=\"CYCLE\" description=\"Cycle counter of the DWT.\"/>\n"
    "<regFormat name=\"CYCLEDELTA\" special=\"CYCLEDELTA\" description=\"Cycles since the last start.\"/>\n"
    "<regFormat name=\"CFSR\" special=\"FAULT\" description=\"Configurable fault status.\"/>\n"
    "<regFormat name=\"BFAR\" special=\"FAULT\" description=\"Bus fault address.\"/>\n"
    "<regFormat name=\"MMAR\" special=\"FAULT\" description=\"Memory management fault address.\"/>\n"
    "<regFormat name=\"Faults\" special=\"FAULT_TEXT\" description=\"The set fault bits by name.\"/>\n";

// Sent in addition to the index 1 fragment, not in place of it. Two stacks, each with a pointer
// and a limit, in two security states make the eight entries.
constexpr const char *kFormatV8 =
    "<regFormat name=\"PSP_NS\" special=\"Non-secure\" description=\"Non-secure process stack pointer.\"/>\n"
    "<regFormat name=\"MSP_NS\" special=\"Non-secure\" description=\"Non-secure main stack pointer.\"/>\n"
    "<regFormat name=\"PSPLIMIT_NS\" special=\"Non-Secure\" description=\"Non-secure process stack limit.\"/>\n"
    "<regFormat name=\"MSPLIMIT_NS\" special=\"Non-Secure\" description=\"Non-secure main stack limit.\"/>\n"
    "<regFormat name=\"PSP_S\" special=\"Secure\" description=\"Secure process stack pointer.\"/>\n"
    "<regFormat name=\"MSP_S\" special=\"Secure\" description=\"Secure main stack pointer.\"/>\n"
    "<regFormat name=\"PSPLIMIT_S\" special=\"Secure\" description=\"Secure process stack limit.\"/>\n"
    "<regFormat name=\"MSPLIMIT_S\" special=\"Secure\" description=\"Secure main stack limit.\"/>\n";

} // namespace

// Returns pointers to static text, which the caller must not free or modify. The sequence must
// have no gap, since the first null ends it: an ARMv8-M part gets three fragments and other parts
// get two.
const char *Processor::PrcRegFormatXml(int index) const
{
    switch (index) {
    case 0:
        return kFormatAll;
    case 1:
        // Anything that is not ARMv6-M takes the V7 text, including ARMv8-M parts and a part
        // number still at 0.
        return IsArmV6M() ? kFormatV6 : kFormatV7;
    case 2:
        return IsArmV8M() ? kFormatV8 : nullptr;
    default:
        return nullptr;
    }
}
