#pragma once

#include <cstdint>

namespace quiver::server {

// Message codes of the RPC protocol; codes not listed have no handler.
enum class RpcCode : std::uint32_t {
    ClearErrors = 1,
    RepeatReadDPAP = 2,
    RepeatWriteDPAP = 3,
    QueueReadDPAP = 4,
    QueueWriteDPAP = 5,
    GetNumReads = 6,
    GetNumWrites = 7,
    CancelTransfers = 8,
    StartTransfers = 9,
    ReadDPAP = 10,
    WriteDPAP = 11,
    TAPReadIDCode = 12,
    SetProbeIndex = 14,
    SetCoreIndex = 15,
    WireGetSpeed = 16,
    WireSetSpeed = 17,
    WireTimedReset = 18,
    Write32 = 20,
    Write16 = 21,
    Write8 = 22,
    Read32 = 23,
    Read16 = 24,
    Read8 = 25,
    ConnectProbeCore = 26,
    DisconnectProbeCore = 27,
    CMDwtRequest = 28,
    CMDwtRelease = 29,
    SWVFileRead = 30,
    ScriptLoadRunWithVarsToStringBuffer = 32,
    ProbeFindFirst = 33,
    ProbeReadDiagnostics = 34,
    ReadMemoryBlock = 39,
    WriteMemoryBlock = 40,
    ProbeDescription = 41,
    CMInitAPDP = 42,
    LockServer = 43,
    UnlockServer = 44,
    GetWireProtocol = 45,
    WireJTAGConnect = 46,
    WireSWDConnect = 47,
    SWV_Transport = 48,
    SWV_Mode = 49,
    SWV_Baudrate = 50,
    SWV_Control = 51,
    SWV_Status = 52,
    SWV_Data = 53,
    ProbeInfo = 54,
    ProbeEnumerate = 60,
    FindProbeIndexBySerial = 61,
    DebugMailboxRequest = 62,
    WireDisconnect = 63,
    CMUninitAPDP = 64,
    WireBootConfig = 65,
    TerminateServer = 255,
};

// Limits that keep client-given counts inside the request and reply areas.
inline constexpr std::uint32_t kMaxRepeatWords = 4096;
inline constexpr std::uint32_t kMaxBlockBytes = 16384;
inline constexpr std::uint32_t kMaxSwoDataBytes = 16380;
inline constexpr std::uint32_t kMaxScriptOutput = 16384;
inline constexpr std::uint32_t kSwvFileReadLimit = 16384;
// The longest reset pulse of code 18, as long as the longest script WAIT.
inline constexpr std::uint32_t kMaxTimedResetMs = 60000;
inline constexpr std::size_t kProbeEnumRecordSize = 1052;
inline constexpr std::size_t kDiagnosticsBlockSize = 44;

} // namespace quiver::server
