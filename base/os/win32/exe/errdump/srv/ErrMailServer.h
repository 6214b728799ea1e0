// base/os/win32/exe/errdump/srv/ErrMailServer.h: a mail sink on loopback that answers the crash
// report's mail dialogue ("220" greeting, "250" to helo, mail and rcpt, "354" to data, "221" to
// quit), for the mail tests and for the development realm, which keeps what it receives. It
// serves one connection at a time on a thread of its own; the other calls come from any thread.
// What a client sends is never trusted: lines and mails are bounded, a client that breaks the
// bounds is answered with an error and dropped.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// How the sink behaves towards each connection.
struct ErrMailScript {
    std::string prelude;          // sent as it stands before the greeting
    uint32_t rejectReply = ~0u;   // this reply (0 the greeting, n the nth command's) is "554"
    bool silent = false;          // accepts and never answers
    bool closeAtOnce = false;     // closes every connection as soon as it is accepted
    bool splitReplies = false;    // every reply in two sends, a moment apart
};

// One mail as the sink took it.
struct ErrMailReceived {
    bool leadingBackspace = false;   // the connection began with the byte 0x08
    std::string helo;                // helo's argument
    std::string from;                // between the brackets of "mail from:<...>"
    std::vector<std::string> to;     // each "rcpt to:<...>"
    std::string data;                // the message without the closing "\r\n.\r\n"
};

class CErrMailServer {
public:
    using FMail = std::function<void(const ErrMailReceived& mail)>;

    CErrMailServer();
    ~CErrMailServer();   // stops the thread and closes every socket
    CErrMailServer(const CErrMailServer&) = delete;
    CErrMailServer& operator=(const CErrMailServer&) = delete;

    // Listens on address (host order, a loopback one) at port (0: a free one). False when the
    // address cannot be taken.
    [[nodiscard]] bool Start(uint32_t address, uint16_t port);
    uint16_t Port() const;
    void SetScript(const ErrMailScript& script);   // for the connections accepted afterwards
    // Called on the sink's thread for each mail it accepted.
    void SetOnMail(FMail onMail);
    void Stop();

    // Every byte received so far, over all connections, in order (past 4 MiB it starts again),
    // and the last 16 mails.
    std::string Transcript() const;
    std::vector<ErrMailReceived> Mails() const;
    uint32_t Connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
