// The common description-file reader: feeds one file (and one level of
// "xi:include" files) in 64 KB chunks to Expat, deciphers .xme files, checks
// element names and nesting, copies attributes by rule tables and keeps the
// first error and the first warning.
#pragma once

#include "gdbserver/target/chip/xml_expat.h"
#include "gdbserver/target/chip/xml_name_table.h"
#include "gdbserver/target/chip/xml_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class Blowfish;

class XML_BaseParse
{
public:
    static constexpr std::size_t kChunkSize = 65536;
    static constexpr std::size_t kWarningSize = 35;
    static constexpr std::size_t kMaxText = 1023; // collected character data

    XML_BaseParse();
    virtual ~XML_BaseParse();
    XML_BaseParse(const XML_BaseParse &) = delete;
    XML_BaseParse &operator=(const XML_BaseParse &) = delete;

    // Frees the parser, the enumeration list and owned data; clears the error
    // and warning. Readers free their own lists first.
    virtual void XmlFreeData();
    // Interns the rule tables and installs the handlers.
    virtual bool XSetupForParse();

    // Parses one file; a null path only runs the set-up.
    bool XmlInitParser(const char *path);
    // Hands text to Expat (final when length is 0).
    bool XmlFeedParser(const char *data, int length);
    // Stops the parser for good and records the first error at the current line.
    void XmlFailInCB(const char *format, const char *argument);
    void XInstallHandlers(XML_StartElementHandler start, XML_EndElementHandler end, XML_CharacterDataHandler text);
    // Index of name in el_names (entry 0 a placeholder, null-terminated) or -1.
    // With nest masks the element's mask must hold the bit of current; without,
    // the index must equal current (end tags).
    int XLookupElementByName(const char *name, const char *const *el_names, int current, const std::uint32_t *nest);
    bool XCopyRules(COPY_RULE *rules, void *record, const char **attributes);
    // Applies one rule to a value (attribute text or character data).
    bool XCopyOneRule(const COPY_RULE &rule, void *record, const char *value);
    bool copy_u32_list(const COPY_RULE &rule, void *record, const char *value);
    bool fail_value(std::uint32_t v);
    bool copy_named_value(const COPY_RULE &rule, void *record, const char *value);
    void COPY_RULEs_AddHash(COPY_RULE *rules);
    // Interned identifier of a name, -1 without a name table.
    int XNameId(const char *name);
    // Heap text (free with std::free): the first set variable, else the program's
    // directory when asked, else "."; absolute, with '/' separators.
    static char *XmlFindPath(const char *variable1, const char *variable2, bool use_program_dir);

    bool HasError() const { return error_; }
    int ErrorLine() const { return error_line_; }
    const char *ErrorFormat() const { return error_format_; }
    const char *ErrorArgument() const { return error_argument_.c_str(); }
    // The error format applied to its argument.
    std::string ErrorText() const;
    bool HasWarning() const { return warning_; }
    const char *WarningText() const { return warning_text_; }

    STD_ENUM *Enumerations() const { return enumerations_; }
    // Hands the enumeration list to the caller; the reader no longer frees it.
    STD_ENUM *XTakeEnumerations();

protected:
    void XSetError(int line, const char *format, const char *argument);
    void XSetErrorNumber(int line, const char *format, std::uint32_t number);
    void XSetWarning(const char *format, const char *argument);
    void XAppendEnumeration(STD_ENUM *e);
    bool parsing() const { return parser_ != nullptr; }

private:
    class Source;
    bool FeedFile(Source &source, const std::string &path, bool included, char *buffer);
    bool FeedInclude(const char *element, std::size_t length, const std::string &including, char *buffer);
    bool RecordFeedError(const std::string &path);

    bool error_ = false;
    int error_line_ = 0;
    const char *error_format_ = "(unset error)";
    std::string error_argument_;
    std::uint32_t error_number_ = 0;
    bool warning_ = false;
    char warning_text_[kWarningSize] = {};
    STD_ENUM *enumerations_ = nullptr;
    XmlNameTable names_;
    XML_Parser parser_ = nullptr;
    bool owns_data_ = false;
    void *data_ = nullptr;
    const Blowfish *cipher_ = nullptr;
};

namespace gdbstub {

// True when the text's first n characters equal word (case-insensitive).
bool XmlStartsWithNoCase(const char *text, const char *word);

} // namespace gdbstub
