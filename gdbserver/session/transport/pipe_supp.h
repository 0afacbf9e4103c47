// The GDB connection: standard input/output (GDB started us through a pipe) or
// a TCP socket on which we listen ("host:port", --server). A failed transport
// keeps its message and does nothing more.
#pragma once

#include <string>

class Pipe_supp
{
public:
    // null: pipe mode over standard input and output. Otherwise listen on
    // "host:port" (empty host: 127.0.0.1) and block until GDB connects.
    explicit Pipe_supp(const char *server_address);
    // Pipe mode over the given descriptors.
    Pipe_supp(int input_fd, int output_fd);
    ~Pipe_supp();
    Pipe_supp(const Pipe_supp &) = delete;
    Pipe_supp &operator=(const Pipe_supp &) = delete;

    // Whether GDB data is waiting. wait: block until it is (or the pipe breaks);
    // short_wait: give up the processor once before answering.
    bool PipeCheckIncomingStatus(bool wait, bool short_wait);
    // Accepts the next GDB connection on the kept listener (TCP mode).
    bool PipeReAccept();
    // One read; 0 means the connection is gone.
    unsigned PipeReadIncoming(char *buffer, unsigned size);
    bool PipeWriteOutgoing(const char *data, unsigned length);

    bool failed() const { return failed_; }
    const char *message() const { return message_.c_str(); }
    bool socket_mode() const { return socket_mode_; }
    // The bound port (TCP mode), 0 otherwise.
    int local_port() const { return local_port_; }

    static constexpr const char *kClosedText = "Pipe has been closed by GDB.";

private:
    void set_up_socket(const char *server_address);
    bool fail(const std::string &text);
    bool fail_closed() { return fail(kClosedText); }
    int read_fd() const { return socket_mode_ ? connection_ : input_; }
    int write_fd() const { return socket_mode_ ? connection_ : output_; }

    bool failed_ = true;
    std::string message_;
    int input_ = -1;
    int output_ = -1;
    int connection_ = -1;
    int listener_ = -1;
    bool socket_mode_ = false;
    bool library_acquired_ = false;
    int local_port_ = 0;
};
