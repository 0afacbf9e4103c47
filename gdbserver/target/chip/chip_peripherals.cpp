// Loading the chip's peripheral descriptions into register blocks of the
// processor: one block per peripheral instance.
#include "gdbserver/target/chip/chip_lookup.h"
#include "gdbserver/target/chip/chip_supp.h"
#include "gdbserver/target/chip/peripheral_data.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/chip/xml_reg_parse.h"

#include <memory>

bool Chip_supp::ChipLoadPeripherals()
{
    if (peripherals_loaded)
        return true;
    XML_InfoListParse parse(vendor, chip_name(), nullptr);
    const ChipMessageSink sink = MessageSink("Nc: %s\n");
    if (part_dirs_ == nullptr || part_file_.empty() ||
        !gdbstub::XmlReadPartInfo(*part_dirs_, part_file_.c_str(), parse, sink))
        return false;
    XML_Info *info = parse.infos();
    if (info == nullptr || info->peripheral_file == nullptr || info->peripheral_file[0] == '\0')
        return false;
    XML_RegParse reader;
    if (!gdbstub::XmlReadPeripheralFile(part_dirs_, *info, reader, sink))
        return false;

    // The blocks keep the records alive; the reader no longer frees them.
    auto shared = std::make_shared<const PeripheralDescriptions>(reader.XTakePeripherals(), reader.XTakeEnumerations());
    int added = 0;
    for (PERIPH *p = shared->peripherals; p != nullptr; p = p->next) {
        while (PERIPH_INST *instance = p->instances) {
            auto *block = new Peripheral_data;
            // An instance of the part information has an empty derived_from.
            const bool from_part = instance->derived_from != nullptr && instance->derived_from[0] == '\0';
            block->origin = from_part ? Proc_peripheral_spec::kFromPartInformation
                                      : Proc_peripheral_spec::kFromPeripheralFile;
            block->PrcSpecLoadFromPeriph(p, shared->enumerations, shared);
            gdbstub::PeriphInstFree(instance); // its texts were copied into the block
            AddPeriph(block);
            ++added;
        }
    }
    if (added == 0)
        return false;
    peripherals_loaded = true;
    return true;
}
