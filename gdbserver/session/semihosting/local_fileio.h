// The semihosting back end without GDB: the target's console descriptors
// (0-15) go to host files, the stub's standard streams or telnet clients.
#pragma once

#include "gdbserver/session/semihosting/semihosting_handler.h"
#include "gdbserver/session/transport/fd_mappings.h"

#include <cstdio>

class Local_fileio : public Semihosting_handler, public gdbstub::FdMappingSink
{
public:
    static constexpr int kEntries = 16;
    using IdleCallback = bool (*)(void *data);

    Local_fileio();
    ~Local_fileio() override;

    // False for an index above 15. An owned predecessor is closed.
    bool SetRemoteFd(int index, int fd, bool interrupt_check, bool socket, bool owned);
    bool SetRemoteStream(int index, std::FILE *stream, bool interrupt_check, bool owned);
    void SetIdleCallback(IdleCallback callback, void *data);

    int ShReadFileStdin(int index, char *buffer, int size) override;
    int ShWriteFileStdout(int index, char *text, int length) override;
    int ShPromptCmdLine(char *, int) override { return -1; }

    // GDB talks over the stub's standard input and output: the target's
    // console must not write into that stream or read GDB's packets.
    void SetGdbOnStandardStreams(bool on) { gdb_on_standard_streams_ = on; }

    // Descriptor mappings opened for the session.
    void AttachDescriptor(int target_fd, int local_fd, std::uint8_t access, bool is_telnet,
                          bool is_stub_stream) override;

    struct Entry {
        int fd = -1;
        bool owned = false;
        bool socket = false;
        bool interrupt_check = false;
        bool closed_reported = false;
    };
    const Entry &entry(int index) const { return entries_[index]; }

private:
    int closed_stream(int index);

    Entry entries_[kEntries];
    IdleCallback idle_ = nullptr;
    void *idle_data_ = nullptr;
    bool gdb_on_standard_streams_ = false;
};
