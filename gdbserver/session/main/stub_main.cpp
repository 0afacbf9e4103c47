/*
 * Runs the program from its command line to its exit code. Options are parsed into records first,
 * then the error stream, log and message port are set up, the search directories completed and the
 * banner written. Server mode next opens the transport to GDB, while other operations go on
 * without one. Control then passes to session_control, and again after each session that ends with
 * 0 and reports a newly accepted connection. What was opened is held by one ProgramResources
 * object, so an early return closes it too.
 */
#include "gdbserver/session/main/stub_main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "gdbserver/common/dir_path.h"
#include "gdbserver/session/main/option_echo.h"
#include "gdbserver/session/main/option_parser.h"
#include "gdbserver/common/output_routine.h"
#include "gdbserver/session/main/program_paths.h"
#include "gdbserver/session/main/run_methods.h"
#include "gdbserver/session/main/session_control.h"
#include "gdbserver/session/main/session_gdb.h"
#include "gdbserver/common/timers.h"
#include "gdbserver/common/trace_mask.h"
#include "gdbserver/session/main/usage_text.h"
#include "gdbserver/session/transport/message_port.h"
#include "gdbserver/session/transport/pipe_supp.h"

namespace gdbstub {

namespace {

// Everything the main program opens, closed on every way out.
struct ProgramResources {
    std::unique_ptr<RegionList> regions;
    std::unique_ptr<Pipe_supp> transport;
    std::unique_ptr<ProtocolServer> protocol; // replies go to the transport
    std::FILE *log = nullptr;
    bool interrupt_ignored = false;

    ~ProgramResources()
    {
        // The protocol server holds a pointer to the transport, so it goes first. Output is
        // detached from the log before the file is closed, so no later message is written to a
        // closed stream; the standard streams are left open.
        protocol.reset();
        transport.reset();
        if (interrupt_ignored)
            std::signal(SIGINT, SIG_DFL);
        close_message_port();
        stub_output().set_log_file(nullptr);
        if (log != nullptr && log != stdout && log != stderr)
            std::fclose(log);
    }
};

void redirect_error_stream(const char *name)
{
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "Wa: couldn't open '%s' to write output to - ingored - %s\n", name, std::strerror(errno));
        return;
    }
    // Buffered text is flushed while the descriptor still leads to the old destination; once dup2
    // has copied it, the spare descriptor is not needed.
    std::fflush(stderr);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

void print_directories(const char *severity, const char *title, const DirPath *list, const char *prefix)
{
    const auto *dirs = static_cast<const DirPath_Impl *>(list);
    WrapperFprintf(stderr, "%s: %s%s\n", severity, title, dirs->IsEmpty() ? " - none set" : ":");
    // The prefix opens a quote that the suffix closes, so an entry reads like the option that
    // would add it.
    dirs->Print(WrapperFprintf, stderr, prefix, "\"\n", "");
}

// Adds the default directories and checks the default flash driver.
bool set_up_directories(const StubOptions &stub, Gdb_remote &remote)
{
    auto *flash_dirs = static_cast<DirPath_Impl *>(remote.flash_directories);
    auto *part_dirs = static_cast<DirPath_Impl *>(remote.part_directories);
    // Comes before the driver check, so that the default directory is searched as well. A
    // directory option or the no-default switch suppresses it.
    if (!stub.flash_dir_given && !stub.no_flash_default)
        flash_dirs->Add(default_flash_directory());
    if (remote.flash_driver != nullptr && *remote.flash_driver != '\0') {
        char path[1024];
        const unsigned found = flash_dirs->FindPath(path, sizeof path, remote.flash_driver, "rb");
        if (found == 0 || found > sizeof path) {
            WrapperFprintf(stderr, "Ea: Can't find the default flash driver '%s' in a flash directory\n",
                           remote.flash_driver);
            print_directories("Ea", "Flash driver directories", flash_dirs, "Ea: --flash-dir \"");
            return false;
        }
    }
    if (!stub.part_dir_given && !stub.no_part_default)
        part_dirs->Add(default_part_directory());
    // Printed after both defaults were added, so the lists include them.
    if (stub.info_paths) {
        print_directories("Ns", "Flash driver directories", flash_dirs, "Ns:   --flash-dir \"");
        print_directories("Ns", "Part information directories", part_dirs, "Ns:   -x \"");
    }
    return true;
}

} // namespace

ProtocolServerSettings &protocol_server_settings()
{
    // Built on the first call and kept until the program ends, so callers share one record.
    static ProtocolServerSettings settings;
    return settings;
}

Gdb_remote &gdb_remote()
{
    static Gdb_remote remote;
    return remote;
}

int stub_main(int argc, char **argv)
{
    set_program_trace_mask(read_trace_mask());
    stub_output().set_message_socket(-1);
    // A GDB that went away is seen as a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);

    char *words_store[kMaxArgumentWords];
    int command_line_start = 0;
    int count = assemble_arguments(argc, argv, words_store, &command_line_start);
    if (count < 0)
        return 1;
    // Taken before parse_options, which gets the addresses of count and words and can change both.
    const char *program = words_store[0];
    char **words = words_store;

    ProgramResources resources;
    FlashOperation operation;
    StubOptions stub;
    SessionOptions session;
    Gdb_remote &remote = gdb_remote();
    int message_port = 0;
    const char *server_address = nullptr;
    resources.regions = std::make_unique<RegionList>();
    // The record only points to the list; resources is declared before operation and so outlives
    // it.
    operation.regions = resources.regions.get();

    if (!parse_options(operation, stub, session, remote, &message_port, &server_address, &count, &words,
                       command_line_start)) {
        return 1;
    }

    // Help leaves before any redirection or log opening, so it goes to the original error stream.
    if (stub.help) {
        write_usage(stderr, program);
        return 0;
    }

    ProtocolServerSettings &protocol = protocol_server_settings();
    protocol.mi_mode = session.mi_mode;
    protocol.kill_server = session.kill_server;
    protocol.cache = session.cache;
    remote.operation = operation.operation;

    // Redirecting before the log is set up means that a log sent to stderr ends up in the error
    // file too.
    if (stub.error_file != nullptr && std::strcmp(stub.error_file, "-") != 0)
        redirect_error_stream(stub.error_file);

    if (stub.log_file != nullptr) {
        if (*stub.log_file == '\0' || std::strcmp(stub.log_file, "-") == 0) {
            resources.log = stderr;
        } else if ((resources.log = std::fopen(stub.log_file, "w")) == nullptr) {
            std::fprintf(stderr, "Ea: Unable to open log file: %s\n", stub.log_file);
            return 1;
        }
        stub_output().set_log_file(resources.log);
    }

    if (message_port != 0) {
        std::string reason;
        if (!connect_message_port("localhost", message_port, &reason)) {
            std::fprintf(stderr, "Ea: Cannot open GDB connection on localhost:%d - %s\n", message_port, reason.c_str());
            return 1;
        }
    }

    if (stub.args) {
        char echo[kEchoTextSize];
        echo_options(echo, sizeof echo, operation, stub, session, remote, message_port, count, words);
        WrapperFprintf(stderr, "Ns: Effective options %s\n", echo);
    }

    if (remote.vendor == nullptr)
        remote.vendor = "Torvane";
    start_program_clock();

    if (!set_up_directories(stub, remote))
        return 1;
    apply_run_methods(remote, stub);

    // --info-paths and --reset hard take precedence over serving GDB, and the transport then stays
    // null.
    const bool server_mode = operation.operation == kOpGdbServer && !stub.info_paths && !stub.reset_hard;

    WrapperFprintf(stderr, "Ns: Quellwork IDE QuiverMulti Driver v%d.%d (%s %s - %s build %d)\n", kVersionMajor,
                   kVersionMinor, __DATE__, __TIME__, program_base_name(program), kBuildNumber);
    // The banner has gone to the log as well: a log that cannot take it (a full
    // disk, /dev/full) is reported now rather than losing the whole session's.
    if (resources.log != nullptr && resources.log != stderr && stub_output().log_error() != 0) {
        std::fprintf(stderr, "Ea: Unable to write log file: %s - %s\n", stub.log_file,
                     std::strerror(stub_output().log_error()));
        return 1;
    }
    // -v leaves this late, so a missing default flash driver or a log that cannot be opened still
    // ends it with 1.
    if (stub.version_only)
        return 0;

    if (server_mode) {
        // Ctrl-C in a terminal reaches the whole foreground process group, so a stub running
        // beside GDB there would otherwise be ended by an interrupt meant for GDB.
        std::signal(SIGINT, SIG_IGN);
        resources.interrupt_ignored = true;
        resources.transport = std::make_unique<Pipe_supp>(server_address);
        Pipe_supp &transport = *resources.transport;
        if (transport.failed()) {
            if (server_address != nullptr) {
                WrapperFprintf(stderr, "Ec: (%s) Unable to setup '%s': %s\n", program, server_address,
                               transport.message());
            } else {
                WrapperFprintf(stderr, "Ec: (%s) Unable to setup stdio as pipe: %s\n", program, transport.message());
            }
            return 1;
        }
        if (!transport.PipeCheckIncomingStatus(true, false)) {
            WrapperFprintf(stderr, "Ec: (%s) exiting before 1st message: %s\n", program, transport.message());
            return 1;
        }
    } else if (operation.operation == kOpConnect || operation.operation == kOpListRegions) {
        remote.attach = true;
    }

    // 0 counts as not given; the usage text names the same 3000.
    if (remote.speed_khz == 0)
        remote.speed_khz = 3000;
    if (session.progress)
        WrapperFprintf(stderr, "Pc: (  0) Reading remote configuration\n");

    // Built outside the loop, so one server answers all sessions; outside server mode it gets a
    // null transport.
    resources.protocol = std::make_unique<ProtocolServer>(resources.transport.get());
    int code = 0;
    bool reaccepted = false;
    do {
        // Cleared each round, or a true left by the previous session would start another. A
        // session that returns 0 and sets it is followed by the next; a nonzero code ends the loop
        // even if it was set.
        reaccepted = false;
        // The values are matched to SessionRequest by position, so their order must follow the
        // struct. The option records go in by reference, so what one session changes is seen by
        // the next.
        SessionRequest request{&reaccepted,
                               program,
                               operation,
                               stub,
                               session,
                               remote,
                               message_port,
                               server_address,
                               count,
                               words,
                               resources.transport.get(),
                               &resources.protocol->server()};
        code = session_control(request);
    } while (code == 0 && reaccepted);
    return code;
}

} // namespace gdbstub
