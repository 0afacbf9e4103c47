#include "gdbserver/target/chip/xml_reg_parse.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

enum RegElement { kSystem = 1, kEnumeration, kEnum, kPeripheral, kPeripheralInstance, kGroup, kRegister, kField };

constexpr std::uint32_t bit(int element)
{
    return 1u << element;
}
constexpr std::uint32_t kSizes124 = bit(1) | bit(2) | bit(4);

const gdbstub::EnumConstInit kDisEna[] = {{"disabled", 0}, {"enabled", 1}};
const gdbstub::EnumConstInit kFalseTrue[] = {{"false", 0}, {"true", 1}};
const gdbstub::EnumConstInit kOffOn[] = {{"off", 0}, {"on", 1}};

static_assert(offsetof(PERIPH_REG, enum_) == offsetof(PERIPH_REG, format) + 4);
static_assert(offsetof(PERIPH_FIELD, enum_) == offsetof(PERIPH_FIELD, format) + 4);

bool has_attribute(const char **attributes, const char *name)
{
    for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2)
        if (strcasecmp(a[0], name) == 0)
            return true;
    return false;
}

bool is_white(const char *text, int length)
{
    for (int i = 0; i < length; ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

char *heap_printf(const char *format, const char *a, const char *b)
{
    const int n = std::snprintf(nullptr, 0, format, a, b);
    auto *text = static_cast<char *>(std::malloc(static_cast<std::size_t>(n > 0 ? n : 0) + 1));
    if (text != nullptr)
        std::snprintf(text, static_cast<std::size_t>(n > 0 ? n : 0) + 1, format, a, b);
    return text;
}

char *copy_text(const char *text)
{
    return text != nullptr ? strdup(text) : nullptr;
}

void free_field(PERIPH_FIELD *f)
{
    std::free(f->id);
    std::free(f->description);
    std::free(f->enableFor);
    std::free(f);
}

void free_register(PERIPH_REG *r)
{
    while (PERIPH_FIELD *f = r->fields) {
        r->fields = f->next;
        free_field(f);
    }
    std::free(r->id);
    std::free(r->description);
    std::free(r->displayName);
    std::free(r->enableFor);
    std::free(r->affects);
    std::free(r);
}

void free_group(PERIPH_GROUP *g)
{
    while (PERIPH_REG *r = g->registers) {
        g->registers = r->next;
        free_register(r);
    }
    std::free(g->id);
    std::free(g->description);
    std::free(g->enable);
    std::free(g->enableFor);
    std::free(g);
}

bool holds(const char *condition, const char *suffix)
{
    return condition == nullptr || gdbstub::EnableForHolds(condition, suffix);
}

bool uses_enable_for(const PERIPH *p)
{
    for (const PERIPH_GROUP *g = p->groups; g != nullptr; g = g->next) {
        if (g->enableFor != nullptr)
            return true;
        for (const PERIPH_REG *r = g->registers; r != nullptr; r = r->next) {
            if (r->enableFor != nullptr)
                return true;
            for (const PERIPH_FIELD *f = r->fields; f != nullptr; f = f->next)
                if (f->enableFor != nullptr)
                    return true;
        }
    }
    return false;
}

// A copy of the peripheral with the groups, registers and fields that exist
// for the suffix; no instances.
PERIPH *copy_variant(const PERIPH *p, const char *suffix)
{
    auto *copy = static_cast<PERIPH *>(std::calloc(1, sizeof(PERIPH)));
    if (copy == nullptr)
        return nullptr;
    *copy = *p;
    copy->next = nullptr;
    copy->groups = nullptr;
    copy->instances = nullptr;
    copy->id = copy_text(p->id);
    copy->description = copy_text(p->description);
    copy->partOf = copy_text(p->partOf);
    copy->enable = copy_text(p->enable);
    PERIPH_GROUP **group_link = &copy->groups;
    for (const PERIPH_GROUP *g = p->groups; g != nullptr; g = g->next) {
        if (!holds(g->enableFor, suffix))
            continue;
        auto *gc = static_cast<PERIPH_GROUP *>(std::calloc(1, sizeof(PERIPH_GROUP)));
        if (gc == nullptr) {
            gdbstub::PeriphFree(copy);
            return nullptr;
        }
        *gc = *g;
        gc->next = nullptr;
        gc->registers = nullptr;
        gc->id = copy_text(g->id);
        gc->description = copy_text(g->description);
        gc->enable = copy_text(g->enable);
        gc->enableFor = copy_text(g->enableFor);
        *group_link = gc;
        group_link = &gc->next;
        PERIPH_REG **reg_link = &gc->registers;
        for (const PERIPH_REG *r = g->registers; r != nullptr; r = r->next) {
            if (!holds(r->enableFor, suffix))
                continue;
            auto *rc = static_cast<PERIPH_REG *>(std::calloc(1, sizeof(PERIPH_REG)));
            if (rc == nullptr) {
                gdbstub::PeriphFree(copy);
                return nullptr;
            }
            *rc = *r;
            rc->next = nullptr;
            rc->fields = nullptr;
            rc->group = gc;
            rc->id = copy_text(r->id);
            rc->description = copy_text(r->description);
            rc->displayName = copy_text(r->displayName);
            rc->enableFor = copy_text(r->enableFor);
            rc->affects = copy_text(r->affects);
            *reg_link = rc;
            reg_link = &rc->next;
            PERIPH_FIELD **field_link = &rc->fields;
            for (const PERIPH_FIELD *f = r->fields; f != nullptr; f = f->next) {
                if (!holds(f->enableFor, suffix))
                    continue;
                auto *fc = static_cast<PERIPH_FIELD *>(std::calloc(1, sizeof(PERIPH_FIELD)));
                if (fc == nullptr) {
                    gdbstub::PeriphFree(copy);
                    return nullptr;
                }
                *fc = *f;
                fc->next = nullptr;
                fc->id = copy_text(f->id);
                fc->description = copy_text(f->description);
                fc->enableFor = copy_text(f->enableFor);
                *field_link = fc;
                field_link = &fc->next;
            }
        }
    }
    return copy;
}

// Case-insensitive comparison of a whole text with the first length characters of term.
int compare_term(const char *text, const char *term, std::size_t length)
{
    for (std::size_t i = 0;; ++i) {
        const int a = std::tolower(static_cast<unsigned char>(text[i]));
        const int b = i < length ? std::tolower(static_cast<unsigned char>(term[i])) : 0;
        if (a != b || a == 0)
            return a - b;
    }
}

std::size_t base_length(const char *id)
{
    const char *cut = std::strchr(id, '_');
    return cut != nullptr ? static_cast<std::size_t>(cut - id) : std::strlen(id);
}

} // namespace

namespace gdbstub {

bool EnableForHolds(const char *condition, const char *suffix)
{
    if (condition == nullptr || suffix == nullptr)
        return false;
    const char *p = condition;
    while (*p != '\0') {
        while (*p == ' ')
            ++p;
        const char *end = std::strchr(p, ',');
        if (end == nullptr)
            end = p + std::strlen(p);
        std::size_t length = static_cast<std::size_t>(end - p);
        const char *term = p;
        char op = '=';
        if (length >= 2 && term[0] == '!' && term[1] == '=') {
            op = '!';
            term += 2;
            length -= 2;
        } else if (length >= 1 && (term[0] == '=' || term[0] == '<' || term[0] == '>')) {
            op = term[0];
            term += 1;
            length -= 1;
        }
        const int c = compare_term(suffix, term, length);
        if ((op == '=' && c == 0) || (op == '!' && c != 0) || (op == '<' && c < 0) || (op == '>' && c > 0))
            return true;
        if (*end == '\0')
            break;
        p = end + 1;
    }
    return false;
}

void PeriphFree(PERIPH *p)
{
    while (PERIPH_GROUP *g = p->groups) {
        p->groups = g->next;
        free_group(g);
    }
    while (PERIPH_INST *i = p->instances) {
        p->instances = i->next;
        PeriphInstFree(i);
    }
    std::free(p->id);
    std::free(p->description);
    std::free(p->partOf);
    std::free(p->enable);
    std::free(p);
}

} // namespace gdbstub

const char *const XML_RegParse::el_names[] = {
    "", "system", "enumeration", "enum", "peripheral", "peripheralInstance", "group", "register", "field", nullptr};

const std::uint32_t XML_RegParse::el_nest[] = {
    0,
    bit(0),                         // system: the document
    bit(kSystem),                   // enumeration
    bit(kEnumeration),              // enum
    bit(kSystem),                   // peripheral
    bit(kSystem),                   // peripheralInstance
    bit(kPeripheral),               // group
    bit(kPeripheral) | bit(kGroup), // register
    bit(kRegister),                 // field
};

COPY_RULE XML_RegParse::enum_rule[] = {
    {"id", -1, offsetof(STD_ENUM, id), kCopyTextInPlace, 1, sizeof(STD_ENUM::id)},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_RegParse::enumconst_rule[] = {
    {"name", -1, offsetof(ENUM_CONST, name), kCopyTextInPlace, 1, sizeof(ENUM_CONST::name)},
    {"value", -1, offsetof(ENUM_CONST, value), kCopyU32, 0, 0},
    {"display", -1, offsetof(ENUM_CONST, display), kCopyBool, 0, 0},
    {"description", -1, offsetof(ENUM_CONST, description), kCopyTextInPlace, 0, sizeof(ENUM_CONST::description)},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_RegParse::periph_rule[] = {
    {"id", -1, offsetof(PERIPH, id), kCopyText, 1, 0},
    {"description", -1, offsetof(PERIPH, description), kCopyText, 0, 0},
    {"partOf", -1, offsetof(PERIPH, partOf), kCopyText, 0, 0},
    {"enable", -1, offsetof(PERIPH, enable), kCopyText, 0, 0},
    {"size", -1, offsetof(PERIPH, size), kCopyU32, 0, 0},
    {"stride", -1, offsetof(PERIPH, stride), kCopyU8, kSizes124, 4},
    {"defRegSize", -1, offsetof(PERIPH, defRegSize), kCopyU8, kSizes124, 4},
    {"readRegSize", -1, offsetof(PERIPH, readRegSize), kCopyBool, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_RegParse::perinst_rule[] = {
    {"id", -1, offsetof(PERIPH_INST, id), kCopyText, 1, 0},
    {"base", -1, offsetof(PERIPH_INST, base), kCopyU32, 0, 0},
    {"location", -1, offsetof(PERIPH_INST, location), kCopyText, 0, 0},
    {"enable", -1, offsetof(PERIPH_INST, enable), kCopyText, 0, 0},
    {"derived_from", -1, offsetof(PERIPH_INST, derived_from), kCopyText, 1, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_RegParse::group_rule[] = {
    {"id", -1, offsetof(PERIPH_GROUP, id), kCopyText, 1, 0},
    {"description", -1, offsetof(PERIPH_GROUP, description), kCopyText, 0, 0},
    {"offset", -1, offsetof(PERIPH_GROUP, offset), kCopyU32, 0, 0},
    {"size", -1, offsetof(PERIPH_GROUP, size), kCopyU32, 0, 0},
    {"enable", -1, offsetof(PERIPH_GROUP, enable), kCopyText, 0, 0},
    {"enableFor", -1, offsetof(PERIPH_GROUP, enableFor), kCopyText, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_RegParse::reg_rule[] = {
    {"id", -1, offsetof(PERIPH_REG, id), kCopyText, 1, 0},
    {"description", -1, offsetof(PERIPH_REG, description), kCopyText, 0, 0},
    {"offset", -1, offsetof(PERIPH_REG, offset), kCopyU32, 0, 0},
    {"opcode", -1, offsetof(PERIPH_REG, opcode), kCopyU32List, 0, 2},
    {"size", -1, offsetof(PERIPH_REG, size), kCopyU8, 0, 0},
    {"bitSize", -1, offsetof(PERIPH_REG, bitSize), kCopyU8, 0xFFFFFFFF, 0},
    {"readOnly", -1, offsetof(PERIPH_REG, readOnly), kCopyBool, 0, 0},
    {"readVolatile", -1, offsetof(PERIPH_REG, readVolatile), kCopyBool, 0, 0},
    {"writeOnly", -1, offsetof(PERIPH_REG, writeOnly), kCopyBool, 0, 0},
    {"format", -1, offsetof(PERIPH_REG, format), kCopyFormat, 0, 0},
    {"enum", -1, offsetof(PERIPH_REG, enum_), kCopyEnumName, 0, 0},
    {"displayName", -1, offsetof(PERIPH_REG, displayName), kCopyText, 0, 0},
    {"enableFor", -1, offsetof(PERIPH_REG, enableFor), kCopyText, 0, 0},
    {"affects", -1, offsetof(PERIPH_REG, affects), kCopyText, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

COPY_RULE XML_RegParse::field_rule[] = {
    {"id", -1, offsetof(PERIPH_FIELD, id), kCopyText, 1, 0},
    {"description", -1, offsetof(PERIPH_FIELD, description), kCopyText, 0, 0},
    {"offset", -1, offsetof(PERIPH_FIELD, offset), kCopyBitRange, 0, 0},
    {"format", -1, offsetof(PERIPH_FIELD, format), kCopyFormat, 0, 0},
    {"enum", -1, offsetof(PERIPH_FIELD, enum_), kCopyEnumName, 0, 0},
    {"makeRegister", -1, offsetof(PERIPH_FIELD, makeRegister), kCopyBool, 0, 0},
    {"enableFor", -1, offsetof(PERIPH_FIELD, enableFor), kCopyText, 0, 0},
    {nullptr, -1, 0, 0, 0, 0},
};

XML_RegParse::XML_RegParse() = default;

XML_RegParse::~XML_RegParse()
{
    XML_RegParse::XmlFreeData();
}

void XML_RegParse::XmlFreeData()
{
    while (PERIPH *p = peripherals_) {
        peripherals_ = p->next;
        gdbstub::PeriphFree(p);
    }
    if (pending_instance_ != nullptr)
        gdbstub::PeriphInstFree(pending_instance_);
    pending_instance_ = nullptr;
    current_periph_ = nullptr;
    current_group_ = nullptr;
    current_register_ = nullptr;
    current_enum_ = nullptr;
    collected_.clear();
    XML_BaseParse::XmlFreeData();
}

PERIPH *XML_RegParse::XTakePeripherals()
{
    PERIPH *list = peripherals_;
    peripherals_ = nullptr;
    current_periph_ = nullptr;
    current_group_ = nullptr;
    current_register_ = nullptr;
    return list;
}

bool XML_RegParse::XSetupForParse()
{
    current_element_ = 0;
    for (COPY_RULE *rules : {enum_rule, enumconst_rule, periph_rule, perinst_rule, group_rule, reg_rule, field_rule})
        COPY_RULEs_AddHash(rules);
    XInstallHandlers(XStartElCB, XEndElCB, XCharDataCB);
    STD_ENUM *builtins[] = {gdbstub::StdEnumCreate("disEna", kDisEna, 2),
                            gdbstub::StdEnumCreate("falseTrue", kFalseTrue, 2),
                            gdbstub::StdEnumCreate("offOn", kOffOn, 2)};
    bool ok = true;
    for (STD_ENUM *e : builtins) {
        if (e == nullptr)
            ok = false;
        else
            XAppendEnumeration(e);
    }
    return ok;
}

void XML_RegParse::XStartElCB(void *user, const XML_Char *name, const XML_Char **attributes)
{
    static_cast<XML_RegParse *>(user)->Start(name, attributes);
}

void XML_RegParse::XEndElCB(void *user, const XML_Char *name)
{
    static_cast<XML_RegParse *>(user)->End(name);
}

void XML_RegParse::XCharDataCB(void *user, const XML_Char *text, int length)
{
    auto *self = static_cast<XML_RegParse *>(user);
    if (self->HasError() || is_white(text, length))
        return;
    if (self->current_element_ != kEnumeration) {
        self->XmlFailInCB("Invalid text enclosed within element.", nullptr);
        return;
    }
    try {
        self->collected_.append(text, static_cast<std::size_t>(length));
    } catch (const std::bad_alloc &) {
        self->XmlFailInCB("Out of memory when building enumeration.", nullptr);
    }
}

void XML_RegParse::Start(const char *name, const char **attributes)
{
    if (HasError())
        return;
    const int element = XLookupElementByName(name, el_names, current_element_, el_nest);
    if (element < 0)
        return;
    current_element_ = element;
    auto fail_memory = [&] { XmlFailInCB("Out of memory reading element %s", name); };

    switch (element) {
    case kEnumeration: {
        STD_ENUM *e = gdbstub::StdEnumCreate("", nullptr, 0);
        if (e == nullptr)
            return fail_memory();
        XAppendEnumeration(e);
        current_enum_ = e;
        collected_.clear();
        XCopyRules(enum_rule, e, attributes);
        break;
    }
    case kEnum: {
        ENUM_CONST *c = current_enum_ != nullptr ? gdbstub::StdEnumAddConst(current_enum_) : nullptr;
        if (c == nullptr)
            return fail_memory();
        XCopyRules(enumconst_rule, c, attributes);
        break;
    }
    case kPeripheral: {
        auto *p = static_cast<PERIPH *>(std::calloc(1, sizeof(PERIPH)));
        if (p == nullptr)
            return fail_memory();
        p->next = peripherals_;
        peripherals_ = p;
        current_periph_ = p;
        current_group_ = nullptr;
        XCopyRules(periph_rule, p, attributes);
        break;
    }
    case kPeripheralInstance: {
        auto *i = static_cast<PERIPH_INST *>(std::calloc(1, sizeof(PERIPH_INST)));
        if (i == nullptr)
            return fail_memory();
        pending_instance_ = i;
        XCopyRules(perinst_rule, i, attributes);
        break;
    }
    case kGroup: {
        auto *g = static_cast<PERIPH_GROUP *>(std::calloc(1, sizeof(PERIPH_GROUP)));
        if (g == nullptr)
            return fail_memory();
        PERIPH_GROUP **link = &current_periph_->groups;
        while (*link != nullptr)
            link = &(*link)->next;
        *link = g;
        current_group_ = g;
        XCopyRules(group_rule, g, attributes);
        break;
    }
    case kRegister:
        if (!start_register(attributes))
            return fail_memory();
        break;
    case kField:
        if (!start_field(attributes))
            return fail_memory();
        break;
    default:
        break;
    }
}

// A register, appended to the current group (registers placed directly in
// the peripheral share one unnamed group); false when out of memory.
bool XML_RegParse::start_register(const char **attributes)
{
    if (current_group_ == nullptr) {
        // Registers placed directly in the peripheral share one unnamed group.
        auto *g = static_cast<PERIPH_GROUP *>(std::calloc(1, sizeof(PERIPH_GROUP)));
        if (g == nullptr)
            return false;
        g->next = current_periph_->groups;
        current_periph_->groups = g;
        current_group_ = g;
    }
    auto *r = static_cast<PERIPH_REG *>(std::calloc(1, sizeof(PERIPH_REG)));
    if (r == nullptr)
        return false;
    PERIPH_REG *first = current_group_->registers;
    PERIPH_REG **link = &current_group_->registers;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = r;
    r->group = current_group_;
    current_register_ = r;
    if (!XCopyRules(reg_rule, r, attributes))
        return true;
    if (!has_attribute(attributes, "size"))
        r->size = current_periph_->defRegSize;
    if (!has_attribute(attributes, "offset"))
        r->offset = current_periph_->stride + (first != nullptr ? first->offset : 0);
    return true;
}

// A bit field, appended to the current register; false when out of memory.
bool XML_RegParse::start_field(const char **attributes)
{
    auto *f = static_cast<PERIPH_FIELD *>(std::calloc(1, sizeof(PERIPH_FIELD)));
    if (f == nullptr)
        return false;
    PERIPH_FIELD *first = current_register_->fields;
    PERIPH_FIELD **link = &current_register_->fields;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = f;
    if (!XCopyRules(field_rule, f, attributes))
        return true;
    if (!has_attribute(attributes, "offset")) {
        const std::uint8_t bit_number = first != nullptr ? static_cast<std::uint8_t>(first->offset[1] + 1) : 0;
        f->offset[0] = f->offset[1] = bit_number;
    }
    return true;
}

void XML_RegParse::End(const char *name)
{
    if (HasError())
        return;
    if (XLookupElementByName(name, el_names, current_element_, nullptr) < 0)
        return;
    switch (current_element_) {
    case kEnum:
        current_element_ = kEnumeration;
        break;
    case kEnumeration:
        current_element_ = kSystem;
        current_enum_ = nullptr;
        break;
    case kPeripheral:
        current_element_ = kSystem;
        current_periph_ = nullptr;
        current_group_ = nullptr;
        break;
    case kPeripheralInstance: {
        PERIPH_INST *instance = pending_instance_;
        pending_instance_ = nullptr;
        current_element_ = kSystem;
        if (char *message = ConnectPer2PerInst(instance)) {
            gdbstub::PeriphInstFree(instance);
            XmlFailInCB("%s", message);
            std::free(message);
        }
        break;
    }
    case kGroup:
        current_element_ = kPeripheral;
        current_group_ = nullptr;
        break;
    case kRegister:
        current_element_ = current_register_ != nullptr && current_register_->group != nullptr &&
                                   current_register_->group->id != nullptr
                               ? kGroup
                               : kPeripheral;
        current_register_ = nullptr;
        break;
    case kField:
        current_element_ = kRegister;
        break;
    default:
        current_element_ = 0;
        break;
    }
}

char *XML_RegParse::ConnectPer2PerInst(PERIPH_INST *instance)
{
    const char *derived = instance->derived_from != nullptr ? instance->derived_from : "";
    PERIPH *peripheral = peripherals_;
    while (peripheral != nullptr && (peripheral->id == nullptr || strcasecmp(peripheral->id, derived) != 0))
        peripheral = peripheral->next;
    if (peripheral == nullptr)
        return heap_printf("PeripheralInstance %s is derived from Peripheral '%s' which is not defined.",
                           instance->id != nullptr ? instance->id : "", derived);

    std::free(instance->derived_from);
    instance->derived_from = nullptr;

    if (instance->location != nullptr) {
        if (std::isdigit(static_cast<unsigned char>(instance->location[0]))) {
            instance->base = gdbstub::XmlParseNumber(instance->location);
            std::free(instance->location);
            instance->location = nullptr;
        } else if (char *plus = std::strchr(instance->location, '+')) {
            instance->base = gdbstub::XmlParseNumber(plus + 1);
            *plus = '\0';
        }
    }

    const char *underscore = instance->id != nullptr ? std::strchr(instance->id, '_') : nullptr;
    if (underscore != nullptr) {
        std::free(instance->variant);
        instance->variant = strdup(underscore + 1);
        // Each variant gets its own copy so that instances of one peripheral keep
        // their own groups, registers and fields.
        if (instance->variant != nullptr && uses_enable_for(peripheral)) {
            if (PERIPH *variant = copy_variant(peripheral, instance->variant)) {
                variant->next = peripheral->next;
                peripheral->next = variant;
                peripheral = variant;
            }
        }
    }
    instance->next = peripheral->instances;
    peripheral->instances = instance;
    if (instance->variant != nullptr)
        NameInstance(instance, instance->variant);
    return nullptr;
}

void XML_RegParse::NameInstance(PERIPH_INST *instance, const char *suffix)
{
    bool decimal = suffix[0] != '\0';
    for (const char *s = suffix; *s != '\0'; ++s)
        if (!std::isdigit(static_cast<unsigned char>(*s)))
            decimal = false;
    if (decimal)
        return;
    // The suffix only chose the variant: drop it from the name, unless another
    // instance would then have the same name (then neither drops it).
    const std::size_t length = base_length(instance->id);
    bool shared = false;
    for (PERIPH *p = peripherals_; p != nullptr; p = p->next) {
        for (PERIPH_INST *other = p->instances; other != nullptr; other = other->next) {
            if (other == instance || other->id == nullptr)
                continue;
            if (base_length(other->id) != length || strncasecmp(other->id, instance->id, length) != 0)
                continue;
            shared = true;
            if (other->variant != nullptr && std::strchr(other->id, '_') == nullptr) {
                char *full = heap_printf("%s_%s", other->id, other->variant);
                if (full != nullptr) {
                    std::free(other->id);
                    other->id = full;
                }
            }
        }
    }
    if (!shared)
        instance->id[length] = '\0';
}
