#include "probeserver/script/token_codes.h"

#include <array>

namespace quiver::script {
namespace {

struct TokenName {
  std::uint8_t code;
  const char* name;
};

constexpr TokenName TokenNameTable[] = {
    {0, "NOTFOUND"}, {1, "END"}, {10, "ENDOFSTRING"}, {11, "HELP"}, {12, "LIST"},
    {13, "RUN"}, {14, "NEW"}, {15, "SAVE"}, {16, "QUIT"}, {17, "LOAD"},
    {18, "LOADTARGET"}, {19, "SAVETARGET"}, {23, "GETNUMPROBES"}, {25, "PEEK32"},
    {26, "PEEK16"}, {27, "PEEK8"}, {28, "POKE32"}, {29, "POKE16"}, {30, "POKE8"},
    {31, "ERROR"}, {32, "NUMBER"}, {33, "STRING"}, {34, "VARNAME"}, {35, "LET"},
    {36, "PRINT"}, {37, "IF"}, {38, "THEN"}, {39, "ELSE"}, {40, "FOR"}, {41, "TO"},
    {42, "NEXT"}, {43, "REPEAT"}, {44, "UNTIL"}, {45, "REM"}, {46, "DELETELINE"},
    {47, "RENUMBER"}, {48, "TAPLIST"}, {49, "NUMCORES"}, {51, "TAPREADCONFIGURATION"},
    {52, "COREREADID"}, {54, "PROBELIST"}, {55, "PROBEOPENBYINDEX"}, {56, "PROBENUM"},
    {57, "PROBECLOSE"}, {58, "PROBETIME"}, {59, "PROBEOPENBYSERIAL"},
    {60, "PROBECLOSEBYINDEX"}, {61, "PROBECLOSEBYSERIAL"}, {62, "PROBESTATUS"},
    {63, "PROBEISOPEN"}, {64, "PROBEVERSION"}, {65, "PROBEDIAGNOSTICS"},
    {66, "PROBEFIRSTFOUND"}, {67, "PROBEHASJTAG"}, {68, "PROBEHASSWD"},
    {69, "PROBEHASSWV"}, {70, "PROBEHASETM"}, {71, "APLIMIT"}, {72, "APLIST"},
    {73, "CORELIST"}, {74, "CORECONFIG"}, {75, "CORESCONFIGURED"},
    {76, "WIRESWDCONNECT"}, {77, "WIREJTAGCONNECT"}, {78, "WIREDISCONNECT"},
    {79, "WIREISPRESET"}, {80, "WIREBOOTCONFIGSET"}, {81, "WIREBOOTCONFIGGET"},
    {82, "WIREBOOTCONFIGREAD"}, {83, "WIREBOOTCONFIGAPPLY"}, {84, "WIRETIMEDRESET"},
    {85, "WIREHOLDRESET"}, {86, "WIRESETSPEED"}, {87, "WIREGETSPEED"},
    {88, "WIREISCONNECTED"}, {89, "WIREGETPROTOCOL"}, {90, "WIRESETIDLECYCLES"},
    {91, "WIREGETIDLECYCLES"}, {92, "SELECTPROBECORE"}, {93, "THIS"},
    {94, "CMINITAPDP"}, {95, "CMUNINITAPDP"}, {96, "CMWRITEDP"}, {97, "CMREADDP"},
    {98, "CMWRITEAP"}, {99, "CMREADAP"}, {100, "CMCLEARERRORS"}, {101, "CMWRITEREG"},
    {102, "CMREADREG"}, {103, "CMHALT"}, {104, "CMRUN"}, {105, "CMSTEP"},
    {106, "CMREGS"}, {107, "CMBREAKLIST"}, {108, "CMBREAKSET"}, {109, "CMBREAKCLEAR"},
    {110, "CMBREAKCLEARBYINDEX"}, {111, "CMWATCHLIST"}, {112, "CMWATCHSET"},
    {113, "CMWATCHCLEAR"}, {114, "CMSYSRESETREQ"}, {115, "CMVECTRESETREQ"},
    {116, "CMRESETVECTORCATCHSET"}, {117, "CMRESETVECTORCATCHCLEAR"},
    {118, "CMDEBUGSTATUS"}, {119, "QCMSYSRESETREQ"}, {120, "QCMVECTRESETREQ"},
    {121, "QPOKE8"}, {122, "QPOKE16"}, {123, "QPOKE32"}, {124, "QSTARTTRANSFERS"},
    {125, "QGETNUMWRITES"}, {126, "TIMEHOSTMS"}, {127, "TIMEHOST"}, {128, "WAIT"},
    {129, "GOTO"}, {130, "GOSUB"}, {131, "RETURN"}, {132, "BREAKREPEATTO"},
    {133, "BREAKFORTO"}, {134, "BREAKWHILETO"}, {135, "BREAKTO"}, {136, "ADD"},
    {137, "SUBTRACT"}, {138, "LOGICALAND"}, {139, "LOGICALOR"}, {140, "LOGICALNOT"},
    {141, "BITWIZEAND"}, {142, "BITWIZEOR"}, {143, "MULTIPLY"}, {144, "DIVIDE"},
    {145, "MODULUS"}, {146, "LEFTPAREN"}, {147, "RIGHTPAREN"}, {148, "LT"},
    {149, "LTE"}, {150, "GT"}, {151, "GTE"}, {152, "EQ"}, {153, "NE"},
    {154, "LSHIFT"}, {155, "RSHIFT"}, {157, "HEX"}, {158, "COMMA"},
    {159, "SEMICOLON"}, {160, "ASSIGN"}, {161, "MEMDUMP"}, {162, "MEMLOAD"},
    {163, "MEMSAVE"}, {164, "READWATCH"}, {165, "WRITEWATCH"},
    {166, "READWRITEWATCH"}, {167, "SWOCAPTURE"}, {168, "CONNECTIONS"},
    {169, "VERSION"}, {170, "LASTERROR"}, {171, "DEBUGMAILBOXREQ"}, {172, "EXIT"},
    {173, "EOL"}, {174, "ENDTABLE"},
};

constexpr std::array<const char*, 256> build_lookup() {
  std::array<const char*, 256> lookup{};
  for (const auto& row : TokenNameTable) lookup[row.code] = row.name;
  return lookup;
}

constexpr auto kLookup = build_lookup();

}  // namespace

const char* token_name(int code) {
  if (code < 0 || code > 255 || kLookup[static_cast<std::size_t>(code)] == nullptr) {
    return "<unknown>";
  }
  return kLookup[static_cast<std::size_t>(code)];
}

}  // namespace quiver::script
