// Running a whole script file for an RPC client or at server start-up.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "probeserver/script/interpreter.h"
#include "probeserver/script/program_file.h"
#include "probeserver/script/script_folder.h"

namespace quiver::script {
namespace {

constexpr std::size_t kScriptLineLimit = 1022;

} // namespace

int ScriptInterpreter::open_named_file(std::string_view name, int flags)
{
    return open_in_folder(host_.script_folder(), name, flags);
}

int ScriptInterpreter::run_file(const RunFileRequest &request)
{
    set_this(request.this_probe, request.this_core);

    // No statement reads the input file; it is opened so that a missing one is
    // reported before anything runs. Non-blocking: a named pipe without writer
    // must not hold the run (and the server) in the open.
    std::FILE *input = nullptr;
    if (!request.input_file.empty()) {
        constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        const int fd = request.names_in_folder ? open_named_file(request.input_file, kFlags)
                                               : ::open(request.input_file.c_str(), kFlags);
        input = fd >= 0 ? ::fdopen(fd, "r") : nullptr;
        if (input == nullptr && fd >= 0)
            ::close(fd);
        if (input == nullptr) {
            print("Error: Could not open script input file '%s'\n", request.input_file.c_str());
            set_last_error(kStatusScriptFile);
            return kStatusScriptFile;
        }
    }
    auto close_input = [&input] {
        if (input != nullptr)
            std::fclose(input);
        input = nullptr;
    };

    if (request.output_capacity > 0) {
        output_.set_buffer(request.output_capacity);
    } else {
        use_standard_output();
    }
    statement_new();

    // A file outside the folder is never read: as a program it would show
    // its first bytes in the tokenizer's messages.
    auto contents = request.names_in_folder
                        ? read_whole_file(open_named_file(request.script_file, O_RDONLY | O_NONBLOCK))
                        : read_whole_file(request.script_file);
    if (!contents) {
        use_standard_output();
        print("Error: Could not open script file ('%s')\n", request.script_file.c_str());
        set_last_error(kStatusScriptFile);
        close_input();
        return kStatusScriptFile;
    }
    bool any_numbered = false;
    for (const auto &line : parse_program_file(*contents, kScriptLineLimit)) {
        any_numbered = any_numbered || line.has_number;
        insert_line(static_cast<std::uint16_t>(line.has_number ? line.number : 0), line.text);
    }

    for (int i = 0; i < 4; ++i) {
        if (request.values[i] != nullptr)
            set_variable(i, static_cast<std::uint32_t>(*request.values[i]));
    }

    if (any_numbered) {
        run_program();
    } else if (const ScriptLine *first = program_.find(program_.first())) {
        // Without line numbers only the first line runs, as a statement outside
        // any program.
        end_flag_ = true;
        std::string text = first->text;
        execute_statement(text);
    }

    for (int i = 0; i < 4; ++i) {
        if (request.values[i] != nullptr && variables_ != nullptr) {
            *request.values[i] = static_cast<std::int32_t>(variable(i));
        }
    }
    if (request.output != nullptr)
        request.output->assign(output_.buffered());
    close_input();
    use_standard_output();
    return 0;
}

} // namespace quiver::script
