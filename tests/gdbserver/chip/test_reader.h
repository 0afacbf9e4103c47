// A small reader over XML_BaseParse for testing the base: <root> holds
// <item> elements whose attributes are copied with a table of every rule kind.
#pragma once

#include "gdbserver/target/chip/xml_base_parse.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace chiptest {

// Each field after the link is the target of a copy rule that finds it by offset. The struct has
// no destructor: text and required are heap strings that the reader frees, so copying an Item does
// not copy its strings.
struct Item {
    Item *next;
    char *text;
    char in_place[8];
    std::uint8_t u8;
    std::uint8_t masked;
    std::uint8_t bits[2];
    std::uint8_t flag;
    std::uint32_t u32;
    std::uint32_t list[3];
    std::uint32_t format;
    std::uint32_t format_before_enum;
    std::uint32_t enum_position;
    std::uint32_t constant;
    char *required;
};

class TestReader : public XML_BaseParse
{
public:
    TestReader() = default;
    ~TestReader() override { TestReader::XmlFreeData(); }

    // Clearing the list after freeing the strings makes a second call harmless, which matters
    // because the destructor calls this again.
    void XmlFreeData() override
    {
        for (Item &i : items) {
            std::free(i.text);
            std::free(i.required);
        }
        items.clear();
        XML_BaseParse::XmlFreeData();
    }

    bool XSetupForParse() override
    {
        // An earlier parse may have stopped inside an element, so the nesting starts again at the
        // top.
        current = 0;
        COPY_RULEs_AddHash(rules);
        XInstallHandlers(Start, End, nullptr);
        // The constant rule finds names here: fast is stored as 7.
        const gdbstub::EnumConstInit modes[] = {{"slow", 0}, {"fast", 7}};
        XAppendEnumeration(gdbstub::StdEnumCreate("mode", modes, 2));
        return true;
    }

    // Item ids in document order ("text" attribute).
    std::string Texts() const
    {
        std::string all;
        for (const Item &i : items)
            all += std::string(i.text ? i.text : "-") + ",";
        return all;
    }

    using XML_BaseParse::XLookupElementByName;

    bool require_text = false;
    std::vector<Item> items;
    int current = 0;

    static const char *const el_names[];
    static const std::uint32_t el_nest[];
    static COPY_RULE rules[];

private:
    static void Start(void *user, const XML_Char *name, const XML_Char **attributes)
    {
        auto *self = static_cast<TestReader *>(user);
        if (self->HasError())
            return;
        const int element = self->XLookupElementByName(name, el_names, self->current, el_nest);
        // A negative index means the lookup has recorded an error, so current stays as it was.
        if (element < 0)
            return;
        self->current = element;
        if (element == 2) {
            self->items.push_back(Item{});
            Item &item = self->items.back();
            // The required rule complains when its field is still null after copying, so a preset
            // string switches the check off. It must come from the heap, since XmlFreeData frees
            // it.
            item.required = self->require_text ? nullptr : strdup("");
            self->XCopyRules(rules, &item, attributes);
        }
    }
    static void End(void *user, const XML_Char *name)
    {
        auto *self = static_cast<TestReader *>(user);
        if (self->HasError())
            return;
        if (self->XLookupElementByName(name, el_names, self->current, nullptr) < 0)
            return;
        // Steps out to the parent: item to root, root to the top. This holds only while the
        // elements nest in a single chain.
        self->current = self->current == 2 ? 1 : 0;
    }
};

} // namespace chiptest
