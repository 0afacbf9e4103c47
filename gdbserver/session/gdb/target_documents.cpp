/*
 * Builds the XML register description for GDB by appending to one string. target_description_xml
 * picks a layout from the core family and part number, and the helpers add whole features or
 * single register lines in document order. That order matters, because a register without an
 * explicit number gets the one after its predecessor. GDB uses these numbers in its register
 * packets, so changing one here means changing the code that serves those registers too.
 */
#include "gdbserver/session/gdb/target_documents.h"

#include <cstdio>
#include <strings.h>

namespace {

// Zero can serve as the marker because r0 comes first and gets number 0 by default, so no entry
// has to write it out.
constexpr unsigned NO_REGNUM = 0;

struct Reg {
    const char *name;
    unsigned bitsize;
    const char *type;  // null: no type attribute
    unsigned regnum;   // NO_REGNUM: numbered after the one before
    const char *group; // null: no group attribute
};

// snprintf returns the length it wanted to write, so n must stay below 160 or the next offset and
// remaining size go wrong. The longest line produced here, the one for cycles, has 77 characters.
// Names go in without XML escaping.
void addReg(std::string &out, const Reg &r)
{
    char line[160];
    int n = std::snprintf(line, sizeof line, "  <reg name=\"%s\" bitsize=\"%u\"", r.name, r.bitsize);
    if (r.type)
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " type=\"%s\"", r.type);
    if (r.regnum != NO_REGNUM)
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " regnum=\"%u\"", r.regnum);
    if (r.group)
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " group=\"%s\"", r.group);
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "/>\n");
    out += line;
}

// Must come before any other register: r0 to r12 then count from 0 to 12, and sp, lr and pc follow
// as 13, 14 and 15.
void addCoreRegs(std::string &out)
{
    char name[8];
    for (unsigned i = 0; i <= 12; ++i) {
        std::snprintf(name, sizeof name, "r%u", i);
        // Reusing the name buffer on each pass works because addReg copies the text into out
        // before it returns.
        addReg(out, {name, 32, "uint32", NO_REGNUM, nullptr});
    }
    addReg(out, {"sp", 32, "data_ptr", NO_REGNUM, nullptr});
    addReg(out, {"lr", 32, "code_ptr", NO_REGNUM, nullptr});
    addReg(out, {"pc", 32, "code_ptr", NO_REGNUM, nullptr});
}

// Leaves the feature element open so that the caller can add its own registers and then close it.
void addProfileStart(std::string &out)
{
    out += " <feature name=\"org.gnu.gdb.arm.m-profile\">\n";
    addCoreRegs(out);
    addReg(out, {"xpsr", 32, "uint32", 25, nullptr});
    addReg(out, {"msp", 32, "uint32", 17, nullptr});
    addReg(out, {"psp", 32, "uint32", 18, nullptr});
}

// Without main, numbers 37 and 38 are simply left out; primask and control keep 36 and 39, so the
// numbering is the same in both variants.
void addMBasic(std::string &out, bool main)
{
    addProfileStart(out);
    addReg(out, {"control", 8, "uint8", 39, nullptr});
    if (main) {
        addReg(out, {"faultmask", 8, "uint8", 38, nullptr});
        addReg(out, {"basepri", 8, "uint8", 37, nullptr});
    }
    addReg(out, {"primask", 8, "uint8", 36, nullptr});
    addReg(out, {"cycles", 32, "uint32", 40, "system"});
    out += " </feature>\n";
}

void addMSecurity(std::string &out)
{
    addProfileStart(out);
    addReg(out, {"cycles", 32, "uint32", 40, "system"});
    // The special registers appear once per security state. Within a group the numbers can run
    // downwards, such as 45 to 42, so each is written out. They end at 49, just below the 50 where
    // addMFp starts.
    const Reg regs[] = {
        {"msp_ns", 32, "uint32", 26, nullptr},    {"psp_ns", 32, "uint32", 27, nullptr},
        {"msplim_ns", 32, "uint32", 28, nullptr}, {"psplim_ns", 32, "uint32", 29, nullptr},
        {"control_ns", 8, "uint8", 45, nullptr},  {"faultmask_ns", 8, "uint8", 44, nullptr},
        {"basepri_ns", 8, "uint8", 43, nullptr},  {"primask_ns", 8, "uint8", 42, nullptr},
        {"msp_s", 32, "uint32", 31, nullptr},     {"psp_s", 32, "uint32", 32, nullptr},
        {"msplim_s", 32, "uint32", 33, nullptr},  {"psplim_s", 32, "uint32", 34, nullptr},
        {"control_s", 8, "uint8", 49, nullptr},   {"faultmask_s", 8, "uint8", 48, nullptr},
        {"basepri_s", 8, "uint8", 47, nullptr},   {"primask_s", 8, "uint8", 46, nullptr},
    };
    for (const Reg &r : regs)
        addReg(out, r);
    out += " </feature>\n";
}

void addDoubles(std::string &out, unsigned firstRegnum)
{
    char name[8];
    for (unsigned i = 0; i < 16; ++i) {
        std::snprintf(name, sizeof name, "d%u", i);
        // Each double takes two numbers: starting at 50, d0 is 50, d1 is 52 and d15 is 80, which
        // makes 82 the next free one.
        addReg(out, {name, 64, "ieee_double", firstRegnum + 2 * i, nullptr});
    }
}

void addMFp(std::string &out)
{
    out += " <feature name=\"org.gnu.gdb.arm.vfp\">\n";
    addDoubles(out, 50);
    const char *names[] = {"fpscr", "fpccr", "fpcar", "fpdscr", "mvfr0", "mvfr1"};
    // Numbers follow the list order, from fpscr at 82 to mvfr1 at 87, so a name inserted in the
    // middle would renumber those behind it.
    unsigned regnum = 82;
    for (const char *n : names)
        addReg(out, {n, 32, "uint32", regnum++, "float"});
    out += " </feature>\n";
}

void addACore(std::string &out)
{
    out += "<feature name=\"org.gnu.gdb.arm.core\">\n";
    addCoreRegs(out);
    addReg(out, {"cpsr", 32, nullptr, 25, nullptr});
    out += " </feature>\n";
}

void addAVfp(std::string &out)
{
    out += " <feature name=\"org.gnu.gdb.arm.vfp\">\n";
    addDoubles(out, 45);
    addReg(out, {"fpsid", 32, "uint32", 77, "float"});
    // From here the numbers follow on from fpsid at 77: fpscr is 78, fpexc 79, fpinst 80 and
    // fpinst2 81.
    addReg(out, {"fpscr", 32, "uint32", NO_REGNUM, "float"});
    addReg(out, {"fpexc", 32, "uint32", NO_REGNUM, "float"});
    addReg(out, {"fpinst", 32, "code_ptr", NO_REGNUM, "float"});
    addReg(out, {"fpinst2", 32, "code_ptr", NO_REGNUM, "float"});
    out += " </feature>\n";
}

constexpr const char *TARGET_HEAD = "<?xml version=\"1.0\"?><!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n<target>\n";

} // namespace

namespace gdbstub {

// Family names match in any letter case; a null or unknown family gives an empty string. The fpu
// flag counts for Cortex-M only, and fpuName for ARM9 only.
std::string target_description_xml(const char *family, uint32_t part, bool fpu, const char *fpuName)
{
    std::string out;
    if (family && strcasecmp(family, "Cortex-M") == 0) {
        out = TARGET_HEAD;
        if (part == 0xC20 || part == 0xC60) {
            addMBasic(out, false);
        } else if (part == 0xD20 || part == 0xD21) {
            addMSecurity(out);
            if (fpu)
                addMFp(out);
        } else {
            // Any part not named above gets the full basic layout, but the fpu flag adds registers
            // just for the two parts tested below.
            addMBasic(out, true);
            if ((part == 0xC24 || part == 0xC27) && fpu)
                addMFp(out);
        }
        out += "</target>\n";
    } else if (family && strcasecmp(family, "ARM9") == 0) {
        out = TARGET_HEAD;
        out += " <architecture>armv5te</architecture>\n";
        addACore(out);
        if (fpuName && strcasecmp(fpuName, "VFP9") == 0)
            addAVfp(out);
        out += "</target>\n";
    }
    return out;
}

} // namespace gdbstub
