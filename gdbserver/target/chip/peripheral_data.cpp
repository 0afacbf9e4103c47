/*
 * Presents one peripheral instance as a numbered list of registers and bit fields.
 * PrcSpecLoadFromPeriph takes the description, build_list flattens it on first use, and reads and
 * writes then address entries by their index in that list. Target access goes through owner, at
 * base_ plus the value of an optional location register. Values of read-volatile registers are
 * remembered between reads, and PrcSpcClearCache drops them together with the location value. The
 * list holds raw pointers into the description records, which must therefore outlive the block.
 */
#include "gdbserver/target/chip/peripheral_data.h"

#include "gdbserver/common/output_routine.h"
#include "gdbserver/target/processor/processor_registers.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <strings.h>

namespace {

// Errors are returned as pointers to text, with null for success. These are literals, so nobody
// frees them.
constexpr const char *kBadIndex = "Ep(07). Invalid register index for read/write.";
constexpr const char *kBadLocation = "Ep(11). Base pointer register name for peripheral is invalid.";
constexpr const char *kNoParent = "Ep(40). Internal: no parent for peripheral specification.";

// Building a std::string from a null pointer is undefined, so absent texts become empty ones here.
std::string text(const char *s)
{
    return s ? s : "";
}

} // namespace

PeripheralDescriptions::~PeripheralDescriptions()
{
    // The head moves on before the free, because next lies inside the record being released.
    while (PERIPH *p = peripherals) {
        peripherals = p->next;
        gdbstub::PeriphFree(p);
    }
    gdbstub::StdEnumFreeList(enumerations);
}

// Each call consumes one pending instance, so a peripheral with three instances is loaded into
// three blocks by three calls. A call with none left names the block after the peripheral.
void Peripheral_data::PrcSpecLoadFromPeriph(PERIPH *peripheral, const STD_ENUM *enums,
                                            std::shared_ptr<const PeripheralDescriptions> shared)
{
    // Holding this reference keeps the records behind peripheral_ and enums_ alive. With a null
    // shared, the reader has to keep them.
    shared_ = std::move(shared);
    peripheral_ = peripheral;
    enums_ = enums;
    peripheral_id_ = text(peripheral->id);
    description_ = text(peripheral->description);
    // Id and description stand in for each other. The id is settled first, so the second test can
    // rely on it; if both are absent, both stay empty.
    if (peripheral_id_.empty()) {
        WrapperFprintf(stdout, "Nc: periph group name absent for instance\n");
        peripheral_id_ = description_;
    }
    if (description_.empty()) {
        WrapperFprintf(stdout, "Nc: periph group '%s' desciption absent\n", peripheral_id_.c_str());
        description_ = peripheral_id_;
    }
    part_of_ = text(peripheral->partOf);
    enable_ = text(peripheral->enable);
    size_ = peripheral->size;
    read_reg_size_ = peripheral->readRegSize != 0;
    name_ = peripheral_id_;
    if (PERIPH_INST *instance = peripheral->instances) {
        peripheral->instances = instance->next; // taken off the pending list
        if (instance->id && *instance->id)
            name_ = instance->id;
        else
            WrapperFprintf(stdout, "Nc: periph '%s' name of a periph instance missing\n", peripheral_id_.c_str());
        location_ = text(instance->location);
        base_ = instance->base;
        // A condition on the instance replaces the peripheral's; an empty one leaves that in
        // force.
        if (instance->enable && *instance->enable)
            enable_ = instance->enable;
        instance->next = nullptr;
    }
    // Makes the next access rebuild the lists, which still describe the previous load.
    built_ = false;
}

// Puts each register directly before its fields: a register with two fields at index 0 takes 0 to
// 2, and the next register is 3. These indexes are the numbers callers pass in, so the order must
// not change between calls.
void Peripheral_data::build_list()
{
    entries_.clear();
    names_.clear();
    defs_.clear();
    // Without a description the lists stay empty and built_ stays false, so every index is
    // rejected.
    if (!peripheral_)
        return;
    for (const PERIPH_GROUP *g = peripheral_->groups; g; g = g->next) {
        // The parts are joined by separator_: block UART0, group CTRL, register SR and field EN
        // give "UART0.CTRL.SR.EN".
        std::string prefix = name_ + separator_;
        if (g->id && *g->id)
            prefix += std::string(g->id) + separator_;
        for (const PERIPH_REG *r = g->registers; r; r = r->next) {
            Entry e;
            e.reg = r;
            e.group = g;
            e.offset = g->offset + r->offset;
            e.register_index = static_cast<int>(entries_.size());
            const int reg_index = e.register_index;
            entries_.push_back(e);
            names_.push_back(prefix + (r->displayName && *r->displayName ? r->displayName : text(r->id)));
            for (const PERIPH_FIELD *f = r->fields; f; f = f->next) {
                Entry fe;
                fe.reg = r;
                fe.group = g;
                fe.field = f;
                fe.register_index = reg_index;
                // A field has its register's address; its bit position is applied when values are
                // read or written.
                fe.offset = e.offset;
                entries_.push_back(fe);
                names_.push_back(names_[static_cast<std::size_t>(reg_index)] + separator_ + text(f->id));
            }
        }
    }
    // A second pass, because the definitions point into names_, and growing that vector could move
    // its strings. The extra element is a zeroed end marker.
    defs_.resize(entries_.size() + 1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        REG_DEFINITION &d = defs_[i];
        const Entry &e = entries_[i];
        d.number = static_cast<int>(i);
        d.name = names_[i].c_str();
        d.alias = e.field ? e.field->id : e.reg->id;
        d.description = e.field ? e.field->description : e.reg->description;
        d.group = name_.c_str();
        d.size = e.reg->size ? e.reg->size : 4;
        d.read_only = e.reg->readOnly;
        d.read_volatile = e.reg->readVolatile;
        d.is_bit_field = e.field ? 1 : 0;
        d.node = e.field ? static_cast<const void *>(e.field) : static_cast<const void *>(e.reg);
    }
    defs_.back() = REG_DEFINITION{};
    built_ = true;
}

// The array belongs to this block and is valid until the lists are rebuilt. The count leaves out
// the end marker.
const REG_DEFINITION *Peripheral_data::PrcSpcGetRegListNames(int *count)
{
    if (!built_)
        build_list();
    if (count)
        *count = static_cast<int>(entries_.size());
    return defs_.data();
}

// Sizes other than 1 and 2, including an absent size of 0, are accessed as 4 bytes.
unsigned Peripheral_data::width(const Entry &e) const
{
    const unsigned size = e.reg->size;
    return size == 1 ? 1 : size == 2 ? 2 : 4;
}

// Gives the amount to add to base_: 0 without a location register, otherwise that register's
// value, read once and then kept until PrcSpcClearCache.
const char *Peripheral_data::location_base(std::uint32_t *value)
{
    *value = 0;
    if (location_.empty())
        return nullptr;
    // A failure is remembered, so later calls return at once without asking the owner again.
    if (location_failed_)
        return kBadLocation;
    // The 64-bit type leaves -1 free for "not read yet": even a register value of 0xFFFFFFFF is
    // not negative here.
    if (location_value_ >= 0) {
        *value = static_cast<std::uint32_t>(location_value_);
        return nullptr;
    }
    const char *group = nullptr;
    int number = -1, size = 0;
    if (location_number_ < 0 && !owner->PrcLookupRegByName(location_.c_str(), &number, &group, &size, nullptr)) {
        location_failed_ = true;
        return kBadLocation;
    }
    if (location_number_ < 0)
        location_number_ = number;
    std::uint32_t read = 0;
    if (const char *error = owner->PrcReadRegs(group ? 1 : 0, location_number_, location_number_, &read, false,
                                               group)) {
        location_failed_ = true;
        return error;
    }
    location_value_ = read;
    *value = read;
    return nullptr;
}

// Works in three passes: choose the registers to fetch, read them in runs, then hand out whole
// values or field bits. The output array is filled in the last pass, so an error leaves it
// untouched.
const char *Peripheral_data::PrcSpcReadRegisterValues(int first, int last, std::uint32_t *values, bool force_read)
{
    if (!built_)
        build_list();
    const int count = static_cast<int>(entries_.size());
    // An empty range is an error too. The limit of 8192 also keeps a run's count within the
    // unsigned short passed to MemReadN.
    if (last < first || first < 0 || last >= count || last - first + 1 > kMaxRegisters)
        return kBadIndex;
    if (!owner)
        return kNoParent;
    std::uint32_t extra = 0;
    if (const char *error = location_base(&extra))
        return error;
    const std::uint32_t base = base_ + extra;
    // The registers to fetch, in list order, then runs of one width at
    // consecutive addresses read with one MemReadN each.
    std::map<int, std::uint32_t> reg_values;
    std::vector<int> to_read;
    for (int i = first; i <= last; ++i) {
        const int r = entries_[static_cast<std::size_t>(i)].register_index;
        // A register and its fields in one request share a single fetch.
        if (reg_values.count(r) || std::find(to_read.begin(), to_read.end(), r) != to_read.end())
            continue;
        const PERIPH_REG *reg = entries_[static_cast<std::size_t>(r)].reg;
        // Nothing is read from the target for these; they show as 0.
        if (reg->writeOnly || reg->opcode[0] || reg->opcode[1]) {
            reg_values[r] = 0;
        } else if (reg->readVolatile && !force_read) {
            std::uint32_t v = 0;
            for (const auto &[index, value] : remembered_)
                if (index == r)
                    v = value;
            reg_values[r] = v;
        } else {
            to_read.push_back(r);
        }
    }
    // Four-byte registers at offsets 0x0, 0x4, 0x8 and 0x10 become one run of three and one of
    // one. The list is not sorted, so neighbours in memory that are apart in the list are read
    // separately.
    for (std::size_t k = 0; k < to_read.size();) {
        const Entry &head = entries_[static_cast<std::size_t>(to_read[k])];
        const unsigned w = width(head);
        std::size_t n = 1;
        while (k + n < to_read.size()) {
            const Entry &next = entries_[static_cast<std::size_t>(to_read[k + n])];
            if (width(next) != w || next.offset != head.offset + w * n)
                break;
            ++n;
        }
        std::vector<unsigned char> bytes(n * w);
        if (const char *error = owner->MemReadN(base + head.offset, static_cast<unsigned short>(n),
                                                static_cast<unsigned char>(w), bytes.data()))
            return error;
        for (std::size_t j = 0; j < n; ++j) {
            std::uint32_t v = 0;
            // v starts at 0, so 1- and 2-byte values are zero-extended. This relies on a
            // little-endian host.
            std::memcpy(&v, bytes.data() + j * w, w);
            const int r = to_read[k + j];
            reg_values[r] = v;
            if (entries_[static_cast<std::size_t>(r)].reg->readVolatile) {
                bool replaced = false;
                for (auto &pair : remembered_)
                    if (pair.first == r)
                        pair.second = v, replaced = true;
                if (!replaced)
                    remembered_.emplace_back(r, v);
            }
        }
        k += n;
    }
    for (int i = first; i <= last; ++i) {
        const Entry &e = entries_[static_cast<std::size_t>(i)];
        std::uint32_t v = reg_values[e.register_index];
        if (e.field) {
            const unsigned low = e.field->offset[0], high = e.field->offset[1];
            // Both bit numbers are inclusive. Bits 4 to 6 of 0xD0: the shift gives 0xD, the mask 7
            // leaves 5. A high bit below the low one means a single bit, and 32 bits need their
            // own case because a shift by 32 is undefined.
            const unsigned bits = high >= low ? high - low + 1 : 1;
            v = (v >> low) & (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1));
        }
        values[i - first] = v;
    }
    return nullptr;
}

// Writes entry by entry in list order and stops at the first error; entries before it have already
// been written.
const char *Peripheral_data::PrcSpcWriteRegisterValues(int first, int last, const std::uint32_t *values, bool)
{
    if (!built_)
        build_list();
    const int count = static_cast<int>(entries_.size());
    if (last < first || first < 0 || last >= count || last - first + 1 > kMaxWrite)
        return kBadIndex;
    if (!owner)
        return kNoParent;
    std::uint32_t extra = 0;
    if (const char *error = location_base(&extra))
        return error;
    const std::uint32_t base = base_ + extra;
    for (int i = first; i <= last; ++i) {
        const Entry &e = entries_[static_cast<std::size_t>(i)];
        if (e.reg->opcode[0] || e.reg->opcode[1])
            continue; // coprocessor-style: nothing on Cortex-M
        std::uint32_t v = values[i - first];
        const unsigned w = width(e);
        if (e.field) {
            // A field: read its register, replace the field's bits, write it back.
            std::uint32_t current = 0;
            // Forced, so that the bits around the field come from the target and not from a
            // remembered value.
            if (const char *error = PrcSpcReadRegisterValues(e.register_index, e.register_index, &current, true))
                return error;
            const unsigned low = e.field->offset[0], high = e.field->offset[1];
            const unsigned bits = high >= low ? high - low + 1 : 1;
            // Writing 2 to bits 4 to 6 of 0xFF: the mask is 0x70, 0x8F is kept, 0x20 is added, and
            // the result is 0xAF. Bits of the value beyond the field are cut off.
            const std::uint32_t mask = (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1)) << low;
            v = (current & ~mask) | ((v << low) & mask);
        }
        unsigned char bytes[4];
        std::memcpy(bytes, &v, 4);
        if (const char *error = owner->MemWriteN(base + e.offset, 1, static_cast<unsigned char>(w), bytes))
            return error;
        const int r = e.register_index;
        // The remembered value is outdated after a write, including the one a field's own read has
        // just stored. Until the next forced read the register shows 0.
        for (auto it = remembered_.begin(); it != remembered_.end();)
            it = it->first == r ? remembered_.erase(it) : it + 1;
    }
    return nullptr;
}

// Ignores case and passes over constants marked display, so these cannot be entered by name.
// *value is set on success only.
bool Peripheral_data::PFindEnum(std::uint32_t position, const char *name, std::uint64_t *value) const
{
    const STD_ENUM *e = gdbstub::StdEnumAt(enums_, position);
    if (!e || !name)
        return false;
    for (std::uint32_t i = 0; i < e->count; ++i) {
        const ENUM_CONST &c = e->constants[i];
        if (c.display)
            continue;
        if (strcasecmp(c.name, name) == 0) {
            *value = c.value;
            return true;
        }
    }
    return false;
}

// Unlike PFindEnum, this also considers constants marked display; of several with the same value
// the first one wins.
bool Peripheral_data::PFormatEnum(std::uint32_t position, std::uint32_t value, std::string *out) const
{
    const STD_ENUM *e = gdbstub::StdEnumAt(enums_, position);
    if (!e)
        return false;
    for (std::uint32_t i = 0; i < e->count; ++i)
        if (e->constants[i].value == value) {
            *out = e->constants[i].name;
            return true;
        }
    return false;
}

// A width of 0 counts as 32 bits; binary output needs at most 32, as it shifts by bits - 1.
std::string Peripheral_data::PFormatRule(std::uint32_t format, std::uint32_t value, unsigned bits,
                                         std::uint32_t enum_position) const
{
    if (bits == 0)
        bits = 32;
    char buffer[48];
    // Rounds up to whole bytes at two digits each: 12 bits give 4 digits, so 0xABC prints as
    // 0x0ABC.
    const int digits = static_cast<int>((bits + 7) / 8 * 2);
    switch (format) {
    case kFormatHex0x:
        std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
        break;
    case kFormatDecimal:
        // The value's own sign only: no minus in front of every number.
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
        break;
    case kFormatBinary: {
        std::string out = "0b";
        // Prints one digit per bit, highest first: 5 in four bits gives 0b0101.
        for (int b = static_cast<int>(bits) - 1; b >= 0; --b)
            out += (value >> b & 1) ? '1' : '0';
        return out;
    }
    case kFormatEnum: {
        std::string name;
        if (PFormatEnum(enum_position, value, &name))
            return name;
        std::snprintf(buffer, sizeof buffer, "UNKNOWN(0x%X)", value);
        break;
    }
    default:
        std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
        break;
    }
    return buffer;
}

bool Peripheral_data::PSpcEnumLookup(int index, const char *name, std::uint64_t *value)
{
    if (!built_)
        build_list();
    if (index < 0 || index >= static_cast<int>(entries_.size()) || !name)
        return false;
    // Text that starts with a digit is taken as a number, not as a constant's name.
    if (std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    const Entry &e = entries_[static_cast<std::size_t>(index)];
    const std::uint32_t format = e.field ? e.field->format : e.reg->format;
    if (format != kFormatEnum)
        return false;
    return PFindEnum(e.field ? e.field->enum_ : e.reg->enum_, name, value);
}

// Evaluates a register name, an optional "& mask" and an optional "=", "==" or "!=" with a number.
// For "CR & 0x10 == 0x10" with CR at 0x30, the masked value is 0x10 and the result is true. An
// empty condition means enabled; a register that cannot be found or read means disabled.
bool Peripheral_data::PrcSpcIsEnabled(const char *condition)
{
    if (!condition || !*condition)
        return true;
    const char *p = condition;
    std::string reg;
    while (*p && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '$' || *p == '.' || *p == '_'))
        reg += *p++;
    int number = -1, size = 0;
    const char *group = nullptr;
    if (!owner || !owner->PrcLookupRegByName(reg.c_str(), &number, &group, &size, nullptr)) {
        // The name was not found as it stands, so it is tried as a register of this block's own
        // group.
        group = name_.c_str();
        if (!owner || !owner->PrcLookupRegByName(reg.c_str(), &number, nullptr, &size, group))
            return false;
    }
    std::uint32_t value = 0;
    if (owner->PrcReadRegs(group ? 1 : 0, number, number, &value, false, group))
        return false;
    while (*p == ' ')
        ++p;
    if (*p == '&') {
        // Base 0 accepts decimal, 0x and leading-zero octal numbers. strtoul also moves p past the
        // mask to the comparison.
        value &= static_cast<std::uint32_t>(std::strtoul(p + 1, const_cast<char **>(&p), 0));
        while (*p == ' ')
            ++p;
    }
    if (p[0] == '=') {
        p += p[1] == '=' ? 2 : 1;
        return value == std::strtoul(p, nullptr, 0);
    }
    if (p[0] == '!' && p[1] == '=')
        return value != std::strtoul(p + 2, nullptr, 0);
    // With no comparison, any bit left after the mask enables the peripheral.
    return value != 0;
}

// The next access reads the location register again, so the block follows a base that has moved.
// The register lists stay, since they depend on the description and not on the target.
void Peripheral_data::PrcSpcClearCache()
{
    location_value_ = -1;
    remembered_.clear();
}
