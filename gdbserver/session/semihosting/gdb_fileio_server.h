// What the GDB File-I/O back end needs of the packet server, which lives
// above semihosting: the packet server implements this interface.
#pragma once

class Gdb_fileio;

class GdbFileioServer
{
public:
    virtual ~GdbFileioServer() = default;

    virtual bool FileioNonStopMode() const = 0;
    // One log line at the commands level; `format` takes one %s.
    virtual void FileioLog(const char *format, const char *text) = 0;
    // Sends one packet with this payload; false when it could not be sent.
    virtual bool FileioSendPacket(const char *payload) = 0;
    // Bytes of the reply being built (an m packet answered from the host buffer).
    virtual bool FileioReplyBytes(const char *bytes, unsigned length) = 0;
    // Processes received bytes (buffer has one spare byte). True when all
    // were consumed; else *length bytes at the front are an unfinished packet.
    virtual bool FileioProcess(char *buffer, unsigned *length) = 0;
    virtual bool FileioShuttingDown() const = 0;
    // While on, m and M packets go to the back end whatever their address.
    virtual void FileioSetRedirect(bool on) = 0;
    // The back end goes away: the server must not call it any more.
    virtual void FileioForget(Gdb_fileio *fileio) = 0;
};
