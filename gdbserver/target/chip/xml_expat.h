// The one Expat wrapper the description readers call.
#pragma once

#include <expat.h>

// Holds no state: the parser handle carries everything, so one const object can serve several
// parsers. Whoever calls ParserCreate owns the handle and has to pass it to ParserFree once.
class XML_Expat
{
public:
    XML_Parser ParserCreate() const { return XML_ParserCreate(nullptr); }
    void ParserFree(XML_Parser parser) const { XML_ParserFree(parser); }
    // Expat drops the handlers and the user data on a reset, so they have to be set again before
    // the next Parse.
    bool ParserReset(XML_Parser parser) const { return XML_ParserReset(parser, nullptr) == XML_TRUE; }
    // A call with final set ends the document; Expat reports an element left open only then, and
    // takes no more data afterwards.
    XML_Status Parse(XML_Parser parser, const char *data, int length, bool final) const
    {
        return XML_Parse(parser, data, length, final ? 1 : 0);
    }
    void SetElementHandler(XML_Parser parser, XML_StartElementHandler start, XML_EndElementHandler end) const
    {
        XML_SetElementHandler(parser, start, end);
    }
    void SetCharacterDataHandler(XML_Parser parser, XML_CharacterDataHandler handler) const
    {
        XML_SetCharacterDataHandler(parser, handler);
    }
    void SetUserData(XML_Parser parser, void *user) const { XML_SetUserData(parser, user); }
    void StopParser(XML_Parser parser, bool resumable) const
    {
        XML_StopParser(parser, resumable ? XML_TRUE : XML_FALSE);
    }
    XML_Error GetErrorCode(XML_Parser parser) const { return XML_GetErrorCode(parser); }
    int GetCurrentLineNumber(XML_Parser parser) const { return static_cast<int>(XML_GetCurrentLineNumber(parser)); }
    const char *ErrorString(XML_Error code) const { return XML_ErrorString(code); }
};

namespace gdbstub {

extern const XML_Expat g_xml_expat;

} // namespace gdbstub
