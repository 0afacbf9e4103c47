/*
 * Carries out the shared steps between Expat and the records: feeding text, checking elements,
 * copying attributes and keeping the outcome. Rule tables drive the copying: COPY_RULEs_AddHash
 * first gives the rules their ids, then XCopyRules writes defaults, matches attributes by id and
 * passes each value to XCopyOneRule. A bad value or nesting goes through XmlFailInCB or
 * fail_value, which stop Expat and record the line, so that the Parse call in XmlFeedParser fails
 * as well. Error and warning state lasts until XmlFreeData clears it.
 */
#include "gdbserver/target/chip/xml_base_parse.h"

#include "gdbserver/common/output_routine.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace gdbstub {

const XML_Expat g_xml_expat;

bool XmlStartsWithNoCase(const char *text, const char *word)
{
    return strncasecmp(text, word, std::strlen(word)) == 0;
}

} // namespace gdbstub

XML_BaseParse::XML_BaseParse() = default;

XML_BaseParse::~XML_BaseParse()
{
    // The qualified call shows that just this class's clean-up runs here: a derived reader is
    // already destroyed by now and must have freed its own lists.
    XML_BaseParse::XmlFreeData();
}

void XML_BaseParse::XmlFreeData()
{
    // Each pointer is nulled after its release, so that a second call, such as the destructor's
    // after an explicit one, frees nothing twice.
    if (parser_ != nullptr) {
        gdbstub::g_xml_expat.ParserFree(parser_);
        parser_ = nullptr;
    }
    gdbstub::StdEnumFreeList(enumerations_);
    enumerations_ = nullptr;
    if (owns_data_)
        std::free(data_);
    data_ = nullptr;
    owns_data_ = false;
    error_ = false;
    error_line_ = 0;
    error_format_ = "(unset error)";
    error_argument_.clear();
    error_number_ = 0;
    warning_ = false;
    warning_text_[0] = '\0';
}

bool XML_BaseParse::XSetupForParse()
{
    return false;
}

STD_ENUM *XML_BaseParse::XTakeEnumerations()
{
    STD_ENUM *list = enumerations_;
    enumerations_ = nullptr;
    return list;
}

void XML_BaseParse::XAppendEnumeration(STD_ENUM *e)
{
    // Following the address of the link makes an empty list the same case as a filled one. Adding
    // at the end keeps the positions of earlier enumerations, which kCopyEnumName stores in
    // records.
    STD_ENUM **link = &enumerations_;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = e;
}

void XML_BaseParse::XSetError(int line, const char *format, const char *argument)
{
    // The first error wins: stopping Expat inside a callback makes Parse fail afterwards too, and
    // that general error must not replace the precise one.
    if (error_)
        return;
    error_ = true;
    error_line_ = line;
    // The format is kept as a pointer and must outlive the error state, as a string literal does.
    // The argument is copied because it may be attribute text, which Expat keeps just for the
    // callback.
    error_format_ = format;
    error_argument_ = argument != nullptr ? argument : "";
}

void XML_BaseParse::XSetErrorNumber(int line, const char *format, std::uint32_t number)
{
    // Without this check a later number would replace the one belonging to the first error, as the
    // check in XSetError does not cover error_number_.
    if (error_)
        return;
    XSetError(line, format, "");
    error_number_ = number;
}

void XML_BaseParse::XSetWarning(const char *format, const char *argument)
{
    if (warning_)
        return;
    warning_ = true;
    std::snprintf(warning_text_, sizeof warning_text_, format, argument != nullptr ? argument : "");
}

std::string XML_BaseParse::ErrorText() const
{
    // Formats are the reader's own texts with one %s or one %u.
    const bool numeric = std::strstr(error_format_, "%u") != nullptr;
    char stack[256];
    int needed = numeric ? std::snprintf(stack, sizeof stack, error_format_, error_number_)
                         : std::snprintf(stack, sizeof stack, error_format_, error_argument_.c_str());
    if (needed < 0)
        return error_format_;
    if (static_cast<std::size_t>(needed) < sizeof stack)
        return stack;
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(text.data(), text.size(), error_format_, error_argument_.c_str());
    text.resize(static_cast<std::size_t>(needed));
    return text;
}

int XML_BaseParse::XNameId(const char *name)
{
    if (!names_.allocated()) {
        WrapperFprintf(stderr, "Nx: can't find the hash of '%s' - no hash table allocated\n", name ? name : "");
        return -1;
    }
    return names_.Lookup(name);
}

void XML_BaseParse::COPY_RULEs_AddHash(COPY_RULE *rules)
{
    for (COPY_RULE *r = rules; r->name != nullptr; ++r)
        r->id = XNameId(r->name);
}

bool XML_BaseParse::XmlFeedParser(const char *data, int length)
{
    if (parser_ == nullptr) {
        XSetError(-1, "Parser not initialized.", nullptr);
        return false;
    }
    if (gdbstub::g_xml_expat.Parse(parser_, data, length, length == 0) == XML_STATUS_ERROR) {
        XSetError(gdbstub::g_xml_expat.GetCurrentLineNumber(parser_), "%s",
                  gdbstub::g_xml_expat.ErrorString(gdbstub::g_xml_expat.GetErrorCode(parser_)));
        return false;
    }
    return true;
}

void XML_BaseParse::XmlFailInCB(const char *format, const char *argument)
{
    int line = 0;
    if (parser_ != nullptr) {
        line = gdbstub::g_xml_expat.GetCurrentLineNumber(parser_);
        // The stop cannot be resumed, yet Expat may still deliver some callbacks before Parse
        // returns; XCopyRules therefore refuses to work once error_ is set.
        gdbstub::g_xml_expat.StopParser(parser_, false);
    }
    XSetError(line, format, argument);
}

void XML_BaseParse::XInstallHandlers(XML_StartElementHandler start, XML_EndElementHandler end,
                                     XML_CharacterDataHandler text)
{
    if (parser_ == nullptr)
        return;
    gdbstub::g_xml_expat.SetElementHandler(parser_, start, end);
    if (text != nullptr)
        gdbstub::g_xml_expat.SetCharacterDataHandler(parser_, text);
}

int XML_BaseParse::XLookupElementByName(const char *name, const char *const *el_names, int current,
                                        const std::uint32_t *nest)
{
    int index = -1;
    for (int i = 1; el_names[i] != nullptr; ++i) {
        if (strcasecmp(el_names[i], name) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        XmlFailInCB("Invalid top level element name '%s' - not known.", name);
        return -1;
    }
    if (nest != nullptr) {
        // For a start tag, current is the enclosing element's index and picks one bit of the mask:
        // with current 2, nest[index] must contain 4. Above 31 the shift would be undefined, so
        // such an index is refused.
        if (current < 0 || current > 31 || (nest[index] & (1u << current)) == 0) {
            XmlFailInCB("Element enclosed in invalid element nesting: '%s'.", name);
            return -1;
        }
    } else if (index != current) {
        XmlFailInCB("Not ending same type as nested within: '%s'.", name);
        return -1;
    }
    return index;
}

namespace {

template <typename T>
T &field(void *record, std::size_t offset)
{
    return *reinterpret_cast<T *>(static_cast<char *>(record) + offset);
}

bool allowed(std::uint32_t mask, std::uint32_t value)
{
    // An empty mask allows every value; otherwise bit n allows value n, so 0x116 admits 1, 2, 4
    // and 8. The range test comes first because a shift by 32 or more is undefined.
    return mask == 0 || (value <= 31 && (mask >> value) & 1u);
}

// "[5]" or "[2:1]" (either order): low and high bit.
bool parse_bit_range(const char *text, std::uint32_t &low, std::uint32_t &high)
{
    const char *p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    if (*p++ != '[')
        return false;
    const char *end;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    std::uint32_t a = gdbstub::XmlParseNumber(p, &end);
    std::uint32_t b = a;
    p = end;
    if (*p == ':') {
        ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        b = gdbstub::XmlParseNumber(p, &end);
        p = end;
    }
    // Both bits are later stored in single bytes, hence the limit of 255. Text after the closing
    // bracket is not looked at.
    if (*p != ']' || a > 255 || b > 255)
        return false;
    low = a < b ? a : b;
    high = a < b ? b : a;
    return true;
}

} // namespace

bool XML_BaseParse::XCopyOneRule(const COPY_RULE &rule, void *record, const char *value)
{
    switch (rule.type) {
    case kCopyIgnore:
        return true;
    case kCopyText: {
        char *&text = field<char *>(record, rule.offset);
        // Copied before the old text is freed, so a failed allocation leaves the field as it was.
        // The field must hold null or heap text beforehand.
        char *copy = strdup(value);
        if (copy == nullptr) {
            XmlFailInCB("Out of memory copying attr: %s", rule.name);
            return false;
        }
        std::free(text);
        text = copy;
        return true;
    }
    case kCopyTextInPlace: {
        if (rule.def == 0)
            return true;
        char *array = &field<char>(record, rule.offset);
        // strncpy writes no terminator when the value fills the limit, so the last byte is set
        // separately. With a def of 16, at most 15 characters are kept.
        std::strncpy(array, value, rule.def - 1);
        array[rule.def - 1] = '\0';
        return true;
    }
    case kCopyBitRange: {
        std::uint32_t low, high;
        if (!parse_bit_range(value, low, high)) {
            XmlFailInCB("Invalid bit attr value: must be [0] or [2:1] form: %s", value);
            return false;
        }
        field<std::uint8_t>(record, rule.offset) = static_cast<std::uint8_t>(low);
        field<std::uint8_t>(record, rule.offset + 1) = static_cast<std::uint8_t>(high);
        return true;
    }
    case kCopyBool: {
        std::uint8_t flag;
        if (strcasecmp(value, "true") == 0 || std::strcmp(value, "1") == 0)
            flag = 1;
        else if (strcasecmp(value, "false") == 0 || std::strcmp(value, "0") == 0)
            flag = 0;
        else {
            XmlFailInCB("Invalid true/false value for attr: %s.", value);
            return false;
        }
        field<std::uint8_t>(record, rule.offset) = flag;
        return true;
    }
    case kCopyU32List:
        return copy_u32_list(rule, record, value);
    case kCopyEnumName: {
        const int position = gdbstub::StdEnumFind(enumerations_, value);
        if (position < 0) {
            XmlFailInCB("Unknown enum name - not built-in or defined locally: %s", value);
            return false;
        }
        field<std::uint32_t>(record, rule.offset) = static_cast<std::uint32_t>(position);
        // A rule of this kind needs a format word four bytes before its position field; naming an
        // enumeration switches that format to enum as well.
        field<std::uint32_t>(record, rule.offset - 4) = kFormatEnum;
        return true;
    }
    case kCopyFormat:
    case kCopyEnumConst:
        return copy_named_value(rule, record, value);
    default: { // kCopyU8, kCopyU32 and other number kinds
        const std::uint32_t v = gdbstub::XmlParseNumber(value);
        if (!allowed(rule.aux, v))
            return fail_value(v);
        if (rule.type == kCopyU8)
            field<std::uint8_t>(record, rule.offset) = static_cast<std::uint8_t>(v);
        else
            field<std::uint32_t>(record, rule.offset) = v;
        return true;
    }
    }
}

// A format name, or a constant of the rule's enumeration, as its number.
bool XML_BaseParse::copy_named_value(const COPY_RULE &rule, void *record, const char *value)
{
    if (rule.type == kCopyFormat) {
        static const char *const names[] = {"hex", "hex0x", "decimal", "binary", "enum"};
        // The index in names is the number stored, so "binary" gives 3 and reordering the names
        // would change the records.
        for (std::uint32_t i = 0; i < 5; ++i) {
            if (strcasecmp(value, names[i]) == 0) {
                field<std::uint32_t>(record, rule.offset) = i;
                return true;
            }
        }
        XmlFailInCB("Invalid format value. Must be one of hex,hex0x,decimal,binary,enum: %s", value);
        return false;
    }
    const STD_ENUM *e = gdbstub::StdEnumAt(enumerations_, rule.aux);
    for (std::uint32_t i = 0; e != nullptr && i < e->count; ++i) {
        if (strcasecmp(e->constants[i].name, value) == 0) {
            field<std::uint32_t>(record, rule.offset) = e->constants[i].value;
            return true;
        }
    }
    XmlFailInCB("Unknown enum constant, not found in predefined list: %s", value);
    return false;
}

// Numbers separated by commas or blanks into the field's rule.def words.
bool XML_BaseParse::copy_u32_list(const COPY_RULE &rule, void *record, const char *value)
{
    const char *p = value;
    std::uint32_t count = 0;
    for (;;) {
        while (*p == ',' || std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '\0')
            break;
        const char *end;
        const std::uint32_t v = gdbstub::XmlParseNumber(p, &end);
        // Text that yields no number ends the list quietly and keeps the words stored so far;
        // without this exit the loop would not advance.
        if (end == p)
            break;
        p = end;
        if (!allowed(rule.aux, v))
            return fail_value(v);
        if (count >= rule.def) {
            // The field holds rule.def words; the rest are dropped.
            XSetWarning("Too many values for attr %s", rule.name);
            break;
        }
        field<std::uint32_t>(record, rule.offset + 4 * count) = v;
        ++count;
    }
    return true;
}

// A number the rule does not allow stops the parse with its line.
bool XML_BaseParse::fail_value(std::uint32_t v)
{
    if (parser_ != nullptr)
        gdbstub::g_xml_expat.StopParser(parser_, false);
    XSetErrorNumber(parser_ ? gdbstub::g_xml_expat.GetCurrentLineNumber(parser_) : 0, "Invalid value for attr: %u", v);
    return false;
}

// Works in three passes: defaults, then attributes, then the check for required texts. The rules
// must have their ids beforehand, since attributes are matched by id and not by name.
bool XML_BaseParse::XCopyRules(COPY_RULE *rules, void *record, const char **attributes)
{
    if (error_)
        return false;
    for (COPY_RULE *r = rules; r->name != nullptr; ++r) {
        switch (r->type) {
        case kCopyU8:
            field<std::uint8_t>(record, r->offset) = static_cast<std::uint8_t>(r->def);
            break;
        case kCopyBitRange:
            // The default packs both bits, the low one in the low byte: 0x1F00 means bits 0 to 31.
            field<std::uint8_t>(record, r->offset) = static_cast<std::uint8_t>(r->def);
            field<std::uint8_t>(record, r->offset + 1) = static_cast<std::uint8_t>(r->def >> 8);
            break;
        case kCopyBool:
            if (r->def != 0)
                field<std::uint8_t>(record, r->offset) = 1;
            break;
        // These kinds get no default, so the field keeps what the caller put there unless an
        // attribute sets it. Text in place and number lists use def as the field's size instead.
        case kCopyIgnore:
        case kCopyText:
        case kCopyTextInPlace:
        case kCopyU32List:
        case kCopyEnumName:
        case kCopyFormat:
        case kCopyEnumConst:
            break;
        default:
            field<std::uint32_t>(record, r->offset) = r->def;
            break;
        }
    }
    for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
        const int id = XNameId(a[0]);
        const COPY_RULE *rule = nullptr;
        for (COPY_RULE *r = rules; id >= 0 && r->name != nullptr; ++r) {
            if (r->id == id) {
                rule = r;
                break;
            }
        }
        if (rule == nullptr) {
            XSetWarning("Unknown attribute %s", a[0]);
            continue;
        }
        if (!XCopyOneRule(*rule, record, a[1] != nullptr ? a[1] : ""))
            return false;
    }
    for (COPY_RULE *r = rules; r->name != nullptr; ++r) {
        // An aux of 1 marks a text as required. The test relies on the field being null before the
        // copy; an empty attribute passes, because it is stored as an allocated empty string.
        if (r->type == kCopyText && r->aux == 1 && field<char *>(record, r->offset) == nullptr) {
            XmlFailInCB("Missing required attr for element: '%s'", r->name);
            return false;
        }
    }
    return true;
}
