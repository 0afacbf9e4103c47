/*
 * Loads the probe client library at run time and gives the rest of the program its functions as
 * pointers in one shared Client_lib object. Bind drops any earlier library, opens the new one and
 * looks up each entry point by name; Unbind puts the pointers, the handle and the probe list back
 * to their unbound state. Entry points must not be called before Bind has returned null, and
 * optional ones need a null test even then. The file also turns the library's status bytes into
 * error texts and hands out entries of the probe list.
 */
#include "gdbserver/target/probe/client_lib.h"

#include "gdbserver/common/output_routine.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>

namespace {

// Static so that the text outlives the Bind call that returns it. The next failed Bind overwrites
// it.
char g_load_error[1024];

// The pointer type is deduced from the member passed in, so the cast always matches that member's
// declaration. A name the library doesn't export leaves the member null.
template <class F>
void look_up(void *handle, const char *name, F &entry, bool checked)
{
    dlerror();
    entry = reinterpret_cast<F>(dlsym(handle, name));
    // A missing function is reported but doesn't stop the binding. Names looked up with checked
    // set to false are left null without a message, so their callers have to test them.
    if (!entry && checked)
        WrapperFprintf(stderr, "Could not find:%s GetLastError = %d\n", name, errno);
}

struct ListedStatus {
    unsigned char status;
    const char *text;
};

// Searched from the top, so the order has no effect as long as each status appears once. A status
// without a row gets a generated text from StatusText.
constexpr ListedStatus kListed[] = {
    {1, "Ee(01). Invalid Command"},
    {2, "Ee(02). Command Failed"},
    {3, "Ee(03). AP Timeout"},
    {4, "Ee(04). Wire Error"},
    {5, "Nn(05). Wire ACK Fault in DAP access"},
    {6, "Ee(06). DP Not Connected"},
    {7, "Nn(05). Wire ACK Wait in DAP access"},
    {64, "Ee(40). Invalid Parameter"},
    {65, "Ee(41). Invalid Buffer Size"},
    {66, "Ee(42). Not Supported"},
    {67, "Ee(43). Not in Bootload Mode"},
    {68, "Ee(44). Not in Debug Mode"},
    {69, "Ee(45). Not in ARM Debug Mode"},
    {70, "Ee(46). Failed to Enter Mode"},
    {71, "Ee(47). Invalid Transfer"},
    {72, "Ee(48). Invalid Hex Checksum"},
    {73, "Ee(49). Invalid Hex Record"},
    {74, "Ee(4A). Invalid Hex File"},
    {75, "Ee(4B). Invalid Device Object"},
    {76, "Ee(4C). Fatal Error"},
    {77, "Ee(4D). Aborted"},
    {78, "Ee(4E). Firmware Upgrade Required"},
    {79, "Ee(4F). Not Connected to Target"},
    {80, "Ee(50). Target must be Halted"},
    {128, "Ee(80). Hardware Device not Found"},
    {129, "Ee(81). Hardware Device not Opened"},
    {130, "Ee(82). Hardware Device Error"},
    {131, "Ee(83). Hardware Transfer Error"},
    {132, "Ee(84). Hardware Transfer Timeout"},
    {160, "Ee(A0). Requested probe number was not found."},
    {161, "Ee(A1). Probe is already open"},
    {162, "Ee(A2). Probe is not open"},
    {163, "Ee(A3). Index given for probe is invalid"},
    {165, "Ee(A5). Wire protocol for probe is not initialized"},
    {168, "Ee(A8). Probe is not configured yet"},
    {173, "Ee(AD). Probe disconnected - Check connection and power"},
    {176, "Ee(B0). Highest priority core is already taken"},
    {177, "Ee(B1). Core is not connected"},
    {178, "Ee(B2). Index given for core is invalid"},
    {179, "Ee(B3). No power is supplied to the core"},
    {180, "Ee(B4). Core device is not enabled"},
    {181, "Ee(B5). Debug bus number (AP) limit is invalid"},
    {192, "Ee(C0). Invalid Response"},
    {193, "Ee(C1). Flash Write CRC Error"},
    {194, "Ee(C2). Re-enumerate Device"},
};

} // namespace

namespace gdbstub {

Client_lib &client_lib()
{
    // Built on the first call and shared by all callers afterwards; the language guarantees a
    // single construction even if threads make that first call together.
    static Client_lib library;
    return library;
}

} // namespace gdbstub

const char *Client_lib::StatusText(unsigned char status)
{
    // Null means no error, so callers can test the result directly.
    if (status == 0)
        return nullptr;
    for (const ListedStatus &listed : kListed)
        if (listed.status == status)
            return listed.text;
    // A text of its own per byte: a remembered error never changes under its holder.
    static char unlisted[256][40];
    // One slot for each value a byte can take, so the index can't leave the table. The longest
    // text, for 255, needs 35 characters and a terminator, which fits in 40.
    char *text = unlisted[status];
    // Formatted on first use and left alone later. Status 200 gives "Ee(C8). Quiver interface
    // error 200."
    if (!text[0])
        std::snprintf(text, sizeof unlisted[0], "Ee(%02X). Quiver interface error %d.", status, status);
    return text;
}

const Emu_list_entry *Client_lib::AddProbeListEntry()
{
    // A full list gives null, so the caller must check before using the entry.
    if (list_count_ >= kListCapacity)
        return nullptr;
    Emu_list_entry &entry = list_[list_count_];
    // The id equals the entry's position and starts again from 0 after Unbind. Slots are then
    // reused, so a pointer kept from before shows the new entry's values. Only the id and the two
    // names are set here.
    entry.id = static_cast<unsigned>(list_count_);
    entry.name = "Quiver";
    entry.short_name = "Quiver1";
    ++list_count_;
    return &entry;
}

void Client_lib::Unbind()
{
    // Assigns to the entry point base part alone, which resets all the pointers in one go and
    // leaves the handle and the list untouched. It comes before dlclose so that no pointer into
    // the unloaded library is kept.
    static_cast<ClientEntryPoints &>(*this) = ClientEntryPoints{};
    // The handle is null before the first Bind and after an earlier Unbind, so calling this again
    // does nothing more.
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
    loaded_ = false;
    list_count_ = 0;
}

const char *Client_lib::Bind(const char *name)
{
    // Runs before the new library is opened, so a failed load leaves nothing bound, not the
    // previous library.
    Unbind();
    // Clears an older message, so the one read after a failure belongs to this load. RTLD_NOW
    // below makes unresolved functions fail here and not at their first call, and RTLD_LOCAL keeps
    // the library's symbols out of later look-ups by other libraries.
    dlerror();
    // dlmopen into the base namespace is dlopen; called from here it searches
    // this program's RUNPATH even when a sanitizer intercepts dlopen itself
    // (the interceptor would make its own library the caller).
    void *handle = dlmopen(LM_ID_BASE, name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Saved first, because the calls that follow may change errno.
        const int code = errno;
        // May be null, hence the "(unknown)" below. The text belongs to the loader and is copied
        // into the error buffer before another loader call can replace it.
        const char *reason = dlerror();
        std::snprintf(g_load_error, sizeof g_load_error, "%s (%s, rc %08X) - %s",
                      "E(xx). Debug adaptor driver load/install libquiverclient.so error", name,
                      static_cast<unsigned>(code), reason ? reason : "(unknown)");
        return g_load_error;
    }
    // Stored before the look-ups, which can't fail the binding; from here on Unbind is what closes
    // the library.
    handle_ = handle;
    look_up(handle, "qvrclient_GetNumDevices", qvrclient_GetNumDevices, false);
    look_up(handle, "qvrclient_IsOpened", qvrclient_IsOpened, false);
    look_up(handle, "qvrclient_ProbeEnumerate", qvrclient_ProbeEnumerate, true);
    look_up(handle, "qvrclient_FindProbeIndexBySerial", qvrclient_FindProbeIndexBySerial, true);
    look_up(handle, "qvrclient_ConnectToServer", qvrclient_ConnectToServer, true);
    look_up(handle, "qvrclient_DisconnectFromServer", qvrclient_DisconnectFromServer, true);
    look_up(handle, "qvrclient_TAPReadIDCode", qvrclient_TAPReadIDCode, true);
    look_up(handle, "qvrclient_SetCoreIndex", qvrclient_SetCoreIndex, true);
    look_up(handle, "qvrclient_SetProbeIndex", qvrclient_SetProbeIndex, true);
    look_up(handle, "qvrclient_ConnectProbeCore", qvrclient_ConnectProbeCore, true);
    look_up(handle, "qvrclient_ProbeFindFirst", qvrclient_ProbeFindFirst, true);
    look_up(handle, "qvrclient_GetWireProtocol", qvrclient_GetWireProtocol, true);
    look_up(handle, "qvrclient_TerminateServer", qvrclient_TerminateServer, true);
    look_up(handle, "qvrclient_DisconnectProbeCore", qvrclient_DisconnectProbeCore, true);
    look_up(handle, "qvrclient_WireGetSpeed", qvrclient_WireGetSpeed, true);
    look_up(handle, "qvrclient_WireSetSpeed", qvrclient_WireSetSpeed, true);
    look_up(handle, "qvrclient_WireTimedReset", qvrclient_WireTimedReset, true);
    look_up(handle, "qvrclient_WireBootConfig", qvrclient_WireBootConfig, true);
    look_up(handle, "qvrclient_DebugMailboxRequest", qvrclient_DebugMailboxRequest, true);
    look_up(handle, "qvrclient_CMDwtRequest", qvrclient_CMDwtRequest, true);
    look_up(handle, "qvrclient_CMDwtRelease", qvrclient_CMDwtRelease, true);
    look_up(handle, "qvrclient_ScriptLoadRunWithVarsToStringBuffer", qvrclient_ScriptLoadRunWithVarsToStringBuffer,
            true);
    look_up(handle, "qvrclient_ProbeReadDiagnostics", qvrclient_ProbeReadDiagnostics, true);
    look_up(handle, "qvrclient_ProbeDescription", qvrclient_ProbeDescription, true);
    look_up(handle, "qvrclient_ProbeInfo", qvrclient_ProbeInfo, true);
    // From here on the names are optional: an absent one stays null and nothing is printed.
    look_up(handle, "qvrclient_SWV_Transport", qvrclient_SWV_Transport, false);
    look_up(handle, "qvrclient_SWV_Mode", qvrclient_SWV_Mode, false);
    look_up(handle, "qvrclient_SWV_Baudrate", qvrclient_SWV_Baudrate, false);
    look_up(handle, "qvrclient_SWV_Control", qvrclient_SWV_Control, false);
    look_up(handle, "qvrclient_ClearErrors", qvrclient_ClearErrors, false);
    look_up(handle, "qvrclient_RepeatReadDPAP", qvrclient_RepeatReadDPAP, false);
    look_up(handle, "qvrclient_RepeatWriteDPAP", qvrclient_RepeatWriteDPAP, false);
    look_up(handle, "qvrclient_QueueReadDPAP", qvrclient_QueueReadDPAP, false);
    look_up(handle, "qvrclient_QueueWriteDPAP", qvrclient_QueueWriteDPAP, false);
    look_up(handle, "qvrclient_GetNumReads", qvrclient_GetNumReads, false);
    look_up(handle, "qvrclient_GetNumWrites", qvrclient_GetNumWrites, false);
    look_up(handle, "qvrclient_CancelTransfers", qvrclient_CancelTransfers, false);
    look_up(handle, "qvrclient_StartTransfers", qvrclient_StartTransfers, false);
    look_up(handle, "qvrclient_SetProperty", qvrclient_SetProperty, false);
    // The name was already looked up above. The same address now goes into a second member and
    // takes the type declared for that one; the other members ending in 2 work the same way.
    look_up(handle, "qvrclient_WireGetSpeed", qvrclient_WireGetSpeed2, false);
    look_up(handle, "qvrclient_WireSetSpeed", qvrclient_WireSetSpeed2, false);
    look_up(handle, "qvrclient_WireTimedReset", qvrclient_WireTimedReset2, false);
    look_up(handle, "qvrclient_LockServer", qvrclient_LockServer, false);
    look_up(handle, "qvrclient_UnlockServer", qvrclient_UnlockServer, false);
    look_up(handle, "qvrclient_GetWireProtocol", qvrclient_GetWireProtocol2, false);
    look_up(handle, "qvrclient_WireJTAGConnect", qvrclient_WireJTAGConnect, false);
    look_up(handle, "qvrclient_WireSWDConnect", qvrclient_WireSWDConnect, false);
    look_up(handle, "qvrclient_ServerProblem", qvrclient_ServerProblem, false);
    // Means that the library is open, not that each function was found: checked names may still be
    // null after their message.
    loaded_ = true;
    return nullptr;
}
