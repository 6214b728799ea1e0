/*
 * Splits the configured mail service into a host table line and a port, and files each mail the
 * sink receives as a numbered text file. Start installs the handler before the sink runs; each
 * mail then has its folder made, takes the next number, is written, and is logged with its reply
 * address. The folder is the only record of the numbers used, so numbering carries on after a
 * restart.
 */
#include "tools/realm/RealmErrors.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/os/win32/exe/errdump/Err.h"
#include "base/os/win32/exe/errdump/srv/ErrMailServer.h"
#include "tools/realm/RealmRoster.h"

static std::string RealmErrorsHost() {
    std::string service = ERR_MAIL_SERVICE;
    // Without a colon, find gives npos and the whole string is the host.
    return service.substr(0, service.find(':'));
}

std::string RealmErrorsHostLine() {
    // Repeats REALM_ERRORS_ADDRESS as text; the two must change together.
    return RealmErrorsHost() + " = 127.0.0.5\n";
}

uint16_t RealmErrorsPort() {
    std::string service = ERR_MAIL_SERVICE;
    size_t colon = service.find(':');
    // No colon means 25, the standard SMTP port. Base 0 also accepts hex with 0x, and reads a
    // leading 0 as octal.
    return colon == std::string::npos ? 25
                                      : uint16_t(strtoul(service.c_str() + colon + 1, nullptr, 0));
}

// The reply address the report names, as printable text of at most 127 characters: it comes from
// a client.
static std::string RealmErrorsReplyAddress(const std::string& data) {
    static const char marker[] = "*--> Email from <--*\r\n";
    size_t start = data.find(marker);
    if (start == std::string::npos)
        return "(none)";
    // sizeof counts the terminating zero, hence the minus one.
    start += sizeof marker - 1;
    std::string address;
    // Replacing control and non-ASCII bytes with '?' keeps the address from breaking up the log
    // line.
    for (size_t i = start; i < data.size() && data[i] != '\r' && address.size() < 127; ++i)
        address += data[i] >= 0x20 && data[i] < 0x7F ? data[i] : '?';
    return address.empty() ? "(none)" : address;
}

// One past the highest NNNN.txt in the folder.
static uint32_t RealmErrorsNextNumber(const std::string& folder) {
    // Gaps are not refilled: 0001 and 0003 give 4. An empty folder gives 1.
    uint32_t next = 1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        if (name.size() != 8 || name.compare(4, 4, ".txt") != 0)
            continue;
        char* end = nullptr;
        unsigned long number = strtoul(name.c_str(), &end, 10);
        if (end == name.c_str() + 4 && number >= next)
            next = uint32_t(number) + 1;
    }
    return next;
}

CRealmErrors::CRealmErrors() : m_server(std::make_unique<CErrMailServer>()) {}

// Defined here because destroying the unique_ptr needs the complete CErrMailServer, which the
// header only declares.
CRealmErrors::~CRealmErrors() = default;

bool CRealmErrors::Start(const std::string& folder, uint32_t address, uint16_t port) {
    m_reports = folder + "/reports";
    m_server->SetOnMail([this](const ErrMailReceived& mail) {
        std::error_code error;
        std::filesystem::create_directories(m_reports, error);
        uint32_t number = RealmErrorsNextNumber(m_reports);
        char name[16];
        snprintf(name, sizeof name, "%04u.txt", number);
        const std::string path = m_reports + "/" + name;
        // The report is logged as received only once its file is written.
        if (!RealmWriteDurably(path, std::vector<uint8_t>(mail.data.begin(), mail.data.end()))) {
            fprintf(stderr, "realm: cannot write %s\n", path.c_str());
            return;
        }
        fprintf(stderr, "realm: error report %04u from %s\n", number,
                RealmErrorsReplyAddress(mail.data).c_str());
    });
    return m_server->Start(address, port);
}

uint16_t CRealmErrors::Port() const {
    return m_server->Port();
}
