#include "gdbserver/target/chip/xml_records.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace gdbstub {

STD_ENUM *StdEnumCreate(const char *id, const EnumConstInit *constants, std::size_t count)
{
    auto *e = static_cast<STD_ENUM *>(std::calloc(1, sizeof(STD_ENUM)));
    if (e == nullptr)
        return nullptr;
    std::strncpy(e->id, id, sizeof e->id - 1);
    for (std::size_t i = 0; i < count; ++i) {
        ENUM_CONST *c = StdEnumAddConst(e);
        if (c == nullptr) {
            StdEnumFreeList(e);
            return nullptr;
        }
        std::strncpy(c->name, constants[i].name, sizeof c->name - 1);
        c->value = constants[i].value;
        c->display = true;
    }
    return e;
}

ENUM_CONST *StdEnumAddConst(STD_ENUM *e)
{
    if (e->count == e->capacity) {
        const std::uint32_t capacity = e->capacity == 0 ? 32 : e->capacity * 2;
        auto *grown = static_cast<ENUM_CONST *>(std::realloc(e->constants, capacity * sizeof(ENUM_CONST)));
        if (grown == nullptr)
            return nullptr;
        e->constants = grown;
        e->capacity = capacity;
    }
    ENUM_CONST *c = &e->constants[e->count++];
    std::memset(c, 0, sizeof *c);
    return c;
}

void StdEnumFreeList(STD_ENUM *list)
{
    while (list != nullptr) {
        STD_ENUM *next = list->next;
        std::free(list->constants);
        std::free(list);
        list = next;
    }
}

int StdEnumFind(const STD_ENUM *list, const char *id)
{
    int position = 0;
    for (; list != nullptr; list = list->next, ++position)
        if (strcasecmp(list->id, id) == 0)
            return position;
    return -1;
}

const STD_ENUM *StdEnumAt(const STD_ENUM *list, std::uint32_t position)
{
    for (; list != nullptr && position > 0; list = list->next)
        --position;
    return list;
}

std::uint32_t XmlParseNumber(const char *text, const char **end)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    char *stop = nullptr;
    unsigned long value;
    if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B'))
        value = std::strtoul(p + 2, &stop, 2);
    else
        value = std::strtoul(p, &stop, 0);
    if (end != nullptr)
        *end = stop;
    return static_cast<std::uint32_t>(value);
}

} // namespace gdbstub
