// Reading a peripheral file and connecting the pending peripheral instances
// to their definitions, with the messages of both steps.
#pragma once

#include "gdbserver/target/chip/xml_reg_parse.h"

#include <string>

// What the file step needs of a peripheral-file reader.
class PeripheralFileReader
{
public:
    virtual ~PeripheralFileReader() = default;
    virtual bool Parse(const char *path) = 0;
    virtual int ErrorLine() const = 0;
    virtual std::string ErrorText() const = 0;
    // The reader's warning, or null.
    virtual const char *Warning() const = 0;
    // Null on success, else a heap message (freed with std::free).
    virtual char *Connect(PERIPH_INST *instance) = 0;
};

// The reader over XML_RegParse.
class XmlRegFileReader : public PeripheralFileReader
{
public:
    explicit XmlRegFileReader(XML_RegParse &parser) : parser_(parser) {}
    bool Parse(const char *path) override { return parser_.XmlInitParser(path); }
    int ErrorLine() const override { return parser_.ErrorLine(); }
    std::string ErrorText() const override { return parser_.ErrorText(); }
    const char *Warning() const override { return parser_.HasWarning() ? parser_.WarningText() : nullptr; }
    char *Connect(PERIPH_INST *instance) override { return parser_.ConnectPer2PerInst(instance); }

private:
    XML_RegParse &parser_;
};

// Messages go to `message` (text, level 0), else to standard output as
// "Nc: %s" (errors and reader warnings) and "Nc: Warning: %s" (instances).
using PeripheralMessageFn = void (*)(const char *text, int level);

// Parses `path`; on success reports a reader warning and connects every pending
// instance (linked by next; the reader owns each from then on). The last
// message is also left in `message_buffer` when one is given.
bool LoadPeripheralFile(const char *path, PeripheralMessageFn message, PeripheralFileReader &reader,
                        PERIPH_INST *pending, std::string *message_buffer);
