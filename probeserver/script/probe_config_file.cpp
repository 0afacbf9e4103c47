/*
 * Walks the file line by line, splits each line at the equals sign, works out a number and passes
 * it to setApLimit() when the key matches. The last number is carried from line to line and
 * updated before the key is tested, so a line with another key can supply the value for a later
 * APLIMIT. A failed call does not stop the walk.
 */
#include "probeserver/script/probe_config_file.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>

#include "probeserver/common/probe_status.h"

namespace quiver::script {
namespace {

std::string trimmed(const std::string &text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// One line of at most kConfigLineLimit characters; the rest of a longer
// line is passed over. False at the end of the file.
bool read_line(std::FILE *file, std::string &line)
{
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        // Set even by a lone line feed, so an empty line does not look like the end of the file,
        // and a last line without line feed is still returned.
        any = true;
        if (c == '\n')
            break;
        if (line.size() < kConfigLineLimit)
            line.push_back(static_cast<char>(c));
    }
    return any;
}

} // namespace

probe::ProbeResult probe_config_file_apply(std::FILE *file, probes::ProbeApi &api, std::uint32_t probe,
                                           const std::function<void(const std::string &)> &print)
{
    probe::ProbeResult result = probe::status::kOk;
    std::uint32_t remembered = 0;
    std::string line;
    while (read_line(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '#')
            continue;
        const std::size_t equals = line.find('=');
        // Without an equals sign the whole line is the key and the remembered number is the value:
        // after APLIMIT=4, a bare APLIMIT applies 4 again.
        const std::string key = trimmed(line.substr(0, equals));
        std::uint32_t value = remembered;
        if (equals != std::string::npos) {
            const std::string text = trimmed(line.substr(equals + 1));
            if (!text.empty() && text.front() == '"') {
                const std::size_t close = text.find('"', 1);
                // Counts the characters between the quotes, or up to the line end if unclosed:
                // "ab" closes at 3 and gives 2. Any such text sets the number to 0, while empty
                // quotes keep the remembered one.
                const std::size_t inside = (close == std::string::npos ? text.size() : close) - 1;
                if (inside > 0) {
                    value = 0;
                    remembered = 0;
                }
            } else if (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
                // Base 0 honours the prefixes and text after the number is ignored: 0x10 gives 16,
                // 010 gives 8.
                value = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
                remembered = value;
            }
        }
        if (strcasecmp(key.c_str(), "APLIMIT") != 0)
            continue;
        const probe::ProbeResult status = api.setApLimit(probe, value);
        if (status == probe::status::kInvalidApLimit) {
            print(std::string(probe::statusText(status.status())) + "\n");
        } else if (!status.ok()) {
            result = status;
        }
    }
    return result;
}

} // namespace quiver::script
