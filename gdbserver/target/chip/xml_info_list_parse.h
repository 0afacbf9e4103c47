// Reader of part-information files: the matching `info` records of one
// vendor with their memories, flash descriptions and peripheral instances.
#pragma once

#include "gdbserver/target/chip/xml_base_parse.h"

#include <cstdint>
#include <string>

struct XML_MemDef {
    XML_MemDef *next;
    char *id;
    std::uint32_t type; // memtype constant
    std::uint32_t size;
    std::uint8_t is_ro;
    std::uint8_t is_wo;
    std::uint8_t is_volatile;
    std::uint8_t can_program;
};

struct XML_MemInst {
    XML_MemInst *next;
    char *id;
    char *derived_from;
    char *driver;
    std::uint32_t location;
    std::uint32_t size;
    char *enable;
};

struct XML_ProgFlash {
    XML_ProgFlash *next;
    std::uint32_t location;
    std::uint32_t size;
    std::uint32_t blocksz;
    std::uint32_t wordsz;
    std::uint8_t locked;
    std::uint8_t selferase;
    std::uint8_t readwhileprog;
    std::uint8_t progwithcode;
    char *algo_name;
    std::uint32_t maxPrgBuff;
    char *flash_driver;
};

// A peripheral instance, of the part information or of a register file.
struct PERIPH;
struct PERIPH_INST {
    PERIPH_INST *next;
    char *id;
    std::uint32_t base;
    char *location;
    char *enable;
    char *derived_from; // null once connected from a register file, "" from the part information
    // Set when the instance is connected: the text after the first '_' of its
    // name, which selects the peripheral's variant.
    char *variant;
};

struct XML_Info {
    XML_Info *next;
    char *info_name; // `info` name
    char *chip;
    char *proc;
    std::uint32_t stub;
    std::uint32_t match_ID[4];
    char *flash_driver;
    std::uint32_t scripts[2]; // connectscript, resetscript: ignored
    char *vendor;             // character data of `vendor`
    char *name;               // character data of `name`
    char *version;            // `ver`
    char *family;
    std::uint32_t board_reset; // `reset` constants: 0 "??", 1 none, 2 real, 3 fake
    std::uint32_t sys_reset;
    std::uint32_t core_reset;
    char *clock_freq;
    std::uint8_t clock_accurate;
    std::uint8_t clock_changeable;
    XML_MemDef *memories;
    XML_MemInst *memory_instances;
    XML_ProgFlash *flashes;
    PERIPH_INST *peripheral_instances;
    char *peripheral_file; // `link` href
};

namespace gdbstub {

void PeriphInstFree(PERIPH_INST *instance);

} // namespace gdbstub

class XML_InfoListParse : public XML_BaseParse
{
public:
    static constexpr int kStackSize = 16;

    XML_InfoListParse(const char *vendor, const char *chip, const char *part_id);
    ~XML_InfoListParse() override;

    void XmlFreeData() override;
    bool XSetupForParse() override;

    // Newest first: the first record is the last matching `info` of the file.
    XML_Info *infos() const { return infos_; }

    static const char *const el_names[];
    static const std::uint32_t el_nest[];
    static COPY_RULE info_rule[];
    static COPY_RULE link_rule[];
    static COPY_RULE chip_rule[];
    static COPY_RULE memdef_rule[];
    static COPY_RULE meminst_rule[];
    static COPY_RULE prgflash_rule[];
    static COPY_RULE perinst_rule[];

private:
    static void XStartElCB(void *user, const XML_Char *name, const XML_Char **attributes);
    static void XEndElCB(void *user, const XML_Char *name);
    static void XCharDataCB(void *user, const XML_Char *text, int length);
    void Start(const char *name, const char **attributes);
    void start_info_element(int element, const char **attributes);
    void End(const char *name);
    template <typename T>
    T *NewRecord(T *&list, COPY_RULE *rules, const char **attributes);

    std::string vendor_;
    std::string chip_;
    bool has_chip_;
    XML_Info *infos_ = nullptr;
    bool section_taken_ = true;
    XML_Info *current_ = nullptr;
    const COPY_RULE *pending_text_ = nullptr;
    int pending_element_ = 0;
    std::string text_;
    int current_element_ = 0;
    std::string skip_element_;
    int skip_nested_ = 0;
    std::uint8_t stack_[kStackSize] = {};
    int depth_ = 1;
};
