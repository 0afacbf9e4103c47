/*
 * Supplies default behaviour for a back end, so that a derived class overrides only what it
 * supports. Input, prompting and file operations refuse with error_number 1 and -1, while console
 * output is printed on the host's own streams. Semihoster copies error_number when system returns
 * -1.
 */
#include "gdbserver/session/semihosting/semihosting_handler.h"

#include "gdbserver/common/output_routine.h"

#include <cstdio>

int Semihosting_handler::ShReadFileStdin(int, char *, int)
{
    error_number = 1;
    return -1;
}

int Semihosting_handler::ShWriteFileStdout(int fd, char *text, int length)
{
    if (length <= 0)
        return 0;
    // Needed for %s. The byte after the text is overwritten and not restored, so a caller must not
    // keep anything there.
    text[length] = '\0';
    const char *newline = text[length - 1] == '\n' ? "" : "\n";
    if (fd == 1)
        WrapperFprintf(stdout, "STDOUT: %s%s", text, newline);
    else if (fd == 2)
        WrapperFprintf(stderr, "STDERR: %s%s", text, newline);
    // Descriptors other than 1 and 2 print nothing but still count as fully written.
    return length;
}

int Semihosting_handler::ShPromptCmdLine(char *, int)
{
    error_number = 1;
    return -1;
}

bool Semihosting_handler::ShIsATty(int)
{
    return true;
}

int Semihosting_handler::open(const char *, const char *)
{
    error_number = 1;
    return -1;
}

int Semihosting_handler::close(int)
{
    error_number = 1;
    return -1;
}

int Semihosting_handler::seek(int, long, int)
{
    error_number = 1;
    return -1;
}

bool Semihosting_handler::reserved8(int)
{
    error_number = 1;
    return true;
}

int Semihosting_handler::reserved9(int)
{
    error_number = 1;
    return -1;
}

int Semihosting_handler::reserved10(int, int)
{
    error_number = 1;
    return -1;
}

int Semihosting_handler::system(const char *)
{
    error_number = 1;
    return -1;
}
