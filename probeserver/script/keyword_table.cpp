/*
 * Finds the script keyword at the start of a text, ignoring case and accepting abbreviations that
 * end in a dot. keyword_lookup measures how far each table row agrees with the input, keeps the
 * longest agreement and then decides whether it counts as a full or an abbreviated keyword. Equal
 * lengths go to the earlier row, so the order of the table is part of the language. Nothing is
 * stored between calls.
 */
#include "probeserver/script/keyword_table.h"

#include <cctype>
#include <cstring>

namespace quiver::script {

// Row order decides what a short form means: "P." and "PR." both give PROBELIST, the first row
// that fits, and PRINT needs at least "PRI.". A keyword that begins another must come first, as
// TIME does before TIMEMS; otherwise the input TIME would pick the longer row, count as incomplete
// and be refused. Texts must be upper case because only the input is folded. The extra row is the
// end marker.
const ScriptKeyword KeywordTable[kKeywordCount + 1] = {
    {"HELP", Token::Help},
    {"LIST", Token::List},
    {"RUN", Token::Run},
    {"NEW", Token::New},
    {"LOAD", Token::Load},
    {"SAVE", Token::Save},
    {"QUIT", Token::Quit},
    {"EXIT", Token::Exit},
    {"PROBELIST", Token::ProbeList},
    {"PROBENUM", Token::ProbeNum},
    {"PROBEOPENBYINDEX", Token::ProbeOpenByIndex},
    {"PROBEOPENBYSERIAL", Token::ProbeOpenBySerial},
    {"PROBECLOSE", Token::ProbeClose},
    {"PROBETIME", Token::ProbeTime},
    {"PROBECLOSEBYINDEX", Token::ProbeCloseByIndex},
    {"PROBECLOSEBYSERIAL", Token::ProbeCloseBySerial},
    {"PROBESTATUS", Token::ProbeStatus},
    {"PROBEVERSION", Token::ProbeVersion},
    {"PROBEISOPEN", Token::ProbeIsOpen},
    {"PROBEDIAGNOSTICS", Token::ProbeDiagnostics},
    {"PROBEFIRSTFOUND", Token::ProbeFirstFound},
    {"PROBEHASSWD", Token::ProbeHasSwd},
    {"PROBEHASSWV", Token::ProbeHasSwv},
    {"PROBEHASJTAG", Token::ProbeHasJtag},
    {"PROBEHASETM", Token::ProbeHasEtm},
    {"APLIMIT", Token::ApLimit},
    {"APLIST", Token::ApList},
    {"CORELIST", Token::CoreList},
    {"CORECONFIG", Token::CoreConfig},
    {"CORESCONFIGURED", Token::CoresConfigured},
    {"COREREADID", Token::CoreReadId},
    {"WIRESWDCONNECT", Token::WireSwdConnect},
    {"WIREJTAGCONNECT", Token::WireJtagConnect},
    {"WIREDISCONNECT", Token::WireDisconnect},
    {"WIREISPRESET", Token::WireIspReset},
    {"WIREBOOTCONFIGSET", Token::WireBootConfigSet},
    {"WIREBOOTCONFIGGET", Token::WireBootConfigGet},
    {"WIREBOOTCONFIGREAD", Token::WireBootConfigRead},
    {"WIREBOOTCONFIGAPPLY", Token::WireBootConfigApply},
    {"WIRETIMEDRESET", Token::WireTimedReset},
    {"WIREHOLDRESET", Token::WireHoldReset},
    {"WIRESETSPEED", Token::WireSetSpeed},
    {"WIREGETSPEED", Token::WireGetSpeed},
    {"WIREISCONNECTED", Token::WireIsConnected},
    {"WIREGETPROTOCOL", Token::WireGetProtocol},
    {"WIRESETIDLECYCLES", Token::WireSetIdleCycles},
    {"WIREGETIDLECYCLES", Token::WireGetIdleCycles},
    {"SELECTPROBECORE", Token::SelectProbeCore},
    {"THIS", Token::This},
    {"CMINITAPDP", Token::CmInitApDp},
    {"CMUNINITAPDP", Token::CmUninitApDp},
    {"CMCLEARERRORS", Token::CmClearErrors},
    {"CMWRITEDP", Token::CmWriteDp},
    {"CMREADDP", Token::CmReadDp},
    {"CMWRITEAP", Token::CmWriteAp},
    {"CMREADAP", Token::CmReadAp},
    {"CMREADREG", Token::CmReadReg},
    {"CMWRITEREG", Token::CmWriteReg},
    {"CMHALT", Token::CmHalt},
    {"CMRUN", Token::CmRun},
    {"CMSTEP", Token::CmStep},
    {"CMREGS", Token::CmRegs},
    {"CMBREAKLIST", Token::CmBreakList},
    {"CMBREAKSET", Token::CmBreakSet},
    {"CMBREAKCLEAR", Token::CmBreakClear},
    {"CMWATCHLIST", Token::CmWatchList},
    {"CMWATCHSET", Token::CmWatchSet},
    {"CMWATCHCLEAR", Token::CmWatchClear},
    {"CMSYSRESETREQ", Token::CmSysResetReq},
    {"CMVECTRESETREQ", Token::CmVectResetReq},
    {"CMRESETVECTORCATCHSET", Token::CmResetVectorCatchSet},
    {"CMRESETVECTORCATCHCLEAR", Token::CmResetVectorCatchClear},
    {"CMDEBUGSTATUS", Token::CmDebugStatus},
    {"QCMSYSRESETREQ", Token::QCmSysResetReq},
    {"QCMVECTRESETREQ", Token::QCmVectResetReq},
    {"QPOKE8", Token::QPoke8},
    {"QPOKE16", Token::QPoke16},
    {"QPOKE32", Token::QPoke32},
    {"QSTARTTRANSFERS", Token::QStartTransfers},
    {"QGETNUMWRITES", Token::QGetNumWrites},
    {"NUMCORES", Token::NumCores},
    {"PEEK32", Token::Peek32},
    {"PEEK16", Token::Peek16},
    {"PEEK8", Token::Peek8},
    {"POKE32", Token::Poke32},
    {"POKE16", Token::Poke16},
    {"POKE8", Token::Poke8},
    {"MEMDUMP", Token::MemDump},
    {"MEMLOAD", Token::MemLoad},
    {"MEMSAVE", Token::MemSave},
    {"SWOCAPTURE", Token::SwoCapture},
    {"CONNECTIONS", Token::Connections},
    {"VERSION", Token::Version},
    {"LASTERROR", Token::LastError},
    {"DEBUGMAILBOXREQ", Token::DebugMailboxReq},
    {"PRINT", Token::Print},
    {"GOTO", Token::Goto},
    {"IF", Token::If},
    {"THEN", Token::Then},
    {"ELSE", Token::Else},
    {"LET", Token::Let},
    {"END", Token::End},
    {"REPEAT", Token::Repeat},
    {"UNTIL", Token::Until},
    {"BREAKREPEATTO", Token::BreakRepeatTo},
    {"BREAKTO", Token::BreakTo},
    {"FOR", Token::For},
    {"TO", Token::To},
    {"NEXT", Token::Next},
    {"REM", Token::Rem},
    {"DELETELINE", Token::DeleteLine},
    {"RENUMBER", Token::Renumber},
    {"GOSUB", Token::Gosub},
    {"RETURN", Token::Return},
    {"TIME", Token::TimeHost},
    {"TIMEMS", Token::TimeHostMs},
    {"WAIT", Token::Wait},
    {nullptr, Token::EndTable},
};

namespace {

// The cast matters for bytes above 127, which may be negative as char and are then not valid
// arguments for isspace.
bool is_white(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Characters of `input` that match `keyword`, stopping at a mismatch, the end
// of either, a dot, or white space.
std::size_t matched_length(const char *input, const char *keyword)
{
    std::size_t n = 0;
    while (keyword[n] != '\0') {
        char c = input[n];
        // Stopping at the terminator keeps the scan inside the input, and stopping at the dot
        // leaves it for keyword_lookup to judge.
        if (c == '\0' || c == '.' || is_white(c))
            break;
        // Only the input is converted, so "print" and "Print" both match PRINT in full.
        if (std::toupper(static_cast<unsigned char>(c)) != keyword[n])
            break;
        ++n;
    }
    // Characters beyond the keyword are not looked at: PRINTER against PRINT gives 5.
    return n;
}

} // namespace

std::span<const ScriptKeyword> keyword_table()
{
    // The end marker is left out, because its null text would be dereferenced by matched_length.
    // kKeywordCount therefore has to equal the number of real rows.
    return {KeywordTable, kKeywordCount};
}

// The returned length tells the caller how much input the keyword took up. An empty match means
// that no keyword starts here, which is also the result for an empty string.
KeywordMatch keyword_lookup(const char *input)
{
    if (is_white(input[0]))
        return {};
    const ScriptKeyword *best = nullptr;
    std::size_t best_count = 0;
    for (const auto &row : keyword_table()) {
        std::size_t count = matched_length(input, row.text);
        // The strict comparison keeps the earlier row on a tie. For TIMER both TIME and TIMEMS
        // agree on four characters, and TIME wins as a complete keyword.
        if (count > best_count) {
            best_count = count;
            best = &row;
        }
    }
    if (best == nullptr)
        return {};
    // A complete keyword needs no separator after it, so "PRINTa%" yields PRINT with length 5. A
    // dot after a complete keyword is not included in the length.
    if (best_count == std::strlen(best->text))
        return {best->token, best_count};
    // The dot belongs to the abbreviation and is counted: "PRI." matches three characters and
    // returns 4.
    if (input[best_count] == '.')
        return {best->token, best_count + 1};
    // A partial match without a dot is refused, even if a shorter keyword would fit: TIMEM agrees
    // with TIMEMS for five characters, which displaces the complete TIME, and so gives no match.
    return {};
}

} // namespace quiver::script
