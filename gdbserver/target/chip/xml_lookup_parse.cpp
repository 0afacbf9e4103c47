/*
 * Reads a directory of boards, chips and rtoses into three linked lists, keeping only entries in
 * sections of one vendor. All data comes from attributes, so the start callback does the whole
 * work and needs no element stack. The one piece of state between callbacks is section_taken_, set
 * by a section element and consulted by the entries after it. Rule tables map attributes to text
 * fields, which the reader owns until XmlFreeData.
 */
#include "gdbserver/target/chip/xml_lookup_parse.h"

#include <cstddef>
#include <cstdlib>
#include <strings.h>

namespace {

// The numbers index el_names and kAnyNesting, so a new element needs an entry at the same position
// in both.
enum LookupElement { kDirectory = 1, kBoards, kChips, kRtoses, kBoard, kChip, kRtos };

// Every element may appear at any depth.
const std::uint32_t kAnyNesting[] = {0, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};

// Frees the listed text members but not the record, which the caller still needs to reach. Absent
// attributes left null pointers, which free accepts.
template <typename T>
void free_texts(T *record, std::initializer_list<char * T::*> fields)
{
    for (auto f : fields)
        std::free(record->*f);
}

} // namespace

const char *const XML_LookupParse::el_names[] = {"",      "directory", "boards", "chips", "rtoses",
                                                 "board", "chip",      "rtos",   nullptr};

// Offsets are into XML_LookupBoard. Each text field named here also has to appear in the list
// XmlFreeData passes to free_texts, or it would leak; the same holds for the two tables below.
COPY_RULE XML_LookupParse::board_rule[] = {
    {"name", -1, offsetof(XML_LookupBoard, name), kCopyText, 0, 0},
    {"xml_file", -1, offsetof(XML_LookupBoard, xml_file), kCopyText, 0, 0},
    {"chip", -1, offsetof(XML_LookupBoard, chip), kCopyText, 0, 0},
    {"description", -1, offsetof(XML_LookupBoard, description), kCopyText, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_LookupParse::chip_rule[] = {
    {"name", -1, offsetof(XML_LookupChip, name), kCopyText, 0, 0},
    {"xml_file", -1, offsetof(XML_LookupChip, xml_file), kCopyText, 0, 0},
    {"proc", -1, offsetof(XML_LookupChip, proc), kCopyText, 0, 0},
    {"description", -1, offsetof(XML_LookupChip, description), kCopyText, 0, 0},
    {"default", -1, offsetof(XML_LookupChip, default_), kCopyText, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_LookupParse::rtos_rule[] = {
    {"name", -1, offsetof(XML_LookupRtos, name), kCopyText, 0, 0},
    {"xml_file", -1, offsetof(XML_LookupRtos, xml_file), kCopyText, 0, 0},
    {"chip", -1, offsetof(XML_LookupRtos, chip), kCopyText, 0, 0},
    {"board", -1, offsetof(XML_LookupRtos, board), kCopyText, 0, 0},
    {"sym_match", -1, offsetof(XML_LookupRtos, sym_match), kCopyText, 0, 0},
    {"description", -1, offsetof(XML_LookupRtos, description), kCopyText, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

// A null vendor becomes an empty string, which matches only a section whose first attribute value
// is empty.
XML_LookupParse::XML_LookupParse(const char *vendor) : vendor_(vendor != nullptr ? vendor : "") {}

XML_LookupParse::~XML_LookupParse()
{
    XML_LookupParse::XmlFreeData();
}

void XML_LookupParse::XmlFreeData()
{
    // The next pointer is read before the record is freed, and the head moves along, so each list
    // ends up null and a second call does nothing.
    while (boards_ != nullptr) {
        XML_LookupBoard *next = boards_->next;
        free_texts(boards_, {&XML_LookupBoard::name, &XML_LookupBoard::xml_file, &XML_LookupBoard::chip,
                             &XML_LookupBoard::description});
        std::free(boards_);
        boards_ = next;
    }
    while (chips_ != nullptr) {
        XML_LookupChip *next = chips_->next;
        free_texts(chips_, {&XML_LookupChip::name, &XML_LookupChip::xml_file, &XML_LookupChip::proc,
                            &XML_LookupChip::description, &XML_LookupChip::default_});
        std::free(chips_);
        chips_ = next;
    }
    while (rtoses_ != nullptr) {
        XML_LookupRtos *next = rtoses_->next;
        free_texts(rtoses_, {&XML_LookupRtos::name, &XML_LookupRtos::xml_file, &XML_LookupRtos::chip,
                             &XML_LookupRtos::board, &XML_LookupRtos::sym_match, &XML_LookupRtos::description});
        std::free(rtoses_);
        rtoses_ = next;
    }
    XML_BaseParse::XmlFreeData();
}

bool XML_LookupParse::XSetupForParse()
{
    // Entries that come before the first section element are ignored, and a choice left from an
    // earlier parse is forgotten.
    section_taken_ = false;
    COPY_RULEs_AddHash(board_rule);
    COPY_RULEs_AddHash(chip_rule);
    COPY_RULEs_AddHash(rtos_rule);
    // No character data handler is installed, so text between tags is dropped.
    XInstallHandlers(XStartElCB, XEndElCB, nullptr);
    return true;
}

// Closing a section changes nothing: its choice holds until the next boards, chips or rtoses
// element starts.
void XML_LookupParse::XEndElCB(void *, const XML_Char *) {}

void XML_LookupParse::XStartElCB(void *user, const XML_Char *name, const XML_Char **attributes)
{
    auto *self = static_cast<XML_LookupParse *>(user);
    if (self->HasError())
        return;
    // The parent is always given as 0, and the masks have all bits set, so the lookup depends on
    // the name alone.
    const int element = self->XLookupElementByName(name, el_names, 0, kAnyNesting);
    switch (element) {
    case kBoards:
    case kChips:
    case kRtoses:
        // A vendor section: taken when its first attribute names our vendor.
        self->section_taken_ = attributes[0] != nullptr && strcasecmp(attributes[1], self->vendor_.c_str()) == 0;
        break;
    case kBoard:
        if (self->section_taken_) {
            // Zeroed memory makes absent attributes null, which XmlFreeData relies on.
            auto *r = static_cast<XML_LookupBoard *>(std::calloc(1, sizeof(XML_LookupBoard)));
            if (r == nullptr)
                return self->XmlFailInCB("Out of memory reading element %s", name);
            // Linked at the head before the attributes are copied, so the list owns the record
            // from the start. The lists therefore run in reverse file order.
            r->next = self->boards_;
            self->boards_ = r;
            self->XCopyRules(board_rule, r, attributes);
        }
        break;
    case kChip:
        // The test is on the latest section of whatever kind, so a chip entry follows the vendor
        // of the section element started last.
        if (self->section_taken_) {
            auto *r = static_cast<XML_LookupChip *>(std::calloc(1, sizeof(XML_LookupChip)));
            if (r == nullptr)
                return self->XmlFailInCB("Out of memory reading element %s", name);
            r->next = self->chips_;
            self->chips_ = r;
            self->XCopyRules(chip_rule, r, attributes);
        }
        break;
    case kRtos:
        if (self->section_taken_) {
            auto *r = static_cast<XML_LookupRtos *>(std::calloc(1, sizeof(XML_LookupRtos)));
            if (r == nullptr)
                return self->XmlFailInCB("Out of memory reading element %s", name);
            r->next = self->rtoses_;
            self->rtoses_ = r;
            self->XCopyRules(rtos_rule, r, attributes);
        }
        break;
    // Covers directory, which only encloses the sections, and names the lookup does not find.
    default:
        break;
    }
}
