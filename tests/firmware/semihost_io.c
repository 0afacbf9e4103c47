/* Semihosting requests of every kind, each reported on the console:
 * console text, a file written, read back and removed, a console line read
 * and echoed, the clock, the time, error numbers, a temporary name, a
 * mailbox stream served while the core runs, a name leading out of the file
 * directory, and the exit. */
#include <stdint.h>

static int semihost(int op, const void *arg)
{
    register int r0 __asm("r0") = op;
    register const void *r1 __asm("r1") = arg;
    __asm volatile("bkpt #0xAB" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

/* The compiler clears the local buffers with it. */
void *memset(void *to, int value, unsigned n)
{
    unsigned char *p = to;
    while (n--)
        *p++ = (unsigned char)value;
    return to;
}

static unsigned length_of(const char *text)
{
    unsigned n = 0;
    while (text[n])
        ++n;
    return n;
}

static int console = 1;

static void say(const char *text)
{
    uint32_t block[3] = {(uint32_t)console, (uint32_t)text, length_of(text)};
    semihost(0x05, block);
}

/* "label value\n" with the value in decimal. */
static void report(const char *label, int value)
{
    char text[48];
    unsigned n = 0;
    while (*label && n < 30)
        text[n++] = *label++;
    text[n++] = ' ';
    unsigned magnitude = value < 0 ? (unsigned)-value : (unsigned)value;
    if (value < 0)
        text[n++] = '-';
    char digits[12];
    int d = 0;
    do {
        digits[d++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    while (d)
        text[n++] = digits[--d];
    text[n++] = '\n';
    text[n] = 0;
    say(text);
}

static int open_file(const char *name, int mode)
{
    uint32_t block[3] = {(uint32_t)name, (uint32_t)mode, length_of(name)};
    return semihost(0x01, block);
}

static int close_handle(int handle)
{
    uint32_t block[1] = {(uint32_t)handle};
    return semihost(0x02, block);
}

volatile uint32_t mailbox[3];

int main(void)
{
    semihost(0x04, "hello from semihost_io\n");
    int input = open_file(":tt", 0); /* handles 0, 1, 2 are retaken in order */
    console = open_file(":tt", 4);
    report("console handles", console * 10 + input);

    int file = open_file("semihost_io.txt", 6); /* "w+" */
    report("file handle", file);
    static const char data[] = "semihosted file text";
    uint32_t write_block[3] = {(uint32_t)file, (uint32_t)data, sizeof data - 1};
    report("file write", semihost(0x05, write_block));
    uint32_t handle_block[1] = {(uint32_t)file};
    report("file length", semihost(0x0C, handle_block));
    report("file istty", semihost(0x09, handle_block));
    uint32_t seek_block[2] = {(uint32_t)file, 11};
    report("file seek", semihost(0x0A, seek_block));
    char read_back[16] = {0};
    uint32_t read_block[3] = {(uint32_t)file, (uint32_t)read_back, 9};
    report("file read left", semihost(0x06, read_block));
    say(read_back);
    say("\n");
    report("file close", close_handle(file));

    say("type a line: ");
    char line[64] = {0};
    uint32_t line_block[3] = {(uint32_t)input, (uint32_t)line, sizeof line - 1};
    int left = semihost(0x06, line_block);
    report("line left", left);
    say("echo: ");
    say(line);

    int c1 = semihost(0x10, 0);
    report("clock ok", c1 >= 0);
    report("time ok", semihost(0x11, 0) > 1600000000);

    report("bad close", close_handle(7));
    report("errno", semihost(0x13, 0));
    report("errno again", semihost(0x13, 0));

    char temporary[40] = {0};
    uint32_t tmp_block[3] = {(uint32_t)temporary, 1, sizeof temporary};
    report("tmpnam", semihost(0x0D, tmp_block));
    uint32_t remove_tmp[2] = {(uint32_t)temporary, length_of(temporary)};
    report("tmpnam removed", semihost(0x0E, remove_tmp));

    report("escape open", open_file("../semihost_escape.txt", 4));
    report("escape errno", semihost(0x13, 0));

    /* A mailbox stream with its own semihoster: the host serves it while the
     * core runs, without a breakpoint. */
    uint32_t box_block[1] = {(uint32_t)mailbox};
    report("mailbox open", semihost(0x200, box_block));
    static const char boxed[] = "mailbox text\n";
    static uint32_t boxed_block[3] = {1, (uint32_t)boxed, sizeof boxed - 1};
    mailbox[2] = 0xFFFFFFFF;
    mailbox[1] = (uint32_t)boxed_block;
    mailbox[0] = 0x05;
    uint32_t spins = 0;
    while (mailbox[0] != 0 && spins < 200000000u)
        ++spins;
    report("mailbox result", mailbox[0] == 0 ? (int)mailbox[2] : -99);
    report("mailbox close", semihost(0x202, box_block));

    uint32_t remove_file[2] = {(uint32_t) "semihost_io.txt", 15};
    report("file removed", semihost(0x0E, remove_file));
    say("done\n");
    semihost(0x18, (const void *)0x20026);
    for (;;)
        ;
}
