// Starting a loaded image: the scripted start, the soft start from the
// image's vectors and the reset start, by the reset method of the image's
// memory.
#include "armdebug/debug_registers.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/chip/wire_reset_families.h"
#include "gdbserver/target/flash/flash_torvane.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr std::uint32_t kVtor = armdebug::Vtor::kAddress;
// The T bit of xPSR. A Cortex-M core executes only Thumb code, so starting with this bit clear
// ends in a fault.
constexpr std::uint32_t kThumb = 1u << 24;
// All ones stands for "no address", so an image can never be said to lie at 0xFFFFFFFF.
constexpr std::uint32_t kNoImage = 0xFFFFFFFFu;
constexpr const char *kNoImageAddress = "Ec(06). No image address available for soft reset.";

} // namespace

const char *Chip_supp::read_vtor(std::uint32_t *value, bool *has_vtor)
{
    *value = 0;
    *has_vtor = !IsArmV6M();
    // ARMv6-M is treated as having no vector table register: value stays 0 and null is returned,
    // so the caller sees a plain "no" and not an error.
    if (!*has_vtor)
        return nullptr;
    const char *error = MemRead1Word(kVtor, value, true, nullptr);
    if (error != nullptr) {
        // A failed read counts as a core without the register.
        *has_vtor = false;
        *value = 0;
    }
    return error;
}

// Halts the core, points the vector table at the image and starts it from
// the image's initial SP and PC.
const char *Chip_supp::soft_start(std::uint32_t image_address, const char *what, bool thumb_only)
{
    // The core registers can be read and written through the debug port only while the core is
    // halted, so this comes first.
    if (const char *error = PrcExecutionHalt(nullptr, nullptr, false))
        return error;
    const char *error = nullptr;
    std::uint32_t pc = 0, sp = 0, xpsr = 0;
    // Only xPSR is kept from this read; the PC and SP that get written come from the image's
    // vectors.
    error = PrcReadSpPcPsr(&pc, &sp, &xpsr);
    if (error == nullptr) {
        std::uint32_t vtor = 0;
        bool has_vtor = false;
        (void)read_vtor(&vtor, &has_vtor);
        if (has_vtor) {
            // Exceptions taken after the start must find the image's own handlers. The write is
            // skipped when the register already points there.
            if (vtor != image_address)
                error = MemWrite1Word(kVtor, image_address);
        } else {
            // Without the register the table cannot be moved, so this only warns. The start still
            // goes on with the image's SP and PC.
            ChipMessage(1, "warning - loaded code (at 0x%X) does not provide vectors at the vector table base (0x%X)",
                        image_address, vtor);
        }
    }
    // A Cortex-M vector table begins with the initial SP, followed by the address of the reset
    // handler.
    std::uint32_t vectors[2] = {};
    if (error == nullptr)
        error = MemReadN(image_address, 2, 4, reinterpret_cast<unsigned char *>(vectors));
    if (error != nullptr) {
        ChipMessage(1, "%s - failed to read SP and PC after halt - %s", what, error);
        return error;
    }
    ChipMessage(1, "%s with PC 0x%X SP 0x%X from load at 0x%X", what, vectors[1], vectors[0], image_address);
    // With thumb_only the flags and the exception number are dropped and bit 24 stays as read:
    // 0x61000003 becomes 0x01000000. Otherwise everything is kept and bit 24 is forced on:
    // 0x60000003 becomes 0x61000003.
    const std::uint32_t new_xpsr = thumb_only ? (xpsr & kThumb) : (xpsr | kThumb);
    return PrcWriteSpLrPcPsr(vectors[1], vectors[0], new_xpsr, true);
}

// The checks run in order of priority: attach mode leaves the target alone, a reset script
// replaces the reset methods altogether, then a soft method needs no reset, and what remains is a
// core or system reset. Null means success.
const char *Chip_supp::PrcStartLoadedImage(bool in_flash, bool halt_requested, std::uint32_t image_address, char *text)
{
    if (FlashAttachMode())
        return nullptr;
    if (reset_script != nullptr && reset_script[0] != '\0')
        return start_by_reset_script(in_flash, image_address);
    // A local copy, so the switch to a soft reset below holds for this start only and leaves the
    // configured method as it was.
    ResetMethod method = in_flash ? flash_reset : ram_reset;
    if (method.IsCoreLevelCatch() && IsArmV8M()) {
        ChipMessage(1, "VECTRESET requested but ARMv8 CPUs lack VCATCH. Using SOFTRESET instead");
        method.code = ResetMethod::kSoft;
    }
    if (method.IsSoft()) {
        if (image_address == kNoImage)
            return kNoImageAddress;
        return soft_start(image_address, "Starting execution using soft reset", true);
    }
    // A core-vc method halts even when the caller did not ask for it, because the soft start
    // further down needs a halted core. The last line of this method then sets it running again.
    const bool halt = halt_requested || method.IsCoreVc();
    const bool system = method.Class() > 1;
    ChipMessage(1, "Starting execution using %s reset%s%s", system ? "system" : "core", halt ? " and halt target" : "",
                stall_address != 0 ? " with a stall address" : "");
    if (const char *error = PrcResetProcessor(system, halt, stall_address, static_cast<int>(image_address), text))
        return error;
    // Some chips need the wire reset only after a system reset, others after either kind, hence
    // two lookups.
    const bool wire_reset = (system &&
                             gdbstub::needs_wire_reset(chip_name(), gdbstub::WireResetAfter::SystemResetStart)) ||
                            gdbstub::needs_wire_reset(chip_name(), gdbstub::WireResetAfter::AnyResetStart);
    if (wire_reset)
        if (const char *error = interface->EmuResetWire(true, false, false, nullptr, nullptr))
            return error;
    // Without a halt the core is already running, and without an image address there are no
    // vectors to load.
    if (!halt || image_address == kNoImage)
        return nullptr;
    std::uint32_t vtor = 0;
    bool has_vtor = false;
    const char *vtor_error = read_vtor(&vtor, &has_vtor);
    // A failed read gets one second try. For methods other than core-vc the outcome of that try is
    // the result of the whole start.
    if (vtor_error != nullptr)
        vtor_error = read_vtor(&vtor, &has_vtor);
    if (!method.IsCoreVc())
        return vtor_error;
    // Passing false keeps the xPSR flags the reset left and forces the Thumb bit on.
    if (const char *error = soft_start(image_address, "Restarting", false))
        return error;
    if (halt_requested)
        return nullptr;
    return PrcStartExecution(false, false, kNoImage, false);
}

// The reset script starts the image: it gets the stack, entry, xPSR and
// vector table the image should start with and may change them; what it
// changes is written to the core when the core kept what was written first.
const char *Chip_supp::start_by_reset_script(bool in_flash, std::uint32_t image_address)
{
    // Order matters here: the start values are written to the core before the script runs, then
    // read back afterwards to tell whether the script set the registers itself.
    std::uint32_t pc = 0, sp = 0, xpsr = 0, vtor = 0;
    const char *error = PrcReadSpPcPsr(&pc, &sp, &xpsr);
    bool has_vtor = false;
    (void)read_vtor(&vtor, &has_vtor);
    std::uint32_t start_sp = sp, start_pc = pc;
    // The default flash area's image: its first two words are its stack and entry.
    Flash_program *driver = nullptr;
    if (registry_.PMC_DefaultProgMem(&driver, nullptr, nullptr, nullptr)) {
        // Only this driver type records the first two words it programmed, and they count only if
        // programming took place since the start. Otherwise the current SP and PC are the
        // proposal.
        if (auto *d = dynamic_cast<Flash_torvane *>(driver); d != nullptr && d->programmed_since_start) {
            start_sp = d->first_words[0];
            start_pc = d->first_words[1];
        }
    }
    // For a flash image the fourth value is the current table base, so an indifferent script
    // causes no write below. For an image in RAM at 0x20000000 with the base at 0, the values
    // differ and the base is written even if the script changes nothing.
    unsigned values[4] = {start_sp, start_pc, xpsr, in_flash ? vtor : image_address};
    // The script changes values in place, so the three registers as first written are saved for
    // comparison.
    const std::uint32_t written[3] = {values[0], values[1], values[2]};
    if (error == nullptr)
        error = PrcWriteSpLrPcPsr(values[1], values[0], values[2], true);
    const int rc = interface->EmuResetScript(reset_script, progress_callback, this, &values[0], &values[1], &values[2],
                                             &values[3]);
    if (rc != 0)
        ChipMessage(1, "reset script - failed to execute - rc %d", rc);
    (void)PrcGetExecutionState(nullptr, nullptr, false, true);
    std::uint32_t now[3] = {};
    const char *read_error = PrcReadSpPcPsr(&now[1], &now[0], &now[2]);
    if (read_error == nullptr) {
        const bool script_changed = values[0] != written[0] || values[1] != written[1] || values[2] != written[2];
        // One register still holding its written value is enough. If all three differ, the core
        // has been set up anew meanwhile, and those settings are not overwritten.
        const bool core_kept = now[0] == written[0] || now[1] == written[1] || now[2] == written[2];
        if (script_changed && core_kept)
            error = PrcWriteSpLrPcPsr(values[1], values[0], values[2], true);
    }
    if (values[3] != vtor) {
        if (has_vtor) {
            error = MemWrite1Word(kVtor, values[3]);
        } else {
            ChipMessage(1, "warning - script wants vector table placed at 0x%X but vector table base must be 0x%X",
                        values[3], vtor);
        }
    }
    if (rc == 0) {
        // PrcStartExecution consumes this flag: on some chips the first start after a script needs
        // a wire reset too.
        reset_script_ran = true;
        if (gdbstub::needs_wire_reset(chip_name(), gdbstub::WireResetAfter::ScriptedStart))
            if (const char *wire_error = interface->EmuResetWire(true, false, false, nullptr, nullptr))
                error = wire_error;
    }
    bool is_halted = false;
    (void)PrcRunMonitorPolls(&is_halted, nullptr, true);
    if (is_halted) {
        std::uint32_t special = 0;
        // Register 20 packs CONTROL, FAULTMASK, BASEPRI and PRIMASK, with PRIMASK in the low byte.
        // A 1 left there would start the image with its interrupts masked, so only that bit is
        // cleared and the other three are written back unchanged.
        if (PrcReadRegs(0, 20, 20, &special, true) == nullptr && (special & 0xFF) == 1) {
            special &= ~1u;
            (void)PrcWriteRegs(0, 20, 20, &special, true);
        }
    }
    return error;
}
