/*
 * Answers HTTP requests with a small page that holds the caller's IPv4 address, and writes the
 * host table lines that lead the diagnostic's names here. Start binds the socket and then runs
 * Serve on its own thread, which handles clients one after another until the destructor sets
 * m_stop. The request text is read but not interpreted, so whatever is asked gets the same page.
 */
#include "tools/realm/RealmDiag.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/diaglib/Diag.h"

// A request is read up to its blank line and no further; a client that sends more, or nothing,
// for this long is answered with what came.
constexpr size_t REALM_DIAG_REQUEST_MAX = 4096;
constexpr int REALM_DIAG_READ_MS = 2000;

// The first line carries REALM_DIAG_WHOAMI_PORT, not Port(), so it leads to the service only when
// Start was given that port.
std::string RealmDiagHostLines() {
    const DiagTargets& targets = DiagGetTargets();
    std::string lines = "; the network diagnostic's targets\n";
    lines += std::string(targets.externalAddress) +
             " = 127.0.0.5:" + std::to_string(REALM_DIAG_WHOAMI_PORT) + "\n";
    lines += std::string(targets.servers[0]) + " = 127.0.0.5\n";
    lines += std::string(targets.trace) + " = 127.0.0.5\n";
    return lines;
}

CRealmDiag::~CRealmDiag() {
    m_stop = true;
    // Not joinable when Start was not called or failed. The join comes before the close because
    // Serve polls and accepts on m_listen.
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        close(m_listen);
}

bool CRealmDiag::Start(uint32_t address, uint16_t port) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    int on = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(address);
    socklen_t length = sizeof(addr);
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(m_listen, 8) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        close(m_listen);
        m_listen = -1;
        return false;
    }
    // Read back from the socket, so port 0 yields the port the system picked. The thread starts
    // after both members are set.
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Serve(); });
    return true;
}

// One request at a time: the diagnostic asks once a run.
void CRealmDiag::Serve() {
    while (!m_stop) {
        pollfd listening = {m_listen, POLLIN, 0};
        // Wakes every 100 ms without a caller, so an idle service soon sees m_stop.
        if (poll(&listening, 1, 100) <= 0)
            continue;
        sockaddr_in peer = {};
        socklen_t peerBytes = sizeof(peer);
        const int client =
            accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &peerBytes, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string request;
        char buffer[512];
        pollfd reading = {client, POLLIN, 0};
        // Searching the whole text finds a blank line split over two reads. The wait applies to
        // each read, not to the whole request.
        while (request.size() < REALM_DIAG_REQUEST_MAX &&
               request.find("\r\n\r\n") == std::string::npos &&
               poll(&reading, 1, REALM_DIAG_READ_MS) > 0) {
            const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
        }
        char caller[INET_ADDRSTRLEN] = "0.0.0.0";
        inet_ntop(AF_INET, &peer.sin_addr, caller, sizeof(caller));
        const std::string body = std::string("<html><head><title>Current IP Check</title></head>") +
                                 "<body>" + caller + "</body></html>\r\n";
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        // send may take only part of the answer. MSG_NOSIGNAL turns a closed peer into an error
        // instead of a SIGPIPE.
        for (size_t sent = 0; sent < answer.size();) {
            const ssize_t put =
                send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (put <= 0)
                break;
            sent += size_t(put);
        }
        close(client);
    }
}
