/*
 * Turns the argument list into a CommandLineOutcome: either options to run with, or text and an
 * exit code. Each argument loses its dashes, is matched by prefix against a table whose row says
 * how a value may be attached, and is then applied in a switch. Any early return leaves run false,
 * so only a parse that reaches the end starts the server. Default telnet ports are merged
 * separately, after parsing.
 */
#include "probeserver/server/server_options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace quiver::server {

namespace {

enum class OptionId {
    Help,
    Version,
    CommandLine,
    ConnectScript,
    Script,
    TelnetPort,
    NoTelnetDefaults,
    Port,
    ApIndex,
    ApList,
    BindAddress,
};

enum class ValueForm {
    None,
    NextOrBlankOrEquals, // next argument, or the rest after a blank or '='
    NextOrEquals,        // next argument, or the rest after '='
};

struct OptionRow {
    std::string_view name;
    OptionId id;
    ValueForm form;
    // One matched row with this set is enough to skip the check of the last argument at the end of
    // parsing.
    bool suppressesLastArgumentCheck;
};

// Tested in this order; an argument matches when it begins with the name.
constexpr std::array kOptions = {
    OptionRow{"help", OptionId::Help, ValueForm::None, false},
    OptionRow{"version", OptionId::Version, ValueForm::None, false},
    OptionRow{"commandline", OptionId::CommandLine, ValueForm::None, true},
    OptionRow{"connectscript", OptionId::ConnectScript, ValueForm::NextOrBlankOrEquals, true},
    OptionRow{"script", OptionId::Script, ValueForm::NextOrBlankOrEquals, true},
    OptionRow{"telnetport", OptionId::TelnetPort, ValueForm::NextOrEquals, true},
    OptionRow{"no-telnet-defaults", OptionId::NoTelnetDefaults, ValueForm::None, true},
    OptionRow{"port", OptionId::Port, ValueForm::NextOrBlankOrEquals, true},
    OptionRow{"apindex", OptionId::ApIndex, ValueForm::NextOrEquals, true},
    OptionRow{"aplist", OptionId::ApList, ValueForm::None, false},
    OptionRow{"bind-address", OptionId::BindAddress, ValueForm::NextOrBlankOrEquals, true},
};

// Longer port texts are cut to these lengths, not refused: a telnet port given as 123456 becomes
// 12345.
constexpr std::size_t kRpcPortChars = 6;
constexpr std::size_t kTelnetPortChars = 5;

std::string_view withoutDashes(std::string_view arg)
{
    // Strips two dashes at most, so "-port" and "--port" are alike while "---port" keeps a dash
    // and matches no row.
    for (int i = 0; i < 2 && !arg.empty() && arg.front() == '-'; ++i)
        arg.remove_prefix(1);
    return arg;
}

bool allDigits(std::string_view text)
{
    // True for an empty text as well; the caller skips empty items first.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Unsigned with C base prefixes; the whole text must be a number.
std::optional<std::uint32_t> parseUnsigned(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // strtoull needs a terminated string, which a view does not promise. Base 0 reads "0x10" as 16
    // and "010" as 8.
    std::string copy(text);
    // Cleared first because strtoull sets errno on overflow but does not reset it on success.
    errno = 0;
    char *end = nullptr;
    unsigned long long value = std::strtoull(copy.c_str(), &end, 0);
    // Stopping short of the end refuses texts such as "12ab". The sign is tested here because
    // strtoull would accept it and wrap a negative number.
    if (end != copy.c_str() + copy.size() || copy.front() == '-' || copy.front() == '+')
        return std::nullopt;
    if (errno == ERANGE || value > 0xFFFFFFFFull)
        return 0x80000000u; // out of range reads as "not set" below
    return static_cast<std::uint32_t>(value);
}

CommandLineOutcome invalidArgument(std::string_view arg)
{
    // run keeps its default of false, so the caller prints both texts and exits with 1.
    CommandLineOutcome outcome;
    outcome.exitCode = 1;
    outcome.standardError = "Invalid argument:    " + std::string(arg) + "\n\n";
    outcome.standardOutput = usageText();
    return outcome;
}

} // namespace

const std::string &usageText()
{
    // Built once on first use; the returned reference stays valid for later callers.
    static const std::string text = "[--version]          Just print the server's version number.\n"
                                    "[--commandline]      Run server in the foreground using a command shell.\n"
                                    "[--connectscript] <script>\n"
                                    "                     Read in server script.\n"
                                    "[--telnetport] <portlist>\n"
                                    "                     Allow a telnet connection on any of up to 8 ports in\n"
                                    "                     a comma separated list (e.g --telnetport 3050,3075).\n"
                                    "                     Ports 3025 and 4025 are always included unless\n"
                                    "                     --no-telnet-defaults option is used.\n"
                                    "[--no-telnet-defaults] Do not include telnet ports 3025 and 4025.\n"
                                    "[--port] <port>      Debug client port (defaults to 3490).\n"
                                    "[--bind-address] <address> Listen on this IPv4 address (defaults to 127.0.0.1).\n"
                                    "[--apindex] <limit>  Set AP query limit.\n"
                                    "[--aplist]           Enable display of device AP list.\n"
                                    "\n";
    return text;
}

std::string versionLine(std::string_view programPath)
{
    std::string_view name = programPath;
    // Keeps what follows the last slash of either kind; only a path without one is cut after its
    // first colon, so "C:srv" gives "srv".
    if (auto slash = name.find_last_of("\\/"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    else if (auto colon = name.find(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return "Quellwork IDE Ostrel v11.7 (" __DATE__ " " __TIME__ " - " + std::string(name) + " build " +
           std::to_string(kBuildNumber) + ")";
}

CommandLineOutcome parseCommandLine(std::span<const std::string_view> args, std::string_view programPath)
{
    CommandLineOutcome outcome;
    ServerOptions &options = outcome.options;
    bool suppressLastArgumentCheck = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Values are consumed together with their option, so a bare word here belongs to none and
        // ends the parse.
        if (arg.empty() || arg.front() != '-')
            return invalidArgument(arg);
        const std::string_view body = withoutDashes(arg);

        const OptionRow *row = nullptr;
        for (const OptionRow &candidate : kOptions) {
            // Only the beginning is compared, so "port=3490" finds its row. For an option without
            // a value, characters after the name are ignored.
            if (body.starts_with(candidate.name)) {
                row = &candidate;
                break;
            }
        }
        if (row == nullptr)
            continue; // unknown options are ignored
        suppressLastArgumentCheck = suppressLastArgumentCheck || row->suppressesLastArgumentCheck;

        std::string_view value;
        if (row->form != ValueForm::None) {
            const std::string_view rest = body.substr(row->name.size());
            if (rest.empty()) {
                if (i + 1 >= args.size())
                    return invalidArgument(arg);
                // Steps past the value so that the loop does not read it as an option. It is taken
                // whatever it looks like: in "--script --port" the script is "--port".
                value = args[++i];
            } else if (rest.front() == '=' || (rest.front() == ' ' && row->form == ValueForm::NextOrBlankOrEquals)) {
                // "--port=3490" and the single argument "--port 3490" both give "3490". A blank
                // inside the argument is refused for NextOrEquals rows.
                value = rest.substr(1);
            } else {
                return invalidArgument(arg);
            }
        }

        switch (row->id) {
        case OptionId::Help:
            // Returns at once with exit code 0: later arguments are not looked at, but an earlier
            // invalid one has already ended the parse.
            outcome.standardOutput = usageText();
            return outcome;
        case OptionId::Version:
            outcome.standardOutput = versionLine(programPath) + "\n";
            return outcome;
        case OptionId::CommandLine:
            options.commandLine = true;
            break;
        case OptionId::ConnectScript:
        case OptionId::Script:
            options.startupScript = std::string(value);
            break;
        case OptionId::TelnetPort: {
            std::size_t start = 0;
            while (start <= value.size()) {
                std::size_t comma = value.find(',', start);
                if (comma == std::string_view::npos)
                    comma = value.size();
                const std::string_view item = value.substr(start, comma - start);
                // Advanced before the empty-item test, since the continue below would otherwise
                // repeat the same item forever. For "3050,3075" start goes 0, 5, 10 and the loop
                // ends.
                start = comma + 1;
                if (item.empty())
                    continue;
                if (!allDigits(item)) {
                    outcome.exitCode = -1;
                    outcome.standardError = "Ws: server - invalid telnet port number '" + std::string(item) + "'\n";
                    return outcome;
                }
                // Ports beyond the limit are dropped silently, though their digits have been
                // checked.
                if (options.telnetPorts.size() < kMaxTelnetPorts)
                    options.telnetPorts.emplace_back(item.substr(0, kTelnetPortChars));
            }
            break;
        }
        case OptionId::NoTelnetDefaults:
            options.noTelnetDefaults = true;
            break;
        case OptionId::Port:
            options.rpcPort = std::string(value.substr(0, kRpcPortChars));
            break;
        case OptionId::ApIndex: {
            const std::optional<std::uint32_t> limit = parseUnsigned(value);
            if (!limit)
                return invalidArgument(arg);
            // Both values mean no limit and are stored as 0; parseUnsigned returns the second for
            // numbers that do not fit 32 bits.
            options.apQueryLimit = (*limit == 0x7FFFFFFFu || *limit == 0x80000000u) ? 0 : *limit;
            break;
        }
        case OptionId::ApList:
            options.apListDisplay = true;
            break;
        case OptionId::BindAddress:
            if (value.empty())
                return invalidArgument(arg);
            options.listenAddress = std::string(value);
            break;
        }
    }

    // Reports a command line where no matched option lifted the check: "--foo" alone fails, naming
    // "foo", while "--foo --commandline" runs with the unknown option ignored.
    if (!args.empty() && !suppressLastArgumentCheck)
        return invalidArgument(withoutDashes(args.back()));

    outcome.run = true;
    return outcome;
}

std::vector<std::string> withDefaultTelnetPorts(std::vector<std::string> ports)
{
    std::vector<std::string> missing;
    for (const char *port : {"3025", "4025"}) {
        if (std::find(ports.begin(), ports.end(), port) == ports.end())
            missing.emplace_back(port);
    }
    // Room is made for the missing defaults only: 20 user ports with neither default are cut to
    // 18, then both are added.
    if (ports.size() + missing.size() > kMaxTelnetPorts)
        ports.resize(kMaxTelnetPorts - missing.size());
    ports.insert(ports.end(), missing.begin(), missing.end());
    return ports;
}

} // namespace quiver::server
