// The semihosting back end of a GDB session: the target's console goes to
// GDB with the File-I/O extension of the remote protocol. A request is sent
// as an F packet and the packet stream is served until GDB's F reply; GDB
// fetches or stores the data with m and M packets at a placeholder address.
#pragma once

#include "gdbserver/session/semihosting/gdb_fileio_server.h"
#include "gdbserver/session/semihosting/semihosting_handler.h"

#include <memory>

class Pipe_supp;

class Gdb_fileio : public Semihosting_handler
{
public:
    static constexpr unsigned kReceiveSize = 0x20000;
    static constexpr unsigned kPlaceholder = 0xDEADBEEF; // where GDB thinks the data is

    Gdb_fileio(GdbFileioServer *server, Pipe_supp *transport);
    ~Gdb_fileio() override;

    int ShReadFileStdin(int fd, char *buffer, int size) override;
    int ShWriteFileStdout(int fd, char *text, int length) override;
    int ShPromptCmdLine(char *buffer, int size) override;
    bool ShIsATty(int) override { return true; }

    // The F reply packet: return value, error number, Ctrl-C flag.
    void Gdb_F_cmd(int result, int error, bool interrupted);
    // m (kind 'm': GDB reads the pending text into the reply) and M (kind
    // 'M': GDB stores `length` bytes read for the pending request) while a
    // request is pending; offset is the address less the placeholder.
    void Gdb_mM_cmd(char kind, const char *data, unsigned length, unsigned offset = 0);

    bool GFSendF(const char *request, char *buffer, unsigned size);
    void BlockWait();

    bool waiting() const { return waiting_; }
    int result() const { return result_; }

private:
    GdbFileioServer *server_;
    Pipe_supp *transport_;
    bool waiting_ = false;
    char *data_ = nullptr;
    int result_ = -1;
    int reply_error_ = 0;
    bool interrupted_ = false;
    unsigned data_size_ = 0; // bytes the pending request may move
    std::unique_ptr<char[]> receive_;
};
