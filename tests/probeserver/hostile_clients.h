// What the tests of misbehaving clients share: prompt answers, script runs,
// the server's session count and thread count, telnet at its prompt.
#pragma once

#include "running_server.h"

#include <chrono>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quiver::test {

using namespace std::chrono_literals;

// How soon a client must be answered while another one misbehaves.
inline constexpr auto kAnswerBound = 1000ms;

enum HostileCode : std::uint32_t {
    Connect = 26,
    TimedReset = 18,
    RunScript = 32,
    FindFirst = 33,
    Lock = 43,
    Unlock = 44
};

inline bool answeredPromptly(RpcClient &client)
{
    if (!client.sendRaw(RpcClient::encode(RpcRequest{FindFirst, 0, {}, {}})))
        return false;
    return client.readReply(kAnswerBound).has_value();
}

// A few requests spread over half a second, each answered promptly.
inline bool keepsBeingAnswered(RpcClient &client)
{
    for (int i = 0; i < 5; ++i) {
        if (!answeredPromptly(client))
            return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

inline RpcRequest scriptRun(const std::string &script, const std::string &input = "")
{
    RpcRequest request{RunScript, 0, {}, {}};
    const std::string names = input + '\0' + script + '\0';
    request.payload.assign(names.begin(), names.end());
    return request;
}

// RPC sessions in use, as a script run by `client` reports them (-1: no answer).
inline int rpcSessionsActive(RpcClient &client, const TempFolder &folder)
{
    folder.write("Scripts/connections.scr", "CONNECTIONS\n");
    const std::optional<RpcReply> reply = client.call(scriptRun("connections.scr"));
    if (!reply)
        return -1;
    const std::string text(reply->payload.begin(), reply->payload.end());
    std::smatch match;
    if (!std::regex_search(text, match, std::regex("(\\d+) RPC connections active")))
        return -1;
    return std::stoi(match[1]);
}

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A telnet client at its first prompt.
inline TextClient telnetAtPrompt(std::uint16_t port)
{
    std::optional<TextClient> telnet = TextClient::connect(port);
    if (!telnet || !telnet->readUntil("quiver>"))
        throw std::runtime_error("no telnet prompt");
    return std::move(*telnet);
}

// Sends lines and reads each one's answer up to the next prompt.
inline std::string typeLines(TextClient &telnet, const std::vector<std::string> &lines)
{
    std::string answers;
    for (const std::string &line : lines) {
        if (!telnet.send(line + "\r\n"))
            return answers + "<send failed>";
        answers += telnet.readUntil("quiver>").value_or("<no prompt>");
    }
    return answers;
}

inline int threadCount(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:"))
            return std::stoi(line.substr(8));
    }
    return -1;
}

} // namespace quiver::test
