/*
 * Runs a script interpreter behind a real TCP connection on loopback and supplies the client that
 * talks to it. The session listens in its constructor and serves one client on its own thread; the
 * client connects to port(). The prompt text marks the end of each reply, so both ends must use
 * the same one. The session's destructor waits for its thread, so the client has to leave or send
 * a close word first.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>

#include "probeserver/script/session_entry.h"
#include "script_fixture.h"

namespace quiver::script::testing {

// Prompt and output go out as separate small writes; do not let them wait.
inline void no_delay(int fd)
{
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One send may take only part of the text, so the loop drops what went out and sends the rest.
inline bool send_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process.
        ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A minimal telnet-style session on a loopback port, shaped like the
// server's: prompt, one line, interpreter output sent back, until a close
// word or the end of the connection.
class LoopbackTelnetSession
{
public:
    LoopbackTelnetSession()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname reads back below.
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return; // port() stays -1: the test's connect fails and says so
        port_ = ntohs(address.sin_port);
        // Started last, once the socket listens: a client may connect even before the thread
        // reaches accept.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackTelnetSession()
    {
        // No thread exists if the socket setup failed, and joining then would throw.
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // The session thread's interpreter works on this same block without a lock, so look at it
    // between commands, once the prompt is back.
    VariableBlock &variables() { return vars_; }

private:
    void serve()
    {
        int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            return;
        no_delay(client);
        ScriptInterpreter interpreter(host_);
        interpreter.bind_variables(&vars_);
        // Keeps bytes that arrived after the newline for the next line.
        std::string pending;
        auto send = [client](std::string_view text) { return send_all(client, text); };
        while (send_all(client, "quiver>")) {
            std::string line;
            if (!receive_line(client, pending, line))
                break;
            // Close words are caught here and never reach the interpreter.
            if (telnet_session_word(line) != SessionWord::None)
                break;
            if (!run_telnet_line(interpreter, line, send).sent)
                break;
        }
        ::close(client);
    }

    // Returns one line with its line end. If "A\r\nB\r\n" arrives at once, the first call gives
    // "A\r\n" and the second finds "B\r\n" in pending without reading the socket. When the
    // connection ends, an unfinished line is dropped.
    static bool receive_line(int fd, std::string &pending, std::string &line)
    {
        for (;;) {
            auto end = pending.find('\n');
            if (end != std::string::npos) {
                line = pending.substr(0, end + 1);
                pending.erase(0, end + 1);
                return true;
            }
            char chunk[512];
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            pending.append(chunk, static_cast<std::size_t>(n));
        }
    }

    FakeHost host_;
    VariableBlock vars_{};
    int listener_ = -1;
    int port_ = -1;
    std::thread thread_;
};

// The client end: sends lines and collects what comes back between prompts.
class TelnetClient
{
public:
    explicit TelnetClient(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        no_delay(fd_);
        // The server sends a prompt before any input; taking it here keeps it out of the first
        // command's reply.
        if (connected_)
            read_to_prompt();
    }
    ~TelnetClient() { ::close(fd_); }
    bool connected() const { return connected_; }

    // Sends one line and returns the output before the next prompt.
    std::string command(const std::string &line)
    {
        send_all(fd_, line + "\r\n");
        return read_to_prompt();
    }
    // Leaves the reply unread, which suits a close word, after which no prompt comes.
    void send_line(const std::string &line) { send_all(fd_, line + "\r\n"); }

private:
    std::string read_to_prompt()
    {
        static constexpr std::string_view kPrompt = "quiver>";
        std::string text;
        // The whole text is tested, not the last chunk, so a prompt split over two reads is still
        // found.
        while (!std::string_view(text).ends_with(kPrompt)) {
            char chunk[4096];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // When the connection ends, the text so far is returned as it is, with no prompt cut
            // off.
            if (n <= 0)
                return text;
            text.append(chunk, static_cast<std::size_t>(n));
        }
        text.resize(text.size() - kPrompt.size());
        return text;
    }

    int fd_ = -1;
    bool connected_ = false;
};

} // namespace quiver::script::testing
