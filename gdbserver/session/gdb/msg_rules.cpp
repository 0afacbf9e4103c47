// The packet rule table. The first rule whose letter matches and whose name
// (when it has one) begins the text after the letter wins, so every 'q'
// packet whose text begins with "C" is taken by qC.
#include "gdbserver/session/gdb/gdb_sp_rem.h"

using S = Gdb_sp_rem;

// letter, sub, refused while running, keep flash drivers, ack only, argument letters,
// handler, name, description
const Gdb_sp_rem::MsgPrecheck Gdb_sp_rem::mMsgRules[] = {
    {'g', 0, 1, 0, 0, "", &S::MsgCoreRegs_gG, nullptr, "Register access"},
    {'G', 0, 1, 0, 0, "X", &S::MsgCoreRegs_gG, nullptr, "Register access"},
    {'p', 0, 0, 1, 0, "A", &S::MsgReg_pP, nullptr, "Read register"},
    {'P', 0, 0, 1, 0, "A=X", &S::MsgReg_pP, nullptr, "Write register"},
    {'m', 0, 0, 1, 0, "A,V", &S::MsgMem_mM, nullptr, "Read Memory"},
    {'M', 0, 0, 1, 0, "A,V:X", &S::MsgMem_mM, nullptr, "Write Memory"},
    {'X', 0, 0, 0, 0, "A,V:B", &S::MsgMem_X, nullptr, "Write Memory"},
    {'c', 0, 1, 0, 1, "[A]", &S::MsgExec_csR, nullptr, "Continue"},
    {'R', 0, 0, 1, 1, "V", &S::MsgExec_csR, nullptr, "Reset"},
    {'s', 0, 1, 0, 1, "[A]", &S::MsgExec_csR, nullptr, "Stepi"},
    {'?', 0, 0, 1, 0, "", &S::MsgExec_, nullptr, "Stop Status"},
    {'z', 0, 0, 1, 0, "d,A,V", &S::MsgBW_zZ, nullptr, "Remove break/watch"},
    {'Z', 0, 0, 1, 0, "d,A,V", &S::MsgBW_zZ, nullptr, "Set break/watch"},
    {'!', 0, 0, 1, 0, "", &S::MsgExtended_, nullptr, "Init extended"},
    {'Q', 'N', 0, 1, 0, ":d", &S::MsgNonStop, "NonStop", "Set All-Stop/Non-Stop"},
    {'k', 0, 0, 1, 1, "", &S::MsgKillConn_k, nullptr, "Terminate"},
    {'D', 0, 0, 1, 0, "", &S::MsgKillConn_k, nullptr, "Detach"},
    {'v', 'K', 1, 0, 0, ";V", &S::MsgKillConn_k, "Kill", "Terminate"},
    {'v', 'C', 0, 0, 1, ";S", &S::MsgExec_csR, "Cont", "Continue, Step or Stop"},
    {'v', 'u', 1, 0, 0, ";", &S::MsgExec_csR, "Run", "Reset"},
    {'H', 0, 0, 1, 0, "cT", &S::MsgSetThread_H, nullptr, "Set Thread"},
    {'T', 0, 0, 0, 0, "T", &S::MsgThread_T, nullptr, "Test Thread Liveness"},
    {'v', 'A', 0, 0, 0, ";V", &S::MsgAttach_A, "Attach", "Attach"},
    {'v', 'S', 0, 0, 0, "", &S::MsgStopped_S, "Stopped", "List Stopped Threads"},
    {'q', 'f', 0, 0, 0, "", &S::MsgThreadInfo_fs, "fThreadInfo", "Thread Information (first)"},
    {'q', 's', 0, 0, 0, "", &S::MsgThreadInfo_fs, "sThreadInfo", "Thread Information (next)"},
    {'q', 'E', 0, 0, 0, ",T", &S::MsgThreadExtraInfo_E, "ThreadExtraInfo", "Thread Extra Information"},
    {'q', 'C', 0, 0, 0, "", &S::MsgCurrentThread_C, "C", "Current thread?"},
    {'q', 'P', 0, 0, 0, "X", &S::MsgThreadName_P, "P", "Query Thread Names"},
    {'v', 'E', 1, 1, 0, ":A,V", &S::MsgFlash_v, "FlashErase", "Erase Flash"},
    {'v', 'W', 1, 1, 0, ":A:B", &S::MsgFlash_v, "FlashWrite", "Write Flash"},
    {'v', 'D', 1, 1, 0, "", &S::MsgFlash_v, "FlashDone", "Commit Flash write"},
    {'q', 'M', 0, 1, 0, ":A,V", &S::MsgMemMap_q, "Xfer:memory-map:read:", "Get memory map"},
    {'q', 'F', 0, 1, 0, ":A,V", &S::MsgTarget_q, "Xfer:features:read:target.xml", "Get target description"},
    {'F', 0, 0, 1, 1, "A[,V[,C]]", &S::MsgFileio_F, nullptr, "FileIO reply"},
    {'q', 'S', 0, 1, 0, "[:F]", &S::MsgSupported_q, "Supported", "Feature list"},
    {'q', 'O', 0, 1, 0, "", &S::MsgEmpty, "Offsets", nullptr},
    {'q', 'T', 0, 1, 0, "", &S::MsgEmpty, "TStatus", nullptr},
    {'q', 'S', 0, 1, 0, ":[A]:[B]", &S::MsgSymbol_q, "Symbol", nullptr},
    {'q', 'C', 0, 1, 0, ",X", &S::MsgCmds_q, "Rcmd", "Monitor command"},
    {0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
};
