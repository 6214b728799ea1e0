// tools/realm/RealmErrors.h: the realm's error-report service. The crash window of a client run
// against the realm mails its report to the host and port of ERR_MAIL_SERVICE; the host table
// points that host at 127.0.0.5, where a mail sink keeps each report as "reports/NNNN.txt" in the
// realm's folder. Runs on the sink's own thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

constexpr uint32_t REALM_ERRORS_ADDRESS = 0x7f000005;   // 127.0.0.5

// The host table's line for the service's host name.
std::string RealmErrorsHostLine();
// The port of ERR_MAIL_SERVICE.
uint16_t RealmErrorsPort();

class CErrMailServer;

class CRealmErrors {
public:
    CRealmErrors();
    ~CRealmErrors();
    // Keeps reports in folder/reports. False when the address is taken.
    [[nodiscard]] bool Start(const std::string& folder, uint32_t address, uint16_t port);
    uint16_t Port() const;

private:
    std::unique_ptr<CErrMailServer> m_server;
    std::string m_reports;
};
