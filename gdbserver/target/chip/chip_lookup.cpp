/*
 * Turns a vendor and a chip name into parsed description files, in steps that feed each other.
 * XmlFindLookupFile picks a lookup file, XmlResolveChip takes the part-information file name from
 * it, XmlReadPartInfo parses that file, and XmlReadPeripheralFile follows the link found there.
 * Without a lookup file, XmlResolveChip scans the path's directories instead, carrying its state
 * through the directory callback. Failures are reported through the caller's message sink or
 * standard error, or just show as an empty text or false, so callers must test each result before
 * the next step.
 */
#include "gdbserver/target/chip/chip_lookup.h"

#include "gdbserver/common/dir_path.h"
#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"
#include "gdbserver/target/chip/xml_lookup_parse.h"
#include "gdbserver/target/chip/xml_reg_parse.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr const char *kNx = "Nx: %s\n";
constexpr const char *kNc = "Nc: %s\n";

// Full name of name on the path when it exists, else empty.
std::string find_on_path(DirPath_Impl &dirs, const std::string &name)
{
    char buffer[kXmlPathBufferSize];
    // FindPath returns 0 when nothing was found and a value above the buffer size when the name
    // doesn't fit. Both end as "not found" here, while the two read functions below report them
    // apart.
    const unsigned n = dirs.FindPath(buffer, sizeof buffer, name.c_str(), "r");
    return n >= 1 && n <= sizeof buffer ? std::string(buffer) : std::string();
}

bool names_xml_file(const std::string &path)
{
    // Only the part after the last slash is tested, so a folder named "x.xml" doesn't make its
    // files count. The extension may stand anywhere in the file name, not just at its end.
    const std::size_t slash = path.find_last_of("/\\");
    const char *file = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    return std::strstr(file, ".xme") != nullptr || std::strstr(file, ".xml") != nullptr;
}

bool can_open(const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

// Takes the base class, so that the lookup, part-information and peripheral readers can share it.
// It must be called before the reader is used again, as line and text come from its last parse.
void report_read_error(const XML_BaseParse &reader, const char *what, const std::string &path,
                       const ChipMessageSink &messages, const char *fallback)
{
    messages.Report(0, fallback, "XML Error in %s %s on line %d: %s", what, path.c_str(), reader.ErrorLine(),
                    reader.ErrorText().c_str());
}

// The boards', then the chips' entry named chip (newest first); null when none.
const char *match_chip(const XML_LookupParse &reader, const std::string &chip)
{
    // Names are compared without regard to case, and a board wins over a chip of the same name. An
    // entry without a file gives "" rather than null: it counts as found, which ends a directory
    // scan, yet the caller ends up with an empty file name.
    for (const XML_LookupBoard *b = reader.boards(); b != nullptr; b = b->next)
        if (b->name != nullptr && strcasecmp(b->name, chip.c_str()) == 0)
            return b->xml_file ? b->xml_file : "";
    for (const XML_LookupChip *c = reader.chips(); c != nullptr; c = c->next)
        if (c->name != nullptr && strcasecmp(c->name, chip.c_str()) == 0)
            return c->xml_file ? c->xml_file : "";
    return nullptr;
}

// Directory names may hold characters that glob would read as a pattern.
std::string glob_escape(const char *text, std::size_t length)
{
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        // "/opt/a[1]" becomes "/opt/a\[1\]"; unescaped, glob would look for a folder named
        // "/opt/a1".
        if (std::strchr("*?[]\\", text[i]) != nullptr)
            out += '\\';
        out += text[i];
    }
    return out;
}

// What scan_directory needs, passed through the user pointer of ForEach. The pointers borrow from
// XmlResolveChip's frame; result stays empty unless an entry matches.
struct ScanState {
    XML_LookupParse *reader;
    const std::string *chip;
    const ChipMessageSink *messages;
    std::string result;
};

// Called for each directory of the path; returning true goes on to the next one, false ends the
// whole search.
bool scan_directory(const char *text, std::size_t length, void *user)
{
    auto &state = *static_cast<ScanState *>(user);
    std::string pattern = glob_escape(text, length);
    // The separator is added only when missing; an empty entry becomes "/" and so searches the
    // root directory.
    if (length == 0 || (text[length - 1] != '/' && text[length - 1] != '\\'))
        pattern += '/';
    pattern += "*dir_part*.xml";
    glob_t found{};
    // A directory with no matching file also comes back as non-zero, so this is the ordinary way
    // past a folder without part files.
    if (glob(pattern.c_str(), 0, nullptr, &found) != 0) {
        globfree(&found);
        return true;
    }
    bool go_on = true;
    // glob sorts its results by default, so when several files name the chip, the first in name
    // order decides.
    for (std::size_t i = 0; i < found.gl_pathc && go_on; ++i) {
        const std::string file = found.gl_pathv[i];
        struct stat info {
        };
        if (stat(file.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        // The search ends with this file unless it was read well and merely lacks the chip. A
        // parse error, a missing chip name or a match thus keeps the remaining files and
        // directories from being read.
        go_on = false;
        if (!state.reader->XmlInitParser(file.c_str())) {
            report_read_error(*state.reader, "lookup file", file, *state.messages, kNx);
            if (state.reader->HasWarning())
                state.messages->Report(0, kNx, "XML Warning in %s: %s", file.c_str(), state.reader->WarningText());
        } else if (state.chip->empty()) {
            state.messages->Report(0, kNx, "XML parsing - no platform (-p) to lookup in %.*s", static_cast<int>(length),
                                   text);
        } else if (const char *xml_file = match_chip(*state.reader, *state.chip)) {
            state.messages->Report(1, kNx, "Found part description in XML file %s", file.c_str());
            // Copied into a std::string, so the result no longer depends on the reader.
            state.result = xml_file;
        } else {
            go_on = true;
        }
    }
    globfree(&found);
    return go_on;
}

} // namespace

namespace gdbstub {

std::string XmlFindLookupFile(DirPath_Impl &part_dirs, const char *chip, const char *vendor,
                              const ChipMessageSink &messages)
{
    if (part_dirs.IsEmpty())
        part_dirs.Add(".");
    std::string found;
    if (chip != nullptr && chip[0] != '\0') {
        found = find_on_path(part_dirs, std::string(chip) + ".xml");
        if (!found.empty()) {
            messages.Report(1, kNx, "Found chip XML file in %s", found.c_str());
            return found;
        }
    }
    // Reached without a chip name or when the chip has no file of its own. A null vendor gives the
    // name "_directory.xml".
    found = find_on_path(part_dirs, std::string(vendor != nullptr ? vendor : "") + "_directory.xml");
    if (!found.empty()) {
        messages.Report(1, kNx, "Found vendor directory XML file in %s", found.c_str());
        return found;
    }
    found = find_on_path(part_dirs, "vyr_directory.xml");
    if (!found.empty())
        messages.Report(1, kNx, "Found generic directory XML file in %s", found.c_str());
    return found;
}

std::string XmlResolveChip(DirPath_Impl &part_dirs, const std::string &lookup_file, const char *vendor,
                           std::string &chip, const ChipMessageSink &messages)
{
    XML_LookupParse reader(vendor);
    if (lookup_file.empty()) {
        messages.Report(0, kNx, "%s", "no XML file prefix to search given");
        if (messages.callback != nullptr)
            WrapperFprintf(stderr, kNx, "no XML file prefix to search given");
        ScanState state{&reader, &chip, &messages, {}};
        part_dirs.ForEach(scan_directory, &state);
        return state.result;
    }
    // A name without an XML extension or a file that can't be opened gives an empty result without
    // a message; the caller has to report it.
    if (!names_xml_file(lookup_file) || !can_open(lookup_file))
        return {};
    if (!reader.XmlInitParser(lookup_file.c_str())) {
        report_read_error(reader, "lookup file", lookup_file, messages, kNx);
        return {};
    }
    if (reader.HasWarning())
        messages.Report(0, kNx, "XML Warning in %s: %s", lookup_file.c_str(), reader.WarningText());
    if (!chip.empty()) {
        const char *xml_file = match_chip(reader, chip);
        // A named chip is settled here: if it's missing, the default chip is not taken in its
        // place.
        return xml_file != nullptr ? xml_file : "";
    }
    // The list runs newest first, so if several entries are marked as default, the last one in the
    // file wins. A default without a file is passed over.
    for (const XML_LookupChip *c = reader.chips(); c != nullptr; c = c->next) {
        if (c->default_ == nullptr || strcasecmp(c->default_, "true") != 0 || c->xml_file == nullptr)
            continue;
        chip = c->name != nullptr ? c->name : "";
        // The return type copies the text before the local reader is destroyed.
        return c->xml_file;
    }
    messages.Report(0, kNx, "Cannot find '%s' in %s", "default chip", lookup_file.c_str());
    messages.Report(0, kNx, "%s", "Will try to auto-detect chip.");
    return {};
}

bool XmlReadPartInfo(DirPath_Impl &part_dirs, const char *part_file, XML_InfoListParse &reader,
                     const ChipMessageSink &messages)
{
    if (part_file == nullptr || part_file[0] == '\0') {
        messages.Report(0, kNx, "%s", "XML Error - no chip/processor XML file available.");
        return false;
    }
    char buffer[kXmlPathBufferSize];
    const unsigned n = part_dirs.FindPath(buffer, sizeof buffer, part_file, "rb");
    if (n == 0) {
        messages.Report(0, kNx, "XML Error - no chip/processor XML file '%s' on path.", part_file);
        return false;
    }
    if (n > sizeof buffer) {
        messages.Report(
            0, kNx, "XML Internal Error - no chip/processor XML file '%s' on path name is too long (%d > %d chars).",
            part_file, static_cast<int>(n), static_cast<int>(sizeof buffer));
        return false;
    }
    if (!reader.XmlInitParser(buffer)) {
        report_read_error(reader, "directory file", buffer, messages, kNx);
        return false;
    }
    return true;
}

bool XmlReadPeripheralFile(DirPath_Impl *part_dirs, XML_Info &info, XML_RegParse &reader,
                           const ChipMessageSink &messages)
{
    // Having no peripheral file is normal for a part, so this returns false without a message.
    if (info.peripheral_file == nullptr || info.peripheral_file[0] == '\0')
        return false;
    if (part_dirs == nullptr) {
        WrapperFprintf(stderr, "Nx: xml - Internal Error - no path to XML files\n");
        return false;
    }
    char buffer[kXmlPathBufferSize];
    const unsigned n = part_dirs->FindPath(buffer, sizeof buffer, info.peripheral_file, "rb");
    if (n == 0) {
        messages.Report(0, kNc, "XML Error - no peripheral XML file '%s' on path.", info.peripheral_file);
        return false;
    }
    if (n > sizeof buffer) {
        messages.Report(
            0, kNc, "XML Internal Error - no chip/processor XML file '%s' on path name is too long (%d > %d chars).",
            info.peripheral_file, static_cast<int>(n), static_cast<int>(sizeof buffer));
        return false;
    }
    if (!reader.XmlInitParser(buffer)) {
        report_read_error(reader, "peripheral file", buffer, messages, kNc);
        return false;
    }
    if (reader.HasWarning())
        messages.Report(0, kNc, "XML Warning in %s: %s", buffer, reader.WarningText());

    // The part information's instances move to the reader's peripherals; those
    // that derive from an unknown peripheral stay behind.
    PERIPH_INST *pending = info.peripheral_instances;
    // The list is detached first, then rebuilt from the instances that can't be connected. kept
    // points at the link to fill next, so these stay in their order: of A, B and C with only B
    // connecting, A and C remain.
    info.peripheral_instances = nullptr;
    PERIPH_INST **kept = &info.peripheral_instances;
    while (pending != nullptr) {
        PERIPH_INST *instance = pending;
        pending = pending->next;
        // Cut loose before the hand-over, or the reader's list would take in the rest of the
        // pending ones too.
        instance->next = nullptr;
        // Copied before the call, so that the warning below doesn't depend on what
        // ConnectPer2PerInst does with the field.
        char *derived = instance->derived_from != nullptr ? strdup(instance->derived_from) : nullptr;
        // A non-null result is an allocated text that must be freed here; the warning uses its own
        // wording.
        if (char *failure = reader.ConnectPer2PerInst(instance)) {
            std::free(failure);
            messages.Report(0, "Nc: Warning: %s\n", "Cannot find definition '%s' for peripheralInstance '%s'",
                            derived != nullptr ? derived : "", instance->id != nullptr ? instance->id : "");
            *kept = instance;
            kept = &instance->next;
        } else {
            instance->derived_from = strdup(""); // marks an instance of the part information
        }
        std::free(derived);
    }
    // Instances left behind don't make the read fail; a caller that cares must look at
    // info.peripheral_instances.
    return true;
}

} // namespace gdbstub
