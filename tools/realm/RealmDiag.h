// tools/realm/RealmDiag.h: the targets of the client's network diagnostic. The host table leads
// the diagnostic's external-address service to 127.0.0.5:6180, where a small web service answers
// each request with the caller's address in the page's body, and its connect and route-trace
// targets to 127.0.0.5 (the error-report service listens there on 6112, nothing on 80). The file
// server's name is the realm's already; the portal gateway's stays unresolved. The web service
// runs on a thread of its own.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

constexpr uint32_t REALM_DIAG_ADDRESS = 0x7f000005;   // 127.0.0.5
constexpr uint16_t REALM_DIAG_WHOAMI_PORT = 6180;

// The host table's lines for the diagnostic's names.
std::string RealmDiagHostLines();

class CRealmDiag {
public:
    CRealmDiag() = default;
    ~CRealmDiag();
    CRealmDiag(const CRealmDiag&) = delete;
    CRealmDiag& operator=(const CRealmDiag&) = delete;

    // Serves the web service on address and port (0: a free one). False when it is taken.
    [[nodiscard]] bool Start(uint32_t address, uint16_t port);
    uint16_t Port() const { return m_port; }

private:
    void Serve();

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
