// qXfer of the target description, and qSupported.
#include "gdbserver/session/gdb/gdb_sp_rem.h"
#include "gdbserver/session/gdb/target_documents.h"

#include <cstring>
#include <strings.h>

namespace {

bool offersNonStop(const char *family, uint32_t part)
{
    if (!family || strcasecmp(family, "Cortex-M") != 0)
        return false;
    switch (part) {
    case 0xC20:
    case 0xC60:
    case 0xC23:
    case 0xC24:
    case 0xC27:
    case 0xD20:
    case 0xD21:
        return true;
    default:
        return false;
    }
}

} // namespace

// GDB reads a document in pieces: 'm' and the piece while more follows, 'l'
// and the last piece, a bare 'l' past the end.
bool Gdb_sp_rem::MsgXferDocument(const std::string &document, unsigned offset, unsigned length)
{
    const auto size = static_cast<unsigned>(document.size());
    if (offset >= size)
        return MsgFormatMsgPart(CP_TEXT, 0, "l");
    // Escapes can double a piece, so at most half the packet size is taken.
    const unsigned limit = MAX_GDB_RBUFF / 2;
    unsigned n = size - offset;
    if (length < n)
        n = length;
    if (limit < n)
        n = limit;
    const bool last = offset + n >= size;
    return MsgFormatMsgPart(CP_TEXT, 0, last ? "l" : "m") && MsgFormatMsgPart(CP_BINARY, n, document.data() + offset);
}

bool Gdb_sp_rem::MsgTarget_q(char, unsigned addr, uint64_t value, unsigned, void *)
{
    std::string xml = gdbstub::target_description_xml(chipSupp->coreFamily(), chipSupp->cpuPart(),
                                                      chipSupp->fpuPresent(), chipSupp->fpuName());
    if (xml.empty())
        return true;
    xml.pop_back(); // without its final newline: the reply ends with "</target>"
    return MsgXferDocument(xml, addr, static_cast<unsigned>(value));
}

bool Gdb_sp_rem::MsgSupported_q(char, unsigned, uint64_t, unsigned, void *data)
{
    const char *features = static_cast<const char *>(data);
    for (const char *p = features; p && *p;) {
        const char *end = std::strchr(p, ';');
        const std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (n >= 12 && std::strncmp(p, "multiprocess", 12) == 0)
            logAt(logging.parse, "Np: GDB feature used %.*s\n", static_cast<int>(n), p);
        p += n + (end ? 1 : 0);
    }
    // vContSupported+ is offered beyond the plain feature list on purpose:
    // without it gdb-multiarch never sends vCont, so it never range-steps
    // (vCont;r) and steps every instruction itself on this target.
    char text[128];
    if (offersNonStop(chipSupp->coreFamily(), chipSupp->cpuPart()))
        std::snprintf(text, sizeof text,
                      "PacketSize=%X;qXfer:memory-map:read+;qXfer:features:read+;QNonStop+;vContSupported+",
                      MAX_GDB_RBUFF);
    else
        std::snprintf(text, sizeof text, "PacketSize=%X;qXfer:memory-map:read+;vContSupported+", MAX_GDB_RBUFF);
    return MsgFormatMsgPart(CP_TEXT, 0, text);
}
