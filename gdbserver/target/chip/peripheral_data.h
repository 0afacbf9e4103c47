// One peripheral instance as a register block of the processor: built from
// the peripheral description (XML_RegParse records), named registers and bit
// fields, reads and writes in runs of target memory.
#pragma once

#include "gdbserver/target/chip/xml_reg_parse.h"
#include "gdbserver/target/processor/peripheral_block.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The records of one peripheral file once the reader let go of them: every
// block built from them holds a reference, the last one frees them.
struct PeripheralDescriptions {
    PeripheralDescriptions(PERIPH *peripherals_in, STD_ENUM *enumerations_in)
        : peripherals(peripherals_in), enumerations(enumerations_in)
    {
    }
    ~PeripheralDescriptions();
    PeripheralDescriptions(const PeripheralDescriptions &) = delete;
    PeripheralDescriptions &operator=(const PeripheralDescriptions &) = delete;

    PERIPH *peripherals;
    STD_ENUM *enumerations;
};

class Peripheral_data : public Proc_peripheral_spec
{
public:
    static constexpr int kMaxRegisters = 8192;
    static constexpr int kMaxWrite = 256;

    Peripheral_data() = default;

    // Takes the first pending instance of `peripheral` (or the peripheral itself
    // when it has none); the instance's texts are copied, the description
    // records stay owned by the reader unless `shared` keeps them.
    void PrcSpecLoadFromPeriph(PERIPH *peripheral, const STD_ENUM *enums,
                               std::shared_ptr<const PeripheralDescriptions> shared = nullptr);

    const char *GroupName() const override { return name_.c_str(); }
    const char *EnableCondition() const override { return enable_.c_str(); }
    const REG_DEFINITION *PrcSpcGetRegListNames(int *count) override;
    const char *PrcSpcReadRegisterValues(int first, int last, std::uint32_t *values, bool force_read) override;
    const char *PrcSpcWriteRegisterValues(int first, int last, const std::uint32_t *values, bool flush) override;
    bool PrcSpcFormatRegisters(unsigned size, char *buffer, int reg, int name_width, bool show_errors, int columns,
                               bool force_read, bool fields_only) override;
    bool PrcSpcIsEnabled(const char *condition) override;
    bool PSpcEnumLookup(int index, const char *name, std::uint64_t *value) override;
    void PrcSpcClearCache() override;

    const char *Description() const override { return description_.c_str(); }
    const char *PartOf() const override { return part_of_.c_str(); }
    const char *DerivedFrom() const override { return peripheral_id_.c_str(); }
    std::uint32_t BaseAddress() const override { return base_; }
    const char *LocationRegister() const override { return location_.empty() ? nullptr : location_.c_str(); }
    std::uint32_t Size() const override { return size_; }

    bool PFindEnum(std::uint32_t position, const char *name, std::uint64_t *value) const;
    bool PFormatEnum(std::uint32_t position, std::uint32_t value, std::string *text) const;
    // format: 0 hex, 1 hex0x, 2 decimal, 3 binary, 4 enumeration.
    std::string PFormatRule(std::uint32_t format, std::uint32_t value, unsigned bits,
                            std::uint32_t enum_position) const;

    std::uint32_t base() const { return base_; }

private:
    struct Entry {
        const PERIPH_REG *reg = nullptr;
        const PERIPH_FIELD *field = nullptr; // null for a register
        const PERIPH_GROUP *group = nullptr;
        int register_index = 0;   // the owning register's entry
        std::uint32_t offset = 0; // group offset + register offset
    };
    void build_list();
    const char *location_base(std::uint32_t *value);
    unsigned width(const Entry &e) const;
    std::string format_value(const Entry &e, std::uint32_t value) const;

    std::string name_, description_, part_of_, peripheral_id_, enable_, location_;
    std::uint32_t base_ = 0;
    std::uint32_t size_ = 0;
    bool read_reg_size_ = false;
    PERIPH *peripheral_ = nullptr;
    std::shared_ptr<const PeripheralDescriptions> shared_;
    const STD_ENUM *enums_ = nullptr;
    char separator_ = '.';
    bool built_ = false;
    std::vector<Entry> entries_;
    std::vector<REG_DEFINITION> defs_;
    std::vector<std::string> names_;
    int location_number_ = -1;
    bool location_failed_ = false;
    std::int64_t location_value_ = -1;
    std::vector<std::pair<int, std::uint32_t>> remembered_;
};
