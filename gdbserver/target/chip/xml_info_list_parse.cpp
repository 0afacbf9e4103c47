/*
 * Reads part-information XML into a linked list of XML_Info records, each owning its own lists of
 * memories, flash blocks and peripheral instances. The Expat callbacks forward to Start and End,
 * which keep a stack of open elements so that a name is looked up against its parent. Vendor and
 * chip filters decide which records are made, and rule tables then map attributes to structure
 * fields. Character data is gathered between a start and an end tag and stored by End.
 * XSetupForParse has to run before each parse because it resets this state.
 */
#include "gdbserver/target/chip/xml_info_list_parse.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// These numbers index el_names and el_nest, serve as bit positions in the nesting masks and are
// stored in the byte-sized stack. The three lists have to stay in the same order, and the numbers
// below 32. Zero is left for the document itself.
enum InfoElement {
    kInfoList = 1,
    kInfo,
    kChip,
    kVendor,
    kName,
    kFamily,
    kReset,
    kClock,
    kMemory,
    kMemoryInstance,
    kProgFlash,
    kPeripheralInstance,
    kLink,
    kProcessor,
};

// Turns an element number into its place in a parent mask: bit(kChip) is 1 shifted by 3, which is
// 8.
constexpr std::uint32_t bit(int element)
{
    return 1u << element;
}

const gdbstub::EnumConstInit kMemtype[] = {{"Unknown", 0}, {"ROM", 1},        {"Flash", 2},
                                           {"EEPROM", 3},  {"ExtFlash", 4},   {"RAM", 5},
                                           {"ExtRAM", 6},  {"Peripheral", 7}, {"ExtPeripheral", 8}};
const gdbstub::EnumConstInit kResetConstants[] = {{"??", 0}, {"none", 1}, {"real", 2}, {"fake", 3}};
// Position of the enumeration in the order XSetupForParse appends them, memtype first and reset
// second. The rules refer to them by this number, so both places have to change together.
constexpr std::uint32_t kMemtypeEnum = 0;
constexpr std::uint32_t kResetEnum = 1;

// Expat passes names and values in turn, ended by a null name, hence the steps of two. The result
// points into Expat's memory and is good only during the callback.
const char *find_attribute(const char **attributes, const char *name)
{
    for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2)
        if (strcasecmp(a[0], name) == 0)
            return a[1];
    return nullptr;
}

} // namespace

// Besides the lookup, start_info_element compares these names with the rows of chip_rule to find
// where character data goes, so vendor, name and family have to be spelled alike in both.
const char *const XML_InfoListParse::el_names[] = {"",
                                                   "infoList",
                                                   "info",
                                                   "chip",
                                                   "vendor",
                                                   "name",
                                                   "family",
                                                   "reset",
                                                   "clock",
                                                   "memory",
                                                   "memoryInstance",
                                                   "prog_flash",
                                                   "PeripheralInstance",
                                                   "link",
                                                   "processor",
                                                   nullptr};

// One mask of permitted parents for each element number. The entry for name is bit(3) | bit(14),
// or 0x4008, which permits chip and processor.
const std::uint32_t XML_InfoListParse::el_nest[] = {
    0,
    bit(0),                       // infoList: the document
    bit(kInfoList),               // info
    bit(kInfo),                   // chip
    bit(kChip),                   // vendor
    bit(kChip) | bit(kProcessor), // name
    bit(kChip) | bit(kProcessor), // family
    bit(kChip),                   // reset
    bit(kChip),                   // clock
    bit(kChip),                   // memory
    bit(kChip),                   // memoryInstance
    bit(kChip),                   // prog_flash
    bit(kChip),                   // PeripheralInstance
    bit(kInfo),                   // link
    bit(kInfo),                   // processor
};

// Each row ties an attribute name to an offset in XML_Info, and a row with a null name ends the
// table. The 4 in the match_ID row equals the size of that array; raising one without the other
// would overrun the record or leave words unused.
COPY_RULE XML_InfoListParse::info_rule[] = {
    {"name", -1, offsetof(XML_Info, info_name), kCopyText, 0, 0},
    {"chip", -1, offsetof(XML_Info, chip), kCopyText, 0, 0},
    {"proc", -1, offsetof(XML_Info, proc), kCopyText, 0, 0},
    {"stub", -1, offsetof(XML_Info, stub), kCopyIgnore, 0, 0},
    {"match_ID", -1, offsetof(XML_Info, match_ID), kCopyU32List, 0, 4},
    {"flash_driver", -1, offsetof(XML_Info, flash_driver), kCopyText, 0, 0},
    {"connectscript", -1, offsetof(XML_Info, scripts), kCopyIgnore, 0, 0},
    {"resetscript", -1, offsetof(XML_Info, scripts) + 4, kCopyIgnore, 0, 0},
    {"package", -1, 0, kCopyIgnore, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_InfoListParse::link_rule[] = {
    {"href", -1, offsetof(XML_Info, peripheral_file), kCopyText, 0, 0},
    {"type", -1, 0, kCopyIgnore, 0, 0},
    {"show", -1, 0, kCopyIgnore, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

// Shared by several elements: vendor, name and family take character data, while reset, clock and
// name bring attributes. All offsets are into XML_Info, so it may be applied only to current_.
COPY_RULE XML_InfoListParse::chip_rule[] = {
    {"vendor", -1, offsetof(XML_Info, vendor), kCopyText, 0, 0},
    {"name", -1, offsetof(XML_Info, name), kCopyText, 0, 0},
    {"ver", -1, offsetof(XML_Info, version), kCopyText, 0, 0},
    {"family", -1, offsetof(XML_Info, family), kCopyText, 0, 0},
    {"board", -1, offsetof(XML_Info, board_reset), kCopyEnumConst, kResetEnum, 0},
    {"sys", -1, offsetof(XML_Info, sys_reset), kCopyEnumConst, kResetEnum, 0},
    {"core", -1, offsetof(XML_Info, core_reset), kCopyEnumConst, kResetEnum, 0},
    {"freq", -1, offsetof(XML_Info, clock_freq), kCopyText, 0, 0},
    {"is_accurate", -1, offsetof(XML_Info, clock_accurate), kCopyBool, 0, 0},
    {"changeable", -1, offsetof(XML_Info, clock_changeable), kCopyBool, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

// Offsets are into XML_MemDef, not XML_Info; this table belongs with the memories list alone.
COPY_RULE XML_InfoListParse::memdef_rule[] = {
    {"id", -1, offsetof(XML_MemDef, id), kCopyText, 0, 0},
    {"type", -1, offsetof(XML_MemDef, type), kCopyEnumConst, kMemtypeEnum, 0},
    {"size", -1, offsetof(XML_MemDef, size), kCopyU32, 0, 0},
    {"is_ro", -1, offsetof(XML_MemDef, is_ro), kCopyBool, 0, 0},
    {"is_wo", -1, offsetof(XML_MemDef, is_wo), kCopyBool, 0, 0},
    {"is_volatile", -1, offsetof(XML_MemDef, is_volatile), kCopyBool, 0, 0},
    {"can_program", -1, offsetof(XML_MemDef, can_program), kCopyBool, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_InfoListParse::meminst_rule[] = {
    {"id", -1, offsetof(XML_MemInst, id), kCopyText, 0, 0},
    {"derived_from", -1, offsetof(XML_MemInst, derived_from), kCopyText, 0, 0},
    {"driver", -1, offsetof(XML_MemInst, driver), kCopyText, 0, 0},
    {"location", -1, offsetof(XML_MemInst, location), kCopyU32, 0, 0},
    {"size", -1, offsetof(XML_MemInst, size), kCopyU32, 0, 0},
    {"enable", -1, offsetof(XML_MemInst, enable), kCopyText, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_InfoListParse::prgflash_rule[] = {
    {"location", -1, offsetof(XML_ProgFlash, location), kCopyU32, 0, 0},
    {"size", -1, offsetof(XML_ProgFlash, size), kCopyU32, 0, 0},
    {"blocksz", -1, offsetof(XML_ProgFlash, blocksz), kCopyU32, 0, 0},
    {"wordsz", -1, offsetof(XML_ProgFlash, wordsz), kCopyU32, 0, 0},
    {"locked", -1, offsetof(XML_ProgFlash, locked), kCopyBool, 0, 0},
    {"selferase", -1, offsetof(XML_ProgFlash, selferase), kCopyBool, 0, 0},
    {"readwhileprog", -1, offsetof(XML_ProgFlash, readwhileprog), kCopyBool, 0, 0},
    {"progwithcode", -1, offsetof(XML_ProgFlash, progwithcode), kCopyBool, 0, 0},
    {"algo_name", -1, offsetof(XML_ProgFlash, algo_name), kCopyText, 0, 0},
    {"maxPrgBuff", -1, offsetof(XML_ProgFlash, maxPrgBuff), kCopyU32, 0, 0},
    {"flash_driver", -1, offsetof(XML_ProgFlash, flash_driver), kCopyText, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_InfoListParse::perinst_rule[] = {
    {"id", -1, offsetof(PERIPH_INST, id), kCopyText, 1, 0},
    {"base", -1, offsetof(PERIPH_INST, base), kCopyU32, 0, 0},
    {"location", -1, offsetof(PERIPH_INST, location), kCopyText, 0, 0},
    {"enable", -1, offsetof(PERIPH_INST, enable), kCopyText, 0, 0},
    {"derived_from", -1, offsetof(PERIPH_INST, derived_from), kCopyText, 1, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

namespace gdbstub {

// Does not unlink the instance, so the caller has to take next first. Texts that were never set
// are null from calloc, which free accepts; the instance itself may not be null.
void PeriphInstFree(PERIPH_INST *instance)
{
    std::free(instance->id);
    std::free(instance->location);
    std::free(instance->enable);
    std::free(instance->derived_from);
    std::free(instance->variant);
    std::free(instance);
}

} // namespace gdbstub

// The names are copied, so the caller's strings need not outlive the reader. A null or empty chip
// turns the chip filter off, and each info of the vendor is then taken.
XML_InfoListParse::XML_InfoListParse(const char *vendor, const char *chip, const char *)
    : vendor_(vendor != nullptr ? vendor : ""), chip_(chip != nullptr ? chip : ""),
      has_chip_(chip != nullptr && chip[0] != '\0')
{
}

XML_InfoListParse::~XML_InfoListParse()
{
    // Names the class because virtual dispatch no longer reaches a further derived class during
    // destruction.
    XML_InfoListParse::XmlFreeData();
}

// Each list is emptied from its head, moving the head on before the record is freed. Pointers
// obtained from infos() are invalid afterwards, and a second call finds empty lists.
void XML_InfoListParse::XmlFreeData()
{
    while (infos_ != nullptr) {
        XML_Info *info = infos_;
        infos_ = info->next;
        // Has to name each owned text of XML_Info; a new text field that is not added here would
        // leak.
        for (char *text : {info->info_name, info->chip, info->proc, info->flash_driver, info->vendor, info->name,
                           info->version, info->family, info->clock_freq, info->peripheral_file})
            std::free(text);
        while (XML_MemDef *m = info->memories) {
            info->memories = m->next;
            std::free(m->id);
            std::free(m);
        }
        while (XML_MemInst *m = info->memory_instances) {
            info->memory_instances = m->next;
            std::free(m->id);
            std::free(m->derived_from);
            std::free(m->driver);
            std::free(m->enable);
            std::free(m);
        }
        while (XML_ProgFlash *f = info->flashes) {
            info->flashes = f->next;
            std::free(f->algo_name);
            std::free(f->flash_driver);
            std::free(f);
        }
        while (PERIPH_INST *p = info->peripheral_instances) {
            info->peripheral_instances = p->next;
            gdbstub::PeriphInstFree(p);
        }
        std::free(info);
    }
    // It pointed into the list just freed, so it may not survive the loop.
    current_ = nullptr;
    XML_BaseParse::XmlFreeData();
}

bool XML_InfoListParse::XSetupForParse()
{
    section_taken_ = true;
    // The stack starts with one entry, 0 for the document, so that the outermost element has a
    // parent to be checked against. Resetting it here also clears what an aborted parse left
    // behind.
    depth_ = 1;
    stack_[0] = 0;
    current_element_ = 0;
    current_ = nullptr;
    pending_text_ = nullptr;
    skip_element_.clear();
    skip_nested_ = 0;
    for (COPY_RULE *rules : {info_rule, link_rule, chip_rule, memdef_rule, meminst_rule, prgflash_rule, perinst_rule})
        COPY_RULEs_AddHash(rules);
    XInstallHandlers(XStartElCB, XEndElCB, XCharDataCB);
    STD_ENUM *memtype = gdbstub::StdEnumCreate("memtype", kMemtype, std::size(kMemtype));
    STD_ENUM *reset = gdbstub::StdEnumCreate("reset", kResetConstants, std::size(kResetConstants));
    // One of the two may have been created, so both are released. Returning false makes
    // XmlInitParser give up with its message about missing handlers.
    if (memtype == nullptr || reset == nullptr) {
        gdbstub::StdEnumFreeList(memtype);
        gdbstub::StdEnumFreeList(reset);
        return false;
    }
    // The order of these two calls gives the enumerations the numbers used in the rule tables.
    XAppendEnumeration(memtype);
    XAppendEnumeration(reset);
    return true;
}

void XML_InfoListParse::XStartElCB(void *user, const XML_Char *name, const XML_Char **attributes)
{
    static_cast<XML_InfoListParse *>(user)->Start(name, attributes);
}

void XML_InfoListParse::XEndElCB(void *user, const XML_Char *name)
{
    static_cast<XML_InfoListParse *>(user)->End(name);
}

void XML_InfoListParse::XCharDataCB(void *user, const XML_Char *text, int length)
{
    auto *self = static_cast<XML_InfoListParse *>(user);
    // White space between elements and text of elements without a pending rule are dropped here.
    // The text is not NUL-terminated, so only length tells where it ends.
    if (!self->skip_element_.empty() || self->pending_text_ == nullptr || length <= 0)
        return;
    // All pieces up to the end tag, at most kMaxText characters.
    const std::size_t room = kMaxText - std::min(kMaxText, self->text_.size());
    // Expat may deliver one run of text in several pieces, so they are joined; what goes beyond
    // the limit is cut off without an error.
    self->text_.append(text, std::min(room, static_cast<std::size_t>(length)));
}

// Adds a zeroed record at the head of the list and fills it from the attributes. T has to be a
// plain structure with a next pointer, and the rules have to hold offsets into that same T, which
// the compiler does not check. Absent attributes stay null or 0. Returns null with the error set
// when memory runs out.
template <typename T>
T *XML_InfoListParse::NewRecord(T *&list, COPY_RULE *rules, const char **attributes)
{
    auto *record = static_cast<T *>(std::calloc(1, sizeof(T)));
    if (record == nullptr) {
        XmlFailInCB("Out of memory reading element %s", "");
        return nullptr;
    }
    // Linked before the copy, so the list already owns the record and XmlFreeData releases it
    // whatever the copying does.
    record->next = list;
    list = record;
    XCopyRules(rules, record, attributes);
    return record;
}

// Pushes the element, then applies the filters and stores data. The push comes first because End
// pops for elements that are filtered out as well.
void XML_InfoListParse::Start(const char *name, const char **attributes)
{
    // After an error, callbacks that still arrive must leave the records and the stack alone.
    if (HasError())
        return;
    if (!skip_element_.empty()) {
        // A skipped element may hold elements of its own name: their end tags must not end the skip.
        if (strcasecmp(name, skip_element_.c_str()) == 0)
            ++skip_nested_;
        return;
    }
    const int element = XLookupElementByName(name, el_names, current_element_, el_nest);
    if (element < 0)
        return;
    // Slot 0 is the document, so with 16 slots at most 15 elements can be open at once.
    if (depth_ >= kStackSize) {
        XmlFailInCB("Element nesting too deep: '%s'.", name);
        return;
    }
    stack_[depth_++] = static_cast<std::uint8_t>(element);
    current_element_ = element;

    if (element == kInfoList) {
        // Compares the value of the first attribute, whatever its name, without regard to case. An
        // infoList with no attributes is not taken.
        section_taken_ = attributes[0] != nullptr && strcasecmp(attributes[1], vendor_.c_str()) == 0;
        return;
    }
    // Elements of another vendor are still on the stack, which keeps the nesting right, but store
    // nothing.
    if (!section_taken_)
        return;

    switch (element) {
    case kInfo: {
        const char *info_name = find_attribute(attributes, "name");
        const bool taken = !has_chip_ || (info_name != nullptr && strcasecmp(info_name, chip_.c_str()) == 0);
        if (!taken) {
            // The element itself has been pushed, but nothing inside it will be. End returns early
            // for the inner end tags and pops once when the skip is over.
            skip_element_ = "info";
            return;
        }
        if (XML_Info *info = NewRecord(infos_, info_rule, attributes))
            current_ = info;
        return;
    }
    case kProcessor:
        // Skipped whole: its name and family children use the same element numbers as those of
        // chip and would overwrite the chip's fields.
        skip_element_ = "processor";
        return;
    // Only a container: being on the stack as the parent of what follows is all it needs.
    case kChip:
        return;
    default:
        break;
    }
    if (current_ != nullptr)
        start_info_element(element, attributes);
}

// An element inside the chosen chip's info: its attributes copied into the
// record, or a record of its own for memories, flash and peripherals.
void XML_InfoListParse::start_info_element(int element, const char **attributes)
{
    switch (element) {
    case kVendor:
    case kName:
    case kFamily:
        // Finds the rule whose name equals the element's and leaves it pending; the text itself
        // arrives later through XCharDataCB and is stored by End.
        for (const COPY_RULE *r = chip_rule; r->name != nullptr; ++r)
            if (strcasecmp(r->name, el_names[element]) == 0)
                pending_text_ = r;
        pending_element_ = element;
        text_.clear();
        // This element carries attributes besides its text, such as ver, which go into the same
        // record.
        if (element == kName)
            XCopyRules(chip_rule, current_, attributes);
        break;
    case kReset:
    case kClock:
        XCopyRules(chip_rule, current_, attributes);
        break;
    case kLink:
        XCopyRules(link_rule, current_, attributes);
        break;
    case kMemory:
        NewRecord(current_->memories, memdef_rule, attributes);
        break;
    case kMemoryInstance:
        NewRecord(current_->memory_instances, meminst_rule, attributes);
        break;
    case kProgFlash:
        NewRecord(current_->flashes, prgflash_rule, attributes);
        break;
    case kPeripheralInstance:
        NewRecord(current_->peripheral_instances, perinst_rule, attributes);
        break;
    default:
        break;
    }
}

// Mirrors Start: first settles a skip, then stores pending text, then pops. The text has to be
// handled before the pop, because the test compares current_element_ with the element being
// closed.
void XML_InfoListParse::End(const char *name)
{
    if (depth_ <= 0 || HasError())
        return;
    if (!skip_element_.empty()) {
        if (strcasecmp(name, skip_element_.c_str()) != 0)
            return;
        // For an info nested in a skipped info the count is 1: the first end tag lowers it to 0,
        // and the second ends the skip.
        if (skip_nested_ > 0) {
            --skip_nested_;
            return;
        }
        skip_element_.clear();
    }
    if (pending_text_ != nullptr && current_element_ == pending_element_) {
        const COPY_RULE *rule = pending_text_;
        pending_text_ = nullptr;
        // An element without text leaves its field as it was, which is null in a fresh record.
        if (!text_.empty() && current_ != nullptr)
            XCopyOneRule(*rule, current_, text_.c_str());
    }
    --depth_;
    // Closing name inside chip leaves the stack at 0, 1, 2, 3, so current_element_ becomes 3, chip
    // again.
    current_element_ = depth_ > 0 ? stack_[depth_ - 1] : 0;
}
