// libFuzzer entry for the chip description readers: a part-information file,
// the peripheral file it links to and a file either may include, read the
// way chip support reads them (lookup, part information, peripherals and
// their register blocks), from a private folder on a memory file system.
//
// Input: the first byte chooses (bit 0) an enciphered part file (.xme) and
// (bit 1) a lookup read of the part file; the rest is the three files'
// texts separated by NUL bytes: part file, peripheral file, "inc.xml".
// Whatever peripheral file the part names, "periph.xml" is read, and only
// files in the folder can be included: a '/' that is not part of "</" or
// "/>" becomes '_'.
#include "gdbserver/common/dir_path.h"
#include "gdbserver/target/chip/chip_lookup.h"
#include "gdbserver/target/chip/peripheral_data.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/chip/xml_lookup_parse.h"
#include "gdbserver/target/chip/xml_reg_parse.h"
#include "tests/gdbserver/chip/chip_test_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_folder;

void quiet(void *, const char *, int) {}

bool write(const std::string &name, const std::string &bytes)
{
    std::FILE *out = std::fopen((g_folder + "/" + name).c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

bool makeFolder()
{
    char folder[] = "/dev/shm/quiver_part_fuzz_XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return false;
    g_folder = folder;
    return true;
}

// Reads every register list and formats every block as `register_display` does.
void useBlocks(const std::shared_ptr<const PeripheralDescriptions> &shared)
{
    std::vector<std::unique_ptr<Peripheral_data>> blocks;
    for (PERIPH *p = shared->peripherals; p != nullptr; p = p->next) {
        while (PERIPH_INST *instance = p->instances) {
            blocks.push_back(std::make_unique<Peripheral_data>());
            blocks.back()->PrcSpecLoadFromPeriph(p, shared->enumerations, shared);
            gdbstub::PeriphInstFree(instance);
            if (blocks.size() > 64)
                return;
        }
    }
    std::vector<char> buffer(8192);
    for (auto &block : blocks) {
        int count = 0;
        (void)block->PrcSpcGetRegListNames(&count);
        (void)block->PrcSpcFormatRegisters(static_cast<unsigned>(buffer.size()), buffer.data(), -1, 8, true, 1, false,
                                           false);
        for (int reg = 0; reg < count && reg < 64; ++reg)
            (void)block->PrcSpcFormatRegisters(static_cast<unsigned>(buffer.size()), buffer.data(), reg, 0, false, 1,
                                               false, false);
        (void)block->PrcSpcIsEnabled(block->EnableCondition());
        for (std::uint32_t format = 0; format <= 4; ++format)
            (void)block->PFormatRule(format, 0x5A5A5A5A, 32, 0);
    }
}

std::string confined(std::string text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const bool tag = (i > 0 && text[i - 1] == '<') || (i + 1 < text.size() && text[i + 1] == '>');
        if (text[i] == '/' && !tag)
            text[i] = '_';
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const bool made = makeFolder();
    if (!made)
        std::abort();
    const std::string text = confined(std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
    const size_t first = text.find('\0');
    const size_t second = first == std::string::npos ? std::string::npos : text.find('\0', first + 1);
    const std::string part = text.substr(0, first);
    const std::string periph = first == std::string::npos ? "" : text.substr(first + 1, second - first - 1);
    const std::string include = second == std::string::npos ? "" : text.substr(second + 1);
    const bool enciphered = data[0] & 1;
    const char *partName = enciphered ? "part.xme" : "part.xml";
    if (!write(partName, enciphered ? chiptest::EncipherXme(part) : part) || !write("periph.xml", periph) ||
        !write("inc.xml", include))
        std::abort();

    DirPath_Impl dirs{'/', ':', 4};
    dirs.Add(g_folder.c_str());
    const ChipMessageSink sink{quiet, nullptr};

    if (data[0] & 2) {
        XML_LookupParse lookup("Torvane");
        (void)lookup.XmlInitParser((g_folder + "/" + partName).c_str());
    }

    XML_InfoListParse parse("Torvane", "SIMM7", nullptr);
    if (!gdbstub::XmlReadPartInfo(dirs, partName, parse, sink))
        return 0;
    XML_Info *info = parse.infos();
    if (info == nullptr)
        return 0;
    std::free(info->peripheral_file);
    info->peripheral_file = strdup("periph.xml");
    XML_RegParse reader;
    if (!gdbstub::XmlReadPeripheralFile(&dirs, *info, reader, sink))
        return 0;
    useBlocks(std::make_shared<const PeripheralDescriptions>(reader.XTakePeripherals(), reader.XTakeEnumerations()));
    return 0;
}
