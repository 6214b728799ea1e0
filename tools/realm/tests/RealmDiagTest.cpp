/*
 * Checks that the realm's diagnostic names resolve to its own address and that its web service
 * reports the caller's address. The first test writes the realm's host table to a scratch file,
 * hands that to the lookup and compares the results with the diagnostic's target names. The second
 * starts the service and sends it raw requests over a plain socket.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/testing/Testing.h"
#include "net/diaglib/Diag.h"
#include "platform/win32/Win32Lookup.h"
#include "tools/realm/Realm.h"
#include "tools/realm/RealmDiag.h"

namespace {

// One request to the service at 127.0.0.5:port; the whole answer.
std::string RealmDiagAsk(uint16_t port, const std::string& request) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // The constant is in host byte order, so it is swapped here and the looked-up address is
    // swapped back with ntohl before comparing.
    addr.sin_addr.s_addr = htonl(REALM_DIAG_ADDRESS);
    std::string answer;
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        (void)send(s, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[512];
        // Reads until the peer closes or an error occurs, since an answer may arrive in several
        // pieces. If the connection failed, the answer stays empty and the caller's checks fail.
        for (ssize_t got; (got = recv(s, buffer, sizeof(buffer), 0)) > 0;)
            answer.append(buffer, size_t(got));
    }
    close(s);
    return answer;
}

}   // namespace

// The realm's host table leads the diagnostic's names to 127.0.0.5, the web service's with its
// own port; the portal's stays unresolved.
TEST(RealmDiag, HostTableLeadsTheDiagnosticsNamesToTheRealm) {
    CTestScratch dir;
    std::ofstream(dir.Posix("hosts.ini")) << RealmHostTable();
    Win32LookupSetHostFile(dir.Posix("hosts.ini").c_str());
    const DiagTargets& targets = DiagGetTargets();
    struct Case {
        const char* host;
        uint16_t port;
    };
    for (const Case& c : {Case{targets.externalAddress, REALM_DIAG_WHOAMI_PORT},
                          Case{targets.servers[0], 0}, Case{targets.trace, 0}}) {
        SCOPED_TRACE(c.host);
        uint32_t address = 0, count = 0;
        // Starts at 1 so that an expected port of 0 proves the lookup wrote it.
        uint16_t port = 1;
        EXPECT_EQ(Win32LookupHost(c.host, &address, 1, &count, &port), 0u);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(ntohl(address), REALM_DIAG_ADDRESS);
        EXPECT_EQ(port, c.port);
    }
    uint32_t address = 0, count = 0;
    // Confirms the name is absent from the table, so the zero count below concerns a name the
    // realm doesn't supply.
    EXPECT_EQ(RealmHostTable().find(targets.servers[3]), std::string::npos);
    (void)Win32LookupHost(targets.servers[3], &address, 1, &count);
    EXPECT_EQ(count, 0u);
    Win32LookupSetHostFile(nullptr);
}

// The web service answers every request with the caller's address as the page's body, one
// without a host name too.
TEST(RealmDiag, WebServiceAnswersWithTheCallersAddress) {
    CRealmDiag diag;
    ASSERT_TRUE(diag.Start(REALM_DIAG_ADDRESS, 0));
    for (const std::string& request :
         {std::string("GET /index.html HTTP/1.1\r\nHost: whoami.quelvane.test\r\n\r\n"),
          std::string("GET /index.html HTTP/1.1\r\n\r\n")}) {
        const std::string answer = RealmDiagAsk(diag.Port(), request);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix check.
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
        EXPECT_NE(answer.find("<body>127.0.0.1</body>"), std::string::npos) << answer;
    }
}
