// The host side of semihosting as a back end: console input and output, and
// the file operations of back ends that keep their own files.
#pragma once

class Semihosting_handler
{
public:
    // Largest transfer of one request, and the host buffer of a text.
    static constexpr unsigned MAX_TRANSBUFF = 0x4000;

    Semihosting_handler() = default;
    virtual ~Semihosting_handler() = default;
    Semihosting_handler(const Semihosting_handler &) = delete;
    Semihosting_handler &operator=(const Semihosting_handler &) = delete;

    // Bytes read, -1 on error (error_number set).
    virtual int ShReadFileStdin(int fd, char *buffer, int size);
    // Bytes written, -1 on error. The text has room for a NUL at `length`.
    virtual int ShWriteFileStdout(int fd, char *text, int length);
    // -1 when cancelled.
    virtual int ShPromptCmdLine(char *buffer, int size);
    virtual bool ShIsATty(int fd);
    virtual int open(const char *name, const char *mode);
    virtual int close(int fd);
    virtual int seek(int fd, long position, int whence);
    virtual bool reserved8(int argument);
    virtual int reserved9(int argument);
    virtual int reserved10(int first, int second);
    virtual int system(const char *command);

    bool local_files = true;            // SYS_OPEN opens host files, not the back end's
    bool direct_console = false;        // console writes bypass the console buffer
    int error_number = 0;               // set by failing operations
    const char *command_line = nullptr; // borrowed; SYS_GET_CMDLINE when not prompting
    bool prompt_for_command_line = true;
    const char *file_directory = "."; // where the target's files live
};
