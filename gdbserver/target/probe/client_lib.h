// The client library of the probe server, bound by name at run time: its
// entry points, the probe list, and the table that turns a probe-server status
// byte into a message. One process-wide object.
#pragma once

#include <cstdint>

// The library's entry points (null when the library lacks them).
struct ClientEntryPoints {
    unsigned char (*qvrclient_GetNumDevices)(unsigned *) = nullptr;
    int (*qvrclient_IsOpened)(unsigned) = nullptr;
    unsigned char (*qvrclient_ProbeEnumerate)(unsigned char *, unsigned, unsigned *) = nullptr;
    unsigned char (*qvrclient_FindProbeIndexBySerial)(unsigned *, const char *) = nullptr;
    unsigned char (*qvrclient_ConnectToServer)(unsigned *, unsigned, int) = nullptr;
    unsigned char (*qvrclient_DisconnectFromServer)() = nullptr;
    unsigned char (*qvrclient_TAPReadIDCode)(unsigned *) = nullptr;
    unsigned char (*qvrclient_SetCoreIndex)(unsigned) = nullptr;
    unsigned char (*qvrclient_SetProbeIndex)(unsigned) = nullptr;
    unsigned char (*qvrclient_ConnectProbeCore)(unsigned, unsigned, unsigned, unsigned) = nullptr;
    unsigned char (*qvrclient_ProbeFindFirst)(unsigned *) = nullptr;
    unsigned char (*qvrclient_GetWireProtocol)(unsigned, unsigned char *) = nullptr;
    unsigned char (*qvrclient_TerminateServer)(unsigned) = nullptr;
    unsigned char (*qvrclient_DisconnectProbeCore)() = nullptr;
    unsigned char (*qvrclient_WireGetSpeed)(unsigned, unsigned *) = nullptr;
    unsigned char (*qvrclient_WireSetSpeed)(unsigned, unsigned) = nullptr;
    unsigned char (*qvrclient_WireTimedReset)(unsigned, unsigned, unsigned char *) = nullptr;
    unsigned char (*qvrclient_WireBootConfig)(unsigned, unsigned, unsigned char *) = nullptr;
    unsigned char (*qvrclient_DebugMailboxRequest)(unsigned, unsigned, unsigned *, unsigned *) = nullptr;
    unsigned char (*qvrclient_CMDwtRequest)(unsigned, unsigned, unsigned) = nullptr;
    unsigned char (*qvrclient_CMDwtRelease)(unsigned, unsigned, unsigned) = nullptr;
    unsigned char (*qvrclient_ScriptLoadRunWithVarsToStringBuffer)(const char *, char *, const char *, unsigned *,
                                                                   unsigned *, unsigned *, unsigned *) = nullptr;
    unsigned char (*qvrclient_ProbeReadDiagnostics)(unsigned, void *) = nullptr;
    unsigned char (*qvrclient_ProbeDescription)(unsigned, char *) = nullptr;
    unsigned char (*qvrclient_ProbeInfo)(unsigned, unsigned, unsigned char *) = nullptr;
    unsigned char (*qvrclient_SWV_Transport)(unsigned, unsigned char) = nullptr;
    unsigned char (*qvrclient_SWV_Mode)(unsigned, unsigned char) = nullptr;
    unsigned char (*qvrclient_SWV_Baudrate)(unsigned, unsigned, unsigned *) = nullptr;
    unsigned char (*qvrclient_SWV_Control)(unsigned, unsigned char) = nullptr;
    unsigned char (*qvrclient_ClearErrors)(unsigned, unsigned *, unsigned *) = nullptr;
    unsigned char (*qvrclient_RepeatReadDPAP)(unsigned, unsigned, unsigned char, unsigned *) = nullptr;
    unsigned char (*qvrclient_RepeatWriteDPAP)(unsigned, unsigned, unsigned char, const unsigned *) = nullptr;
    unsigned char (*qvrclient_QueueReadDPAP)(unsigned, unsigned char) = nullptr;
    unsigned char (*qvrclient_QueueWriteDPAP)(unsigned, unsigned char, unsigned) = nullptr;
    unsigned char (*qvrclient_GetNumReads)(unsigned, unsigned *) = nullptr;
    unsigned char (*qvrclient_GetNumWrites)(unsigned, unsigned *) = nullptr;
    unsigned char (*qvrclient_CancelTransfers)(unsigned) = nullptr;
    unsigned char (*qvrclient_StartTransfers)(unsigned, unsigned *, unsigned, unsigned *) = nullptr;
    unsigned char (*qvrclient_SetProperty)(unsigned, unsigned, unsigned) = nullptr;
    // Second copies, looked up again (the same functions).
    unsigned char (*qvrclient_WireGetSpeed2)(unsigned, unsigned *) = nullptr;
    unsigned char (*qvrclient_WireSetSpeed2)(unsigned, unsigned) = nullptr;
    unsigned char (*qvrclient_WireTimedReset2)(unsigned, unsigned, unsigned char *) = nullptr;
    unsigned char (*qvrclient_LockServer)(unsigned) = nullptr;
    unsigned char (*qvrclient_UnlockServer)(unsigned) = nullptr;
    unsigned char (*qvrclient_GetWireProtocol2)(unsigned, unsigned char *) = nullptr;
    unsigned char (*qvrclient_WireJTAGConnect)(unsigned, unsigned) = nullptr;
    unsigned char (*qvrclient_WireSWDConnect)(unsigned, unsigned, unsigned, unsigned, unsigned *) = nullptr;
    // Why the last server connection found or started no server; optional.
    const char *(*qvrclient_ServerProblem)() = nullptr;
};

// One listed probe.
struct Emu_list_entry {
    unsigned id = 0;
    const char *name = nullptr;
    const char *short_name = nullptr;
};

class Client_lib : public ClientEntryPoints
{
public:
    // The library's bare name: found through the program's RUNPATH, never linked.
    static constexpr const char *kLibraryName = "libquiverclient.so";

    Client_lib() = default;
    ~Client_lib() { Unbind(); }
    Client_lib(const Client_lib &) = delete;
    Client_lib &operator=(const Client_lib &) = delete;

    // Loads the library and looks up its entry points. A library that does not
    // load gives the load-error text; missing entry points do not fail the
    // binding (those of the first group are reported).
    const char *Bind(const char *name);
    // Forgets every entry point and unloads the library.
    void Unbind();
    bool loaded() const { return loaded_; }

    // The message of a status byte; null for 0. Unlisted bytes get "Ee(%02X).
    // Quiver interface error %d.", one stable text per byte value.
    static const char *StatusText(unsigned char status);

    // The probe list: exactly one entry when the library has qvrclient_GetNumDevices.
    void ClearProbeList() { list_count_ = 0; }
    const Emu_list_entry *AddProbeListEntry();
    int probe_list_count() const { return list_count_; }
    const Emu_list_entry *probe_list() const { return list_; }

private:
    static constexpr int kListCapacity = 1;

    bool loaded_ = false;
    void *handle_ = nullptr;
    Emu_list_entry list_[kListCapacity];
    int list_count_ = 0;
};

namespace gdbstub {

// The program's client library.
Client_lib &client_lib();

} // namespace gdbstub
