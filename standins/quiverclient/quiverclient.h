// The probe-server client library: every entry point is one or a few requests
// of the probe server's RPC protocol on one loopback TCP connection.
//
// Results are status bytes (0 = success, else a probe-server status) unless
// said otherwise. "handle" arguments are the core handle, 1 once
// qvrclient_ConnectProbeCore was called; the library keeps the probe and core
// index that the requests carry, so callers pass only the handle.
//
// Statuses of the library itself:
//   0xD0  qvrclient_ConnectToServer started a new server (pid written)
//   0xD1  no server could be reached or started
//   0xD2  qvrclient_TerminateServer: the started server did not end in time
//   0xD3  qvrclient_ConnectToServer: a server listens on the port but closed
//         every new connection at once (all its RPC sessions taken, probably)
//   129   no server connection (qvrclient_ConnectToServer not called or failed)
//   131   the server connection failed during a request or sent a malformed reply
//   64    an argument the protocol cannot carry (text too long, no buffer)
//   65    a count above what one reply can carry and that cannot be split
//   66    an operation the protocol has no request for (qvrclient_SetProperty)
//
// Environment read by qvrclient_ConnectToServer when it starts a server:
//   QUIVERCLIENT_SERVER       path of the quiverserv program; else "quiverserv"
//                             beside the running program; else found on PATH
//   QUIVERCLIENT_SERVER_ARGS  extra arguments, separated by blanks (no quoting)
//   QUIVERCLIENT_SERVER_LOG   file for the server's output; else
//                             $TMPDIR (or /tmp)/quiverserv-<uid>-<port>.log
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define QVRCLIENT_API __attribute__((visibility("default")))

enum {
    QVRCLIENT_DEFAULT_PORT = 3490,
    QVRCLIENT_STARTED_SERVER = 0xD0,
    QVRCLIENT_NO_SERVER = 0xD1,
    QVRCLIENT_SERVER_STILL_RUNNING = 0xD2,
    QVRCLIENT_SERVER_REFUSED = 0xD3,
    QVRCLIENT_NOT_CONNECTED = 129,
    QVRCLIENT_TRANSFER_ERROR = 131,
    QVRCLIENT_INVALID_PARAMETER = 64,
    QVRCLIENT_INVALID_BUFFER_SIZE = 65,
    QVRCLIENT_NOT_SUPPORTED = 66,
    // Sizes of the caller's buffers.
    QVRCLIENT_SCRIPT_OUTPUT_SIZE = 16384, // qvrclient_ScriptLoadRunWithVarsToStringBuffer output, terminator included
    QVRCLIENT_DESCRIPTION_SIZE = 1024,    // qvrclient_ProbeDescription text, terminator included
    QVRCLIENT_PROBE_INFO_SIZE = 256,      // qvrclient_ProbeInfo reply
    QVRCLIENT_DIAGNOSTICS_SIZE = 40,      // qvrclient_ProbeReadDiagnostics block
    QVRCLIENT_ENUM_RECORD_SIZE = 1052,    // one qvrclient_ProbeEnumerate record
    QVRCLIENT_MAX_REPEAT_WORDS = 4096,    // words per repeat request (longer runs are split)
    QVRCLIENT_MAX_QUEUED_READS = 4096,    // reads queued before qvrclient_StartTransfers
};

// Joins the server on 127.0.0.1:port (-1 = 3490): 0. Else starts quiverserv
// listening there (with "--apindex ap_limit" when ap_limit is 1..255), waits
// until it accepts, and writes its process id: 0xD0. A connection already
// open is closed first. A server counts as joined once it has answered a
// request on the new connection (request 14 for probe 0, which the new
// session has already); one that closes new connections unanswered, three
// times 250 ms apart, gives 0xD3; one that stops listening meanwhile is
// replaced by a started one.
QVRCLIENT_API unsigned char qvrclient_ConnectToServer(unsigned *pid, unsigned ap_limit, int port);
// What became of the server that the last qvrclient_ConnectToServer looked
// for or started, when it is worth telling: the program not found (and where
// it was looked for), a started server that ended or never listened. Empty
// otherwise. Valid until the next qvrclient_ConnectToServer.
QVRCLIENT_API const char *qvrclient_ServerProblem(void);
// Closes the connection (the server forgets this client's session).
QVRCLIENT_API unsigned char qvrclient_DisconnectFromServer(void);
// Asks the server to end (request 255), closes the connection and, when pid is
// the server this library started, waits (bounded) for it to end and reaps it.
// No process is ever killed.
QVRCLIENT_API unsigned char qvrclient_TerminateServer(unsigned pid);

QVRCLIENT_API unsigned char qvrclient_SetProbeIndex(unsigned probe);
QVRCLIENT_API unsigned char qvrclient_SetCoreIndex(unsigned core);
QVRCLIENT_API unsigned char qvrclient_ProbeFindFirst(unsigned *probe);
// serial: UTF-8, sent as UTF-16; *probe = 0 when no probe has it.
QVRCLIENT_API unsigned char qvrclient_FindProbeIndexBySerial(unsigned *probe, const char *serial);
// Up to capacity records of QVRCLIENT_ENUM_RECORD_SIZE bytes; *count = records the server listed.
QVRCLIENT_API unsigned char qvrclient_ProbeEnumerate(unsigned char *records, unsigned capacity, unsigned *count);
QVRCLIENT_API unsigned char qvrclient_GetNumDevices(unsigned *count);
// Non-zero while connected to a server with this core handle.
QVRCLIENT_API int qvrclient_IsOpened(unsigned handle);

// priority: 0 = exclusive; flags are not used by this protocol. Probe 0 takes
// the first probe, whose index the library then asks for.
QVRCLIENT_API unsigned char qvrclient_ConnectProbeCore(unsigned probe, unsigned core, unsigned priority,
                                                       unsigned flags);
QVRCLIENT_API unsigned char qvrclient_DisconnectProbeCore(void);
// *type (1 JTAG, 2 SWD, 0 none) is written only on success.
QVRCLIENT_API unsigned char qvrclient_GetWireProtocol(unsigned handle, unsigned char *type);
QVRCLIENT_API unsigned char qvrclient_WireJTAGConnect(unsigned handle, unsigned setting);
QVRCLIENT_API unsigned char qvrclient_WireSWDConnect(unsigned handle, unsigned setting1, unsigned setting2,
                                                     unsigned setting3, unsigned *dp_id);
QVRCLIENT_API unsigned char qvrclient_TAPReadIDCode(unsigned *id);
QVRCLIENT_API unsigned char qvrclient_ClearErrors(unsigned handle, unsigned *before, unsigned *after);

// request: the DP/AP request byte (bit 0 APnDP, bit 1 RnW, bits 3:2 A[3:2]).
QVRCLIENT_API unsigned char qvrclient_QueueReadDPAP(unsigned handle, unsigned char request);
QVRCLIENT_API unsigned char qvrclient_QueueWriteDPAP(unsigned handle, unsigned char request, unsigned value);
QVRCLIENT_API unsigned char qvrclient_GetNumReads(unsigned handle, unsigned *reads);
QVRCLIENT_API unsigned char qvrclient_GetNumWrites(unsigned handle, unsigned *writes);
QVRCLIENT_API unsigned char qvrclient_CancelTransfers(unsigned handle);
// results: room for `reads` words; *done = words delivered.
QVRCLIENT_API unsigned char qvrclient_StartTransfers(unsigned handle, unsigned *results, unsigned reads,
                                                     unsigned *done);
QVRCLIENT_API unsigned char qvrclient_RepeatReadDPAP(unsigned handle, unsigned count, unsigned char request,
                                                     unsigned *values);
QVRCLIENT_API unsigned char qvrclient_RepeatWriteDPAP(unsigned handle, unsigned count, unsigned char request,
                                                      const unsigned *values);
QVRCLIENT_API unsigned char qvrclient_LockServer(unsigned handle);
QVRCLIENT_API unsigned char qvrclient_UnlockServer(unsigned handle);

QVRCLIENT_API unsigned char qvrclient_WireGetSpeed(unsigned handle, unsigned *hz);
QVRCLIENT_API unsigned char qvrclient_WireSetSpeed(unsigned handle, unsigned hz);
// *level: the reset line after release (0 or 1).
QVRCLIENT_API unsigned char qvrclient_WireTimedReset(unsigned handle, unsigned ms, unsigned char *level);
// The protocol has no request for properties: always 66 (not supported).
QVRCLIENT_API unsigned char qvrclient_SetProperty(unsigned handle, unsigned property, unsigned value);

// Runs a script file on the server with the variables a-d in and out; input
// null or "" = the server's standard input. output: QVRCLIENT_SCRIPT_OUTPUT_SIZE
// bytes, always terminated.
QVRCLIENT_API unsigned char qvrclient_ScriptLoadRunWithVarsToStringBuffer(const char *input, char *output,
                                                                          const char *script, unsigned *a, unsigned *b,
                                                                          unsigned *c, unsigned *d);
// text: QVRCLIENT_DESCRIPTION_SIZE bytes, always terminated (empty on failure).
QVRCLIENT_API unsigned char qvrclient_ProbeDescription(unsigned probe, char *text);
// reply: QVRCLIENT_PROBE_INFO_SIZE bytes in the CMSIS-DAP DAP_Info answer
// layout (byte 0 command, byte 1 length, then the data); zeroed first.
QVRCLIENT_API unsigned char qvrclient_ProbeInfo(unsigned probe, unsigned type, unsigned char *reply);
// block: QVRCLIENT_DIAGNOSTICS_SIZE bytes: u64 ACK OK, u64 ACK WAIT, u64 ACK
// FAULT, u64 protocol errors, u32 last address, u32 fault address. They are the
// first 40 of the server's 44 bytes; the last word is the probe's own and is
// dropped.
QVRCLIENT_API unsigned char qvrclient_ProbeReadDiagnostics(unsigned probe, void *block);
// operation 0 get, 1 set (*data in), 2 read pins, 3 drive on, 4 drive off; *data out.
QVRCLIENT_API unsigned char qvrclient_WireBootConfig(unsigned probe, unsigned operation, unsigned char *data);
// *in: the AP index of the mailbox (null = 0); *out: the mailbox answer.
QVRCLIENT_API unsigned char qvrclient_DebugMailboxRequest(unsigned probe, unsigned request, unsigned *in,
                                                          unsigned *out);
QVRCLIENT_API unsigned char qvrclient_CMDwtRequest(unsigned probe, unsigned core, unsigned comparator);
QVRCLIENT_API unsigned char qvrclient_CMDwtRelease(unsigned probe, unsigned core, unsigned comparator);

QVRCLIENT_API unsigned char qvrclient_SWV_Transport(unsigned probe, unsigned char transport);
QVRCLIENT_API unsigned char qvrclient_SWV_Mode(unsigned probe, unsigned char mode);
QVRCLIENT_API unsigned char qvrclient_SWV_Control(unsigned probe, unsigned char control);
QVRCLIENT_API unsigned char qvrclient_SWV_Baudrate(unsigned probe, unsigned baud, unsigned *actual);

#ifdef __cplusplus
}
#endif
