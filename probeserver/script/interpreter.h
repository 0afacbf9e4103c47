#pragma once

#include <array>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>

#include "probeserver/script/cli_errors.h"
#include "probeserver/script/program_store.h"
#include "probeserver/script/script_host.h"
#include "probeserver/script/script_output.h"
#include "probeserver/script/tokenizer.h"

namespace quiver::script {

// The session's variables a% to z% followed by the last error code.
using VariableBlock = std::array<std::int32_t, 27>;
constexpr std::size_t kLastErrorSlot = 26;

// Arguments of a script file run (RPC code 32 and the start-up script).
struct RunFileRequest {
    std::uint32_t this_probe = 0;
    std::uint32_t this_core = 0;
    std::string input_file;          // empty: standard input
    std::size_t output_capacity = 0; // 0: stream mode on standard output
    std::string script_file;
    // Client runs name files inside the script folder; the start-up script
    // is the operator's and its name is taken as given.
    bool names_in_folder = true;
    std::int32_t *values[4] = {};  // optional a% to d%, in and out
    std::string *output = nullptr; // receives the buffered text
};

// One interpreter: the program, the tokenizer, the loop stacks, THIS, the
// last value and the output route. Each session owns one, so sessions never
// see each other's programs; the caller serialises use of one instance.
class ScriptInterpreter
{
public:
    static constexpr std::size_t kRepeatDepth = 32;
    static constexpr std::size_t kGosubDepth = 8;
    static constexpr std::size_t kForDepth = 4;
    static constexpr std::uint32_t kMaxWaitMs = 60'000;

    explicit ScriptInterpreter(ScriptHost &host, ProbeCommands *commands = nullptr);
    ScriptInterpreter(const ScriptInterpreter &) = delete;
    ScriptInterpreter &operator=(const ScriptInterpreter &) = delete;

    // ---- Session binding ----
    void bind_variables(VariableBlock *block) { variables_ = block; }
    VariableBlock *variables() const { return variables_; }
    void set_probe_commands(ProbeCommands *commands);
    void set_this(std::uint32_t probe, std::uint32_t core)
    {
        this_probe_ = probe;
        this_core_ = core;
    }
    std::uint32_t this_probe() const { return this_probe_; }
    std::uint32_t this_core() const { return this_core_; }
    ScriptOutput &output() { return output_; }
    // The stream used by "stream mode on standard output" (stdout by default).
    void set_standard_output(ScriptOutput::Writer writer) { standard_output_ = std::move(writer); }
    void set_standard_output(std::FILE *stream);
    void use_standard_output();

    // ---- Entry points ----
    // One input line: a line starting with a digit is stored as a program
    // line, any other line runs at once. Non-zero asks the server to stop.
    int execute_line(std::string_view text);
    // Runs a line's text as one statement; 1 after EXIT, the branch's result
    // for IF, else 0.
    int execute_statement(std::string_view text);
    // Runs a script file; 0, or 144 when a file cannot be opened.
    int run_file(const RunFileRequest &request);

    // ---- For statement and command implementations ----
    Tokenizer &tokens() { return tokens_; }
    std::uint32_t eval_expression();
    std::uint32_t pending_error() const { return pending_error_; }
    void set_pending_error(std::uint32_t code) { pending_error_ = code; }
    void clear_pending_error() { pending_error_ = 0; }
    // "Error: <text>" for a failed operation; stores the code as last error.
    void report_status(std::uint32_t code);
    // Reports a pending syntax error with the usage text; true when reported.
    bool report_pending(const char *usage);
    void print(const char *format, ...) __attribute__((format(printf, 2, 3)));
    std::string error_text(std::uint32_t code);
    std::uint32_t last_value() const { return last_value_; }
    void set_last_value(std::uint32_t value) { last_value_ = value; }
    std::uint32_t last_error() const;
    void set_last_error(std::uint32_t code);
    std::uint32_t variable(int index) const;
    void set_variable(int index, std::uint32_t value);
    bool program_running() const { return current_ != kNoLine && !end_flag_; }
    bool print_flag() const { return print_flag_; }
    bool end_flag() const { return end_flag_; }
    ProgramStore &program() { return program_; }
    ScriptHost &host() { return host_; }

    // A descriptor for a file a client names, opened inside the script
    // folder with open(2) `flags`; -1 with errno (EACCES for a name that
    // leads out of the folder).
    int open_named_file(std::string_view name, int flags);

    // Inserts a typed or loaded line, reporting a duplicate.
    void insert_line(std::uint16_t number, std::string_view text);

private:
    struct ForEntry {
        std::uint8_t variable;
        std::uint32_t limit;
        LineId body;
    };

    int dispatch_statement();
    int dispatch_branch();
    void run_value_command(Token command);
    void report_unexpected_token();

    // Expressions, lowest precedence first.
    std::uint32_t eval_or();
    std::uint32_t eval_and();
    std::uint32_t eval_not_operand();
    std::uint32_t eval_relation();
    std::uint32_t eval_additive();
    std::uint32_t eval_multiplicative();
    std::uint32_t eval_primary();
    static bool is_value_command(Token token);

    // Statements.
    void run_program();
    void stop_program() { end_flag_ = true; }
    void jump_to(LineId target);
    bool require_running();
    bool read_line_number_literal(const char *usage, std::uint16_t &number);
    void statement_print();
    void statement_assign();
    int statement_if();
    void statement_goto();
    void statement_gosub();
    void statement_return();
    void statement_for();
    void statement_next();
    void statement_repeat();
    void statement_until();
    void statement_break_repeat_to();
    void statement_wait();
    void statement_time(Token which);
    void statement_last_error();
    void statement_connections();
    void statement_version();
    void statement_help();
    void statement_list();
    void statement_new();
    void statement_load();
    void statement_save();
    void statement_delete_line();
    void statement_renumber();
    std::uint32_t elapsed_ms();

    ScriptHost &host_;
    ProbeCommands *commands_;
    UnavailableProbeCommands unavailable_commands_;
    ScriptOutput output_;
    ScriptOutput::Writer standard_output_;
    Tokenizer tokens_{output_};
    ProgramStore program_;
    VariableBlock *variables_ = nullptr;

    LineId current_ = kNoLine;
    bool end_flag_ = false;
    bool current_advanced_ = false; // the current line was removed and replaced
    bool jump_flag_ = false;
    LineId jump_target_ = kNoLine;
    int run_depth_ = 0;
    int eval_depth_ = 0;

    std::array<LineId, kRepeatDepth> repeat_stack_{};
    std::size_t repeat_depth_ = 0;
    std::array<LineId, kGosubDepth> gosub_stack_{};
    std::size_t gosub_depth_ = 0;
    std::array<ForEntry, kForDepth> for_stack_{};
    std::size_t for_depth_ = 0;

    std::uint32_t this_probe_ = 0;
    std::uint32_t this_core_ = 0;
    std::uint32_t last_value_ = 0;
    std::uint32_t pending_error_ = 0;
    bool print_flag_ = false;
    bool timer_started_ = false;
    std::uint64_t timer_origin_ = 0;
};

} // namespace quiver::script
