// Reader of peripheral register files: peripherals with their groups,
// registers and fields, enumerations, and the peripheral instances connected
// to the peripherals they derive from.
#pragma once

#include "gdbserver/target/chip/xml_base_parse.h"
#include "gdbserver/target/chip/xml_info_list_parse.h"

#include <cstdint>
#include <string>

struct PERIPH_REG;
struct PERIPH_GROUP;

struct PERIPH_FIELD {
    PERIPH_FIELD *next;
    char *id;
    char *description;
    std::uint8_t offset[2]; // low bit, high bit
    std::uint32_t format;
    std::uint32_t enum_; // position in the enumeration list
    std::uint8_t makeRegister;
    std::uint32_t word;
    char *enableFor;
};

struct PERIPH_REG {
    PERIPH_REG *next;
    char *id;
    char *description;
    std::uint32_t offset;
    std::uint32_t opcode[2];
    std::uint8_t size;
    std::uint8_t bitSize;
    std::uint8_t readOnly;
    std::uint8_t readVolatile;
    std::uint8_t writeOnly;
    std::uint32_t format;
    std::uint32_t enum_;
    char *displayName;
    PERIPH_FIELD *fields;
    std::uint32_t word;
    PERIPH_GROUP *group;
    char *enableFor;
    char *affects;
};

struct PERIPH_GROUP {
    PERIPH_GROUP *next;
    char *id; // null for the unnamed group of registers placed directly in a peripheral
    char *description;
    std::uint32_t offset;
    std::uint32_t size;
    char *enable;
    std::uint32_t word;
    PERIPH_REG *registers;
    char *enableFor;
};

struct PERIPH {
    PERIPH *next;
    char *id;
    char *description;
    char *partOf;
    char *enable;
    std::uint32_t size;
    std::uint8_t stride;
    std::uint8_t defRegSize;
    std::uint8_t readRegSize;
    PERIPH_GROUP *groups;   // file order
    PERIPH_INST *instances; // newest first
};

namespace gdbstub {

// Whether an enableFor condition (terms X, =X, !=X, <X, >X separated by
// commas, compared as text without case) holds for an instance suffix.
bool EnableForHolds(const char *condition, const char *suffix);

} // namespace gdbstub

class XML_RegParse : public XML_BaseParse
{
public:
    XML_RegParse();
    ~XML_RegParse() override;

    void XmlFreeData() override;
    bool XSetupForParse() override;

    // Connects an instance to the peripheral it derives from; null on success,
    // else a heap message (free with std::free). The reader owns the instance
    // from then on.
    char *ConnectPer2PerInst(PERIPH_INST *instance);

    // Newest first. An instance whose suffix selects a variant of a peripheral
    // with enableFor conditions hangs on its own filtered copy of it, placed
    // after the peripheral.
    PERIPH *peripherals() const { return peripherals_; }
    // Hands the peripherals over (the caller frees them with PeriphFree).
    PERIPH *XTakePeripherals();
    // Text collected directly inside enumeration elements.
    const std::string &EnumerationText() const { return collected_; }

    static const char *const el_names[];
    static const std::uint32_t el_nest[];
    static COPY_RULE enum_rule[];
    static COPY_RULE enumconst_rule[];
    static COPY_RULE periph_rule[];
    static COPY_RULE perinst_rule[];
    static COPY_RULE group_rule[];
    static COPY_RULE reg_rule[];
    static COPY_RULE field_rule[];

private:
    static void XStartElCB(void *user, const XML_Char *name, const XML_Char **attributes);
    static void XEndElCB(void *user, const XML_Char *name);
    static void XCharDataCB(void *user, const XML_Char *text, int length);
    void Start(const char *name, const char **attributes);
    bool start_register(const char **attributes);
    bool start_field(const char **attributes);
    void End(const char *name);
    void NameInstance(PERIPH_INST *instance, const char *suffix);

    int current_element_ = 0;
    PERIPH *peripherals_ = nullptr;
    PERIPH *current_periph_ = nullptr;
    PERIPH_GROUP *current_group_ = nullptr;
    PERIPH_REG *current_register_ = nullptr;
    STD_ENUM *current_enum_ = nullptr;
    PERIPH_INST *pending_instance_ = nullptr;
    std::string collected_;
};

namespace gdbstub {

void PeriphFree(PERIPH *peripheral);

} // namespace gdbstub
