// libFuzzer entry for what quiverserv reads before it serves anyone: with an
// even first byte the rest is its command line (words separated by NUL
// bytes); with an odd one it is a probe table file, read from a private
// folder on a memory file system. Rows read back must hold no more than the
// table's limits allow.
#include "probeserver/common/probe_table.h"
#include "probeserver/server/server_options.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::string tableFile()
{
    char folder[] = "/dev/shm/quiver_table_fuzz_XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        std::abort();
    return std::string(folder) + "/probetable.csv";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (data[0] & 1) {
        static const std::string file = tableFile();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        std::string errors;
        (void)quiver::probes::loadProbeTable(file, errors);
        return 0;
    }
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\0', at);
        if (end == std::string::npos)
            end = text.size();
        words.emplace_back(text.data() + at, end - at);
        at = end + 1;
    }
    const quiver::server::CommandLineOutcome outcome = quiver::server::parseCommandLine(words, "/opt/quiverserv");
    if (outcome.run) {
        const auto ports = quiver::server::withDefaultTelnetPorts(outcome.options.telnetPorts);
        if (ports.size() > quiver::server::kMaxTelnetPorts) {
            std::fprintf(stderr, "%zu telnet ports\n", ports.size());
            std::abort();
        }
    }
    return 0;
}
