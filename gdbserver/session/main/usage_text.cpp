/*
 * Holds the help text and prints it below a usage line that names the program. stub_main calls
 * write_usage for the help option and then exits with 0. The text is plain data: nothing here ties
 * it to the option parser, so an option that is added, renamed or given another default needs its
 * entry changed by hand. The speed of 3000 kHz and the default vendor, for example, repeat values
 * that stub_main fills in.
 */
#include "gdbserver/session/main/usage_text.h"

namespace gdbstub {

// In a raw string, line breaks, quotes and backslashes stand as typed, and the text ends at the
// first closing parenthesis directly followed by a double quote, so no entry may contain that
// pair. The first entry starts right after the opening parenthesis, which avoids a blank line at
// the top. Where an option leaves room, its description starts in column 20: --args is 6
// characters plus 13 spaces. A longer one such as --no-flash-dir-default, with 22 characters, has
// its description on the next line.
const char *const kUsageBody = R"(-v                 Show the version banner and exit.
--args             Write the effective options (environment and command line).
--no-info-roms     Do not list the CoreSight debug ROM devices on connect.
--[no-]info-flash  Show (or do not show) the flash configuration on connect.
--flash-<op>       Run one flash operation instead of serving GDB, where <op> is:
  driver <file>    the default flash driver to use (searched in --flash-dir)
  load <file>      erase as needed and program the file
  load-exec <file> as load, then reset and run the program
  load-partial <file>
                   program the file without erasing first
  erase            with --size: erase exactly the sectors from --base for
                   --size bytes (both on sector bounds); without --size:
                   erase the whole flash area at --base or of --area
  mass-erase       erase the whole flash
  mass-load <file> mass erase, then program the file
  mass-load-exec <file>
                   mass erase, program the file, then reset and run it
  check            blank check the area (default: all of the default flash)
  check-file <file>
                   blank check the area that the file would occupy
  verify <file>    compare the flash with the file
  dir <directory>  add a directory to search for flash drivers
  regions          list the flash regions of the part and exit
--connect          Connect to the target, report it and exit.
--flash-dir <dir>  Add a directory to the flash driver search path; an empty
                   value adds the default directory ("Flash" beside the program,
                   or ZNQSTUB_FLASHDIR) at this place.
--flash-hashing    Skip sectors whose content is unchanged (--no-flash-hashing
                   programs every sector).
--no-flash-dir-default
                   Do not add the default flash driver directory.
-x <dir>           Add a directory to the part information search path; an
                   empty value adds the default directory at this place.
--no-x-bin         Do not add the default part information directory.
--region-clear     Forget flash regions given so far and those of the part.
--region <name>:<a>,<l>,<drv>
                   Add a flash region named <name> at address <a> of length
                   <l> programmed by flash driver <drv> (empty: the default).
--area <name>      Select the flash area a flash operation works on.
--base <address>   Base address (or offset) of a flash operation.
--size <bytes>     Size of the area of a flash operation.
--info-paths       List the flash driver and part information directories.
--attach           Attach to the running target without stopping or resetting it.
--rst              Reset the target before the operation.
--no-packed        Do not use packed memory transfers.
--dapstride [auto|standard|long|short]
                   Address increment boundary of the debug access port.
--apindex <limit>  Debug Access Port AP index query limit (256 default)
--quiver-port <port> Quiver debug port to connect to
--local-io         Serve semihosted file I/O on this host after load-exec.
--fd <n>:<m>:<f>   Map target file descriptor <n> (0-15) with access <m> (r, w, a,
                   b, +) to the file <f>, "-" for a standard stream of the stub,
                   or :telnet:<port> for a telnet connection.
--iowait halt      Serve local I/O until the core halts (default).
--iowait <n>       Serve local I/O for at most <n> seconds.
--stdin <f>        Target standard input from <f> (as --fd 0:rb:<f>).
--stdout <f>       Target standard output to <f> (as --fd 1:wb:<f>).
--stderr <f>       Target standard error to <f> (as --fd 2:wb:<f>).
--telnet <port>    Target standard streams over one telnet connection on <port>.
Arguments for use with GDB (in GDB 'target extended-remote |' command):
-p <chip>          The chip or board name (package) to debug.
--vendor <name>    Provide the package's vendor (used to find chip details).
                   Set to 'Torvane' by default.
--log <file>       Copy every message to <file> ("-" or empty: standard error).
-l<file>           As --log, with the file name in the same word.
--err <file>       Write standard error to <file>.
--debug <n>        Log level number. Default is comms (1). levels are:
                   0=none, 1=comms, 2=+target, 3=+parse-errs, 4=+commands
--reserve <n>      Reserve <n> hardware breakpoints for the debugger.
--reserve-wp <n>   Reserve <n> hardware watchpoints for the debugger.
--rtck             Use adaptive clocking (JTAG return clock).
-s <kHz>           Probe wire speed in kHz (3000 by default).
-g                 Write progress lines (Pc:) while connecting and programming.
--mi               Format messages for a machine interface front end.
--kill-server      End after the first GDB session (server mode) and stop a
                   probe server that this program started.
--reset hard       Pulse the reset line of the target and exit.
--reset <flash-method>[,<ram-method>]
                   How to reset and run code in flash and in RAM. Methods:
                   system, sysresetreq  - SYSRESETREQ
                   core, vectreset - VECTRESET
                   corevc, vectresetcatch - VECTRESET with vector catch
                   soft - software controlled entry into code
                   romstall, bootromstall, sysromstall - stall in boot ROM
--flash-driver-reset <method>
                   Reset method used before running a flash driver.
--vc               Catch the reset vector (halt at the first instruction).
--connect-reset <method>
                   Reset method used when connecting.
--preconnectscript <file>
                   Probe script run before connecting.
--connectscript <file>
                   Probe script run to connect.
--romstall [default|<address>]
                   Stall the boot ROM by writing to <address>; the default
                   address is SYSTCKCAL (0x40000040).
--romstalldelay <ms>
                   Delay after the boot ROM stall.
--rd <ms>          Delay after releasing reset (0 by default).
--rh <ms>          Time to hold reset asserted (50 by default).
--resetscript <file>
                   Probe script run to reset the target.
--wire [swd|jtag]  The debug wire protocol.
--cache [ena|dis]  Cache target memory reads while the target is halted.
--cachelib <file>  Library that manages the target's caches.
--rtos [on|off]    Show the threads of a supported RTOS to GDB.
--server <host>:<port>
                   Serve GDB over TCP on <port> (host 127.0.0.1 unless named)
                   instead of standard input and output.
--probehandle      Probe index (see Ostrel ProbeList command)
--probeserial <s>  Use the probe with serial number <s>.
--coreindex <n>    Index of the core to debug on a multi-core chip.
)";

// Prints in two steps, since only the first line has something to fill in. The program name goes
// to a %s and so must not be null; stub_main passes the first word of the assembled arguments.
// Output goes straight to the stream through stdio and not through WrapperFprintf, so the caller's
// choice of stream alone decides where the help appears.
void write_usage(std::FILE *stream, const char *program)
{
    // The name is printed as given, path included: /opt/bin/stub yields "usage: /opt/bin/stub"
    // followed by the bracketed forms. The banner in stub_main passes the same name through
    // program_base_name instead.
    std::fprintf(stream, "usage: %s [-v | --flash-<op> | --reset hard] [arguments]\n", program);
    // fputs takes the text as it stands, so a percent sign added to an entry prints as itself; in
    // an fprintf format it would start a conversion. It also adds no line break of its own, so the
    // one at the end of the text is what finishes the last entry.
    std::fputs(kUsageBody, stream);
}

} // namespace gdbstub
