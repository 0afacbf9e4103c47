// Reader of directory (lookup) files: the boards, chips and RTOS entries of
// one vendor's sections.
#pragma once

#include "gdbserver/target/chip/xml_base_parse.h"

#include <string>

struct XML_LookupBoard {
    XML_LookupBoard *next;
    char *name;
    char *xml_file;
    char *chip;
    char *description;
};

struct XML_LookupChip {
    XML_LookupChip *next;
    char *name;
    char *xml_file;
    char *proc;
    char *description;
    char *default_; // attribute "default"
};

struct XML_LookupRtos {
    XML_LookupRtos *next;
    char *name;
    char *xml_file;
    char *chip;
    char *board;
    char *sym_match;
    char *description;
};

class XML_LookupParse : public XML_BaseParse
{
public:
    explicit XML_LookupParse(const char *vendor);
    ~XML_LookupParse() override;

    void XmlFreeData() override;
    bool XSetupForParse() override;

    // Newest first (later entries of the file first).
    const XML_LookupBoard *boards() const { return boards_; }
    const XML_LookupChip *chips() const { return chips_; }
    const XML_LookupRtos *rtoses() const { return rtoses_; }

    static const char *const el_names[];
    static COPY_RULE board_rule[];
    static COPY_RULE chip_rule[];
    static COPY_RULE rtos_rule[];

private:
    static void XStartElCB(void *user, const XML_Char *name, const XML_Char **attributes);
    static void XEndElCB(void *user, const XML_Char *name);

    std::string vendor_;
    bool section_taken_ = false;
    XML_LookupBoard *boards_ = nullptr;
    XML_LookupChip *chips_ = nullptr;
    XML_LookupRtos *rtoses_ = nullptr;
};
