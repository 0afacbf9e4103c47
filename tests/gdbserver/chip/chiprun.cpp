// chiprun: chip support through the real chain until session control exists.
// Takes the stub's options, connects to quiverserv like the stub (with
// QUIVER_SIM_SOCKET naming a running targetsim), and runs the command after
// "--" (--region-clear and --region replace the part's flash areas):
//   lookup            the chip and the part file the lookup resolved
//   setup             connect, set up, list the regions, walk the ROM table
//   regions           set up and list the flash areas with their drivers
//   start ADDR [halt] set up and start the image at ADDR
//   start ADDR watch W  ... and read the word at W twice, 100 ms apart
//   peripherals [COLUMNS]  set up, load the peripheral descriptions, show each
//                     block (with COLUMNS: as the processor's display, 1-4 or -1)
//   info [all|emu|periph] [xml]   the information report (xml: the MI form)
//   erase A L, blank-check A L, read A L FILE   through the area's flash driver
//   program FILE ADDR, verify FILE ADDR
// Exits 1 with the error text on failure.
#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/gdb_remote.h"
#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/main/info_report.h"
#include "gdbserver/session/main/option_parser.h"
#include "gdbserver/session/main/run_methods.h"
#include "gdbserver/session/main/session_setup.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/chip/coresight.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/flash/flash_torvane.h"
#include "gdbserver/target/probe/emu_if_quiver.h"

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Parses the stub's command line, connects to the target through the probe interface, sets the
// chip up and runs one command chosen by name. main keeps a fixed order: options, probe, chip,
// connect, set-up, regions from the command line, command; lookup leaves before the connect. The
// print functions are callbacks handed to the chip code, and print_region also creates and
// registers the flash drivers that the later commands look up by address. Set-up and flash calls
// give an error text, with null for success; fail prints such a text to standard output and
// returns exit code 1.
int fail(const char *text)
{
    std::printf("%s\n", text ? text : "(failed)");
    return 1;
}

// Adds a line break unless the text already ends in one, so empty text gives an empty line.
// Testing n first keeps text[n - 1] from reading before the start.
void print_message(const char *text, int)
{
    const std::size_t n = std::strlen(text);
    std::printf("%s%s", text, n && text[n - 1] == '\n' ? "" : "\n");
}

// A file's bytes, padded with the erased value to whole words.
bool read_file(const char *path, std::string &data)
{
    std::FILE *in = std::fopen(path, "rb");
    if (in == nullptr)
        return false;
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        data.append(block, n);
    std::fclose(in);
    // Five bytes become eight, the last three 0xFF. The length used later is the padded one, so
    // program writes the padding and verify expects it in flash. An empty file stays empty.
    while (data.size() % 4 != 0)
        data.push_back(static_cast<char>(0xFF));
    return true;
}

// Makes a driver object for one flash region and hands it to the registry that the flash commands
// search. user is the chip, as passed by set_up. A region whose driver cannot be created or
// registered is still printed, and true is returned on every path.
bool print_region(void *user, const char *name, std::uint32_t start, std::uint32_t size, const char *driver)
{
    auto *chip = static_cast<Chip_supp *>(user);
    std::printf("flash region %s 0x%08X[0x%X] driver '%s'\n", name, start, size, driver);
    // A region with no driver name uses the chip's own driver file, but the registry is still
    // given the original driver value.
    const char *file = driver && driver[0] ? driver : chip->flash_driver;
    Flash_program *flash = nullptr;
    if (!chip->ChipCreateFlashDriver(&flash, name, file, start, size, 0, 4096, 0, 0))
        return true;
    // A refused driver still belongs to this function and has to be deleted here; an accepted one
    // is left to the registry.
    if (!chip->flash_areas_registry().PMC_Register(flash, name, start, size, driver))
        delete flash;
    return true;
}

bool print_component(CoreSightWalk *, int rom, std::uint32_t base, const CoreSightIds *ids, const char *type_text,
                     std::uint32_t, std::uint32_t, const CoreSightEntryInfo *)
{
    char cls[32];
    std::printf("ROM %d %08X: %s %s PID %08X\n", rom, base, CoreSightClassName(cls, sizeof cls, ids),
                type_text ? type_text : "", ids->PID);
    return true;
}

void print_walk_error(CoreSightWalk *, int, int rom, std::uint32_t base, const CoreSightIds *, const char *message)
{
    std::printf("ROM %d %08X: %s\n", rom, base, message);
}

// Runs three stages and returns the first error text, or null when all succeed. Keep the order:
// print_region registers the drivers in the second stage, after the target is set up and before
// ChipTargetInit runs.
const char *set_up(Chip_supp &chip, XML_InfoListParse &parse)
{
    if (const char *text = chip.ChipSetupTarget(&parse, false))
        return text;
    if (const char *text = chip.ChipEnumMemoryRegions(&parse, print_region, &chip))
        return text;
    return chip.ChipTargetInit(&parse);
}

} // namespace

// The objects that the probe and the chip refer to live in this frame, so the order of
// declarations also fixes the order of clean-up. Early returns and failed commands alike pass
// through the destructors.
int main(int argc, char **argv)
{
    char *words[gdbstub::kMaxArgumentWords];
    int start = 0;
    int count = gdbstub::assemble_arguments(argc, argv, words, &start);
    if (count < 0)
        return 1;
    gdbstub::FlashOperation operation;
    gdbstub::StubOptions stub;
    gdbstub::SessionOptions session;
    Gdb_remote remote;
    // What the option parser would otherwise create, owned here.
    gdbstub::RegionList regions;
    // remote and operation only hold pointers to these objects. Being declared ahead of the chip,
    // they still exist while the chip is destroyed.
    DirPath_Impl flash_dirs('/', ';', gdbstub::kDirPathCapacity);
    DirPath_Impl part_dirs('/', ';', gdbstub::kDirPathCapacity);
    operation.regions = &regions;
    remote.flash_directories = &flash_dirs;
    remote.part_directories = &part_dirs;
    int message_port = 0;
    const char *server = nullptr;
    char **rest = words;
    // count and rest come back describing the words after "--". count includes the command itself,
    // so count >= 3 further down means a command with at least two arguments.
    if (!gdbstub::parse_options(operation, stub, session, remote, &message_port, &server, &count, &rest, start))
        return fail("chiprun: bad options");
    if (count < 1)
        return fail("chiprun: no command after --");
    gdbstub::apply_run_methods(remote, stub);
    const std::string command = rest[0];

    auto *emu = new Emu_if_quiver(&remote);
    if (!emu->initialised) {
        // The text is copied first because it is reached through the object about to be deleted.
        // No chip owns emu yet, so this path has to free it.
        const std::string text = emu->last_error_text ? emu->last_error_text : "probe initialization failed";
        delete emu;
        return fail(text.c_str());
    }
    // The chip owns the interface from here on; a server the client library
    // started is ended on every way out.
    auto chip = std::make_unique<Chip_supp>(emu, &remote);
    // Destructors run in reverse order of declaration, so this one acts while the chip, and with
    // it emu, still exists. Declared above the chip, it would use a deleted interface.
    struct ServerEnd {
        Emu_if *emu;
        ~ServerEnd() { (void)emu->EmuTerminateServer(); }
    } server_end{emu};
    chip->ChipRegisterMessageCB(print_message);
    chip->progress = session.progress;
    chip->log_progress = session.log_progress > 0;
    if (!chip->ChipInitialize())
        return fail("Ec: chip initialization failed");
    // ChipInitialize has already settled the chip and its part file, so lookup can finish without
    // connecting to the processor.
    if (command == "lookup") {
        std::printf("chip %s\npart file %s\nlookup file %s\n", chip->chip_name() ? chip->chip_name() : "<unset>",
                    chip->part_file().c_str(), chip->lookup_file().c_str());
        return 0;
    }

    bool halted = false, was_in_reset = false;
    if (const char *text = chip->PrcConnect(remote.vector_catch, true, &halted, &was_in_reset, -1, 0))
        return fail(text);
    // The name is read after ChipInitialize, so it is the resolved one: with "-p cm3" the parser
    // is given SIMM7.
    XML_InfoListParse parse(chip->vendor, chip->chip_name(), nullptr);
    if (const char *text = set_up(*chip, parse))
        return fail(text);
    // Comes after set_up, which registers the part's own areas. Without --region-clear or --region
    // those areas stay as they are.
    if ((regions.clear || regions.count > 0) && !gdbstub::register_regions(regions, *chip))
        return fail("chiprun: a --region could not be registered");

    int code = 0;
    if (command == "setup") {
        for (const Memory_type *m = chip->memory_map; m != nullptr; m = m->next)
            std::printf("region %s kind %u 0x%08X[0x%X]\n", m->name, m->kind, m->start, m->size);
        CoreSightWalk walk;
        CoreSightWalkInit(&walk, print_component, nullptr, print_walk_error);
        // The two low bits of the base are flags and not part of the address, so 0xE00FF003 is
        // walked from 0xE00FF000. A zero base counts as no ROM table, and a failed walk reports
        // the same text.
        if (chip->ap_base == 0 || !CoreSightRomWalk(*chip, 0, chip->ap_base & ~3u, 0, 0, nullptr, &walk))
            code = fail("Base ROM address uknown");
    } else if (command == "regions") {
        chip->flash_areas_registry().PMC_ProgMemEnum(
            [](Flash_program *driver, const char *name, std::uint32_t base, std::uint32_t size, const char *driver_name,
               bool is_default, void *) {
                char sectors[Flash_torvane::kSectorTextSize] = "";
                // Sector text comes only from this driver class; for another one the buffer stays
                // empty and the line ends in "()".
                if (auto *d = dynamic_cast<Flash_torvane *>(driver))
                    d->SectorDescription(sectors, sizeof sectors);
                std::printf("area %s 0x%08X[0x%X] driver '%s'%s (%s)\n", name, base, size,
                            driver_name ? driver_name : "", is_default ? " default" : "", sectors);
                return true;
            },
            nullptr);
        if (!chip->flash_areas_registry().PMC_SomeRegistered())
            std::printf("(No flash regions)\n");
    } else if ((command == "erase" || command == "blank-check" || command == "read") && count >= 3) {
        const std::uint32_t address = static_cast<std::uint32_t>(std::strtoul(rest[1], nullptr, 0));
        const std::uint32_t length = static_cast<std::uint32_t>(std::strtoul(rest[2], nullptr, 0));
        ProgMem_cache &areas = chip->flash_areas_registry();
        Flash_program *driver = areas.PMC_Find(address, length);
        const char *error = driver ? areas.PMC_Open(chip.get(), driver) : "Ef(11). No flash configured.";
        std::string data;
        if (error == nullptr) {
            if (command == "erase") {
                error = driver->FlashErase(chip.get(), address, length, false);
            } else if (command == "blank-check") {
                error = driver->FlashBlankCheck(chip.get(), address, length);
            } else {
                data.resize(length);
                error = driver->FlashRead(chip.get(), address, length, data.data());
            }
            // Closing follows each successful open, even when the operation failed. The first
            // error is the one reported; the result of closing counts only if there was none.
            const char *close = areas.PMC_CloseAll(chip.get());
            if (error == nullptr)
                error = close;
        }
        // The file is opened only after the read and the close succeeded, so a failed read leaves
        // an existing file untouched. Without a file name, the read still runs and then ends in
        // this error.
        if (error == nullptr && command == "read") {
            std::FILE *out = count >= 4 ? std::fopen(rest[3], "wb") : nullptr;
            if (out == nullptr || std::fwrite(data.data(), 1, data.size(), out) != data.size())
                error = "chiprun: cannot write the file";
            if (out != nullptr)
                std::fclose(out);
        }
        if (error != nullptr) {
            code = fail(error);
        } else {
            std::printf("%s done\n", command.c_str());
        }
    } else if ((command == "program" || command == "verify") && count >= 3) {
        std::string data;
        const std::uint32_t address = static_cast<std::uint32_t>(std::strtoul(rest[2], nullptr, 0));
        const char *error = read_file(rest[1], data) ? nullptr : "chiprun: cannot read the file";
        ProgMem_cache &areas = chip->flash_areas_registry();
        const std::uint32_t length = static_cast<std::uint32_t>(data.size());
        // After a read error the lookup is skipped, so the file is named as the cause and not the
        // flash.
        Flash_program *driver = error ? nullptr : areas.PMC_Find(address, length);
        if (error == nullptr && driver == nullptr)
            error = "Ef(11). No flash configured.";
        if (error == nullptr)
            error = areas.PMC_Open(chip.get(), driver);
        if (error == nullptr) {
            if (command == "program") {
                error = driver->FlashProgram(chip.get(), address, length, data.data(), true, 0, false);
            } else {
                bool failed = false;
                std::uint32_t at = 0;
                error = driver->FlashVerify(chip.get(), data.data(), address, length, &failed, &at);
                // There are two kinds of failure: an error text when the verify could not be
                // carried out, and the failed flag with an address when it found a difference. The
                // second becomes an error text here, so both exit with 1.
                if (error == nullptr && failed) {
                    std::printf("verify failed at 0x%08X\n", at);
                    error = "Ef(52): Manual verify of flash content failed";
                }
            }
            const char *close = areas.PMC_CloseAll(chip.get());
            if (error == nullptr)
                error = close;
        }
        if (error != nullptr) {
            code = fail(error);
        } else {
            std::printf("%s done\n", command.c_str());
        }
    } else if (command == "peripherals") {
        if (!chip->ChipLoadPeripherals())
            return fail("chiprun: no peripherals loaded");
        // Indexed by the block's origin, so the texts must stay in the order of its values, 0 to
        // 2.
        static const char *const kOrigin[] = {"peripheral file", "part information", "run time"};
        std::vector<char> text(16384);
        const bool laid_out = count > 1;
        const int columns = laid_out ? std::atoi(rest[1]) : 1;
        for (Proc_peripheral_spec *b = chip->peripherals(); b != nullptr; b = b->next) {
            std::printf("block %s (%s) from the %s at 0x%08X size 0x%X\n", b->GroupName(), b->DerivedFrom(),
                        kOrigin[b->origin], b->BaseAddress(), b->Size());
            // With COLUMNS the chip's display formats the block, chosen by its group name;
            // otherwise the block formats itself. On false only the block line is printed.
            const bool shown = laid_out ? chip->PrcFormatCoreRegs(1, static_cast<unsigned>(text.size()), text.data(),
                                                                  true, columns, b->GroupName(), true)
                                        : b->PrcSpcFormatRegisters(static_cast<unsigned>(text.size()), text.data(), -1,
                                                                   0, true, 1, false, false);
            if (shown)
                std::printf("%s", text.data());
        }
    } else if (command == "info") {
        // Words apply from left to right: "all" adds the probe to the set, while "emu" and
        // "periph" replace the set. So "all periph" reports peripherals only, but "periph all"
        // reports peripherals and the probe. Unknown words are ignored.
        unsigned flags = Gdb_sp_rem::INFO_CHIP | Gdb_sp_rem::INFO_PROCESSOR | Gdb_sp_rem::INFO_PERIPHERALS;
        bool xml = false;
        for (int i = 1; i < count; ++i) {
            const std::string word = rest[i];
            if (word == "all")
                flags |= Gdb_sp_rem::INFO_PROBE;
            else if (word == "emu")
                flags = Gdb_sp_rem::INFO_PROBE | Gdb_sp_rem::INFO_PERIPHERALS;
            else if (word == "periph")
                flags = Gdb_sp_rem::INFO_PERIPHERALS;
            else if (word == "xml")
                xml = true;
        }
        unsigned size = 128 * 1024;
        if (const char *limit = std::getenv("CHIPRUN_INFO_SIZE"))
            size = static_cast<unsigned>(std::strtoul(limit, nullptr, 0));
        // One byte more than info_report is told about, all starting at zero, so the printed text
        // is terminated even when the whole size is used.
        std::vector<char> report(size + 1);
        info_report(chip.get(), xml, report.data(), size, flags);
        // report_text in chiprun_test.cpp searches for this marker line, so change both together.
        std::printf("=== information report\n%s", report.data());
    } else if (command == "start" && count >= 2) {
        const std::uint32_t address = static_cast<std::uint32_t>(std::strtoul(rest[1], nullptr, 0));
        const bool halt = count >= 3 && std::strcmp(rest[2], "halt") == 0;
        // The test below subtracts the start because start plus size could overflow for an area at
        // the top of the address space. For 0x0[0x40000], 0x3FFFF is inside and 0x40000 is not.
        bool in_flash = false;
        for (const Memory_type *m = chip->memory_map; m != nullptr; m = m->next)
            if (m->kind == Memory_type::kFlash && address >= m->start && address - m->start < m->size)
                in_flash = true;
        char text[Processor_base::kStopTextSize] = {};
        if (const char *error = chip->PrcStartLoadedImage(in_flash, halt, address, text)) {
            // Without the fourth word there is nothing to watch, and "start 0 watch" just starts
            // the image.
            code = fail(error);
        } else if (count >= 4 && std::strcmp(rest[2], "watch") == 0) {
            const auto watched = static_cast<unsigned>(std::strtoul(rest[3], nullptr, 0));
            unsigned first = 0, second = 0;
            const char *error = chip->MemRead1Word(watched, &first, true, nullptr);
            // The pause gives a running counter time to move on, so two different values show that
            // the image executes.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (error == nullptr)
                error = chip->MemRead1Word(watched, &second, true, nullptr);
            if (error != nullptr)
                code = fail(error);
            else
                std::printf("watch %08X: %08X %08X\n", watched, first, second);
        }
    } else {
        // A known command with too few arguments also lands here: "erase 0x0" has a count of 2,
        // misses the count >= 3 branch and is reported as unknown.
        code = fail(("chiprun: unknown command '" + command + "'").c_str());
    }
    return code;
}
