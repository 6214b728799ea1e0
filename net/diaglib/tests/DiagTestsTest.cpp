/*
 * Checks the diagnostic utility's tests by comparing the text they log, without leaving the local
 * machine. A small loopback server and ports with no listener stand in for remote services, and
 * shell scripts in a scratch directory stand in for system commands. Each test first points the
 * library at these through DiagSetTargets, in two cases also through the QV_HOSTS and QV_PORTS
 * environment variables, and then runs one test or the whole sequence on a CDiagRun and reads its
 * log. Targets and environment outlive a test body, so the fixture resets both afterwards.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "base/os/win32/OsSystemInfo.h"
#include "base/rtl/Product.h"
#include "base/testing/Testing.h"
#include "net/diaglib/DiagInt.h"
#include "platform/win32/Win32Event.h"

namespace {

// A loopback server that answers each connection with its next answer and closes it; the
// requests it read are kept.
class CDiagTestServer {
public:
    // Port 0 lets the system pick a free port, which getsockname reads back. The socket listens
    // before the thread starts, so a client may connect as soon as the constructor returns.
    explicit CDiagTestServer(std::vector<std::string> answers) : m_answers(std::move(answers)) {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(listen(m_socket, 8), 0);
        socklen_t bytes = sizeof(addr);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&addr), &bytes);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // Shutting the listening socket down wakes a thread still blocked in accept, which then
    // returns even with answers left over. The join must come last, because destroying a joinable
    // std::thread terminates the process.
    ~CDiagTestServer() {
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        m_thread.join();
    }
    uint16_t Port() const { return m_port; }
    std::vector<std::string> requests;   // read once the server is gone

private:
    void Serve() {
        // One connection is taken per answer, in order. After the last one the thread ends, while
        // the socket goes on listening until the destructor.
        for (const std::string& answer : m_answers) {
            const int peer = accept(m_socket, nullptr, nullptr);
            if (peer < 0)
                return;
            std::string request;
            char buffer[512];
            // A request may arrive in pieces, so the blank line that ends its headers is searched
            // for in all the text so far. If the peer closes early, the partial request is kept.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(peer, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
            }
            // Stored before the answer goes out, so the request is already in the list when the
            // client gets its reply.
            requests.push_back(request);
            // send may take only part of a long answer; the loop continues from the first unsent
            // byte.
            for (size_t sent = 0; sent < answer.size();) {
                const ssize_t put = send(peer, answer.data() + sent, answer.size() - sent, 0);
                if (put <= 0)
                    break;
                sent += size_t(put);
            }
            close(peer);
        }
    }
    std::vector<std::string> m_answers;
    int m_socket = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// A port nothing listens on: bound, then let go.
uint16_t DiagClosedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t bytes = sizeof(addr);
    // The port must be read while the socket is still open. As listen is never called, connects to
    // it are refused unless another process takes the port meanwhile.
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &bytes);
    close(s);
    return ntohs(addr.sin_port);
}

class DiagTestsTest : public testing::Test {
protected:
    void TearDown() override {
        DiagSetTargets(nullptr);
        unsetenv("QV_HOSTS");
        unsetenv("QV_PORTS");
    }
    std::string Script(const char* name, const std::string& body) {
        const std::filesystem::path path = m_dir.Posix(name);
        // The temporary stream closes at the end of this statement. The script is therefore
        // complete, and no longer open for writing, when it is run; the system can refuse to
        // execute a file that is.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
        return path.string();
    }
    // Targets of this test's own: every command and host as given, the rest the program's.
    DiagTargets Targets() const { return DiagGetTargets(); }
    CTestScratch m_dir;
};

// The times a run measured, masked.
std::string DiagMaskTimes(const std::string& text) {
    // Only the number changes: "Completed in 0.03 seconds" becomes "Completed in T seconds". A
    // time without exactly two decimals stays as it is and fails the comparison.
    return std::regex_replace(text, std::regex("Completed in [0-9]+\\.[0-9]{2} seconds"),
                              "Completed in T seconds");
}

std::string DiagSection(const char* title) {
    const std::string separator(78, '=');
    return "\n" + separator + "\n= " + title + "\n" + separator + "\n";
}

}   // namespace

// The web service's answer: the text between "<body>" and "</body>" (any case), else "Invalid
// http response"; an answer is kept only up to 64 KiB. The request names the host, and the host
// table's port replaces port 80.
TEST_F(DiagTestsTest, ExternalAddressIsTheAnswersBody) {
    struct Case {
        std::string answer, want;
    };
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    // The last case puts DIAG_HTTP_ANSWER_MAX spaces before the body tag, so the tag lies past the
    // limit whether or not the headers count towards it.
    const std::vector<Case> cases = {
        {header + "<html><BODY>127.0.0.1</Body></html>", "127.0.0.1\n\n"},
        {header + "<html>127.0.0.1</html>", "Invalid http response\n"},
        {header + std::string(DIAG_HTTP_ANSWER_MAX, ' ') + "<body>late</body>",
         "Invalid http response\n"},
    };
    std::vector<std::string> answers;
    for (const Case& c : cases)
        answers.push_back(c.answer);
    CDiagTestServer server(answers);
    setenv("QV_HOSTS", ("whoami.qvtest.local=127.0.0.1:" + std::to_string(server.Port())).c_str(),
           1);
    DiagTargets targets = Targets();
    targets.externalAddress = "whoami.qvtest.local";
    DiagSetTargets(&targets);
    for (const Case& c : cases) {
        CDiagRun run;
        // Tests are numbered from 0 in the order of the report's sections, so 2 is the external
        // address. A fresh run per case keeps the earlier answers out of the log.
        DiagTestRun(&run, 2);
        EXPECT_EQ(run.log.Text(), c.want);
    }
    ASSERT_EQ(server.requests.size(), cases.size());
    EXPECT_EQ(server.requests[0], "GET /index.html HTTP/1.1\r\nHost: whoami.qvtest.local\r\n\r\n");

    // A service that cannot be reached.
    setenv("QV_HOSTS",
           ("whoami.qvtest.local=127.0.0.1:" + std::to_string(DiagClosedPort())).c_str(), 1);
    CDiagRun run;
    DiagTestRun(&run, 2);
    EXPECT_EQ(run.log.Text(), "Connect failed\n");
}

// A whole run: the header, six sections with their times, each server's connects on 6112 and
// 80, a host that does not resolve, a one-hop trace, the result; the rows start and complete in
// order.
TEST_F(DiagTestsTest, WholeRunWritesEverySectionAndTheResult) {
    CDiagTestServer server({"HTTP/1.0 200 OK\r\n\r\n<body>127.0.0.1</body>"});
    // With no answers the serving thread returns at once; the system itself completes the connects
    // through the listen backlog.
    CDiagTestServer game({});   // listens; its connects succeed and are closed at once
    setenv("QV_HOSTS",
           ("whoami.qvtest.local=127.0.0.1:" + std::to_string(server.Port()) +
            ";diag.qvtest.local=127.0.0.1;trace.qvtest.local=127.0.0.1")
               .c_str(),
           1);
    // The report still prints 6112 and 80, although the connects go to the mapped ports. The web
    // service's own port in QV_HOSTS wins over the closed one given here for 80.
    setenv(
        "QV_PORTS",
        ("6112=" + std::to_string(game.Port()) + ";80=" + std::to_string(DiagClosedPort())).c_str(),
        1);
    const std::string adapters = Script("adapters", "printf 'lo: 127.0.0.1\\r\\n'\n");
    // The missing newline and the exit code 3 show that the exit message follows the output
    // directly, with no line break added.
    const std::string connections = Script("connections", "printf 'no end'\nexit 3\n");
    const std::string trace = Script("trace", "echo \" 1:  $1 0.1ms reached\"\n");
    // The targets hold plain pointers into the script path strings, so those strings must live
    // until the run is over.
    DiagTargets targets = {"whoami.qvtest.local",
                           {"diag.qvtest.local", "nowhere.quelvane.test", "nowhere.quelvane.test",
                            "nowhere.quelvane.test"},
                           "trace.qvtest.local",
                           adapters.c_str(),
                           connections.c_str(),
                           trace.c_str()};
    DiagSetTargets(&targets);
    std::vector<std::pair<uint32_t, bool>> rows;
    CDiagRun run;
    DiagRunTests(
        &run,
        [](void* param, uint32_t test, bool done) {
            static_cast<std::vector<std::pair<uint32_t, bool>>*>(param)->push_back({test, done});
        },
        &rows);

    // Three of the four servers share this name, so the block is expected three times, with no
    // port lines under it.
    const std::string nowhere =
        "nowhere.quelvane.test - address lookup failed\n"
        "nowhere.quelvane.test\n";
    // The version is read from the running system, so the expected text fits whichever machine
    // runs the test.
    OsSystemInfo system;
    OsGetSystemInfoBrief(&system);
    const std::string want =
        "Tolmarch diagnostic utility [" + std::to_string(ProductGetBuildId()) + "]\n\n" +
        "Windows version: " + std::to_string(system.osMajor) + "." +
        std::to_string(system.osMinor) + "\nBuild 0\n\n\n" +
        DiagSection("Gathering adapter settings") + "*--> " + adapters +
        " <--*\nlo: 127.0.0.1\r\nCompleted in T seconds\n\n" +
        DiagSection("Detecting network connections") + "*--> " + connections + " <--*\nno end'" +
        connections + "' exit code 3\nCompleted in T seconds\n\n" +
        DiagSection("Discovering external address") + "127.0.0.1\n\nCompleted in T seconds\n\n" +
        DiagSection("Checking server connectivity") +
        "diag.qvtest.local\n      127.0.0.1:6112 - connect succeeded\n"
        "        127.0.0.1:80 - connect failed\n\n" +
        nowhere + nowhere + nowhere + "Completed in T seconds\n\n" +
        DiagSection("Tracing network paths") + "*--> " + trace + " 127.0.0.1 <--*\n" +
        " 1:  127.0.0.1 0.1ms reached\nCompleted in T seconds\n\n" +
        DiagSection("Running DirectX diagnostic") + "Completed in T seconds\n\n" +
        DiagSection("Result") + "Test complete\n<EOF>\n";
    EXPECT_EQ(DiagMaskTimes(run.log.Text()), want);
    // Checked first because the loop indexes by this size. Each test reports twice, start then
    // completion: rows 4 and 5 must be {2, false} and {2, true}.
    ASSERT_EQ(rows.size(), 2 * DIAG_TEST_COUNT);
    for (uint32_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, i / 2);
        EXPECT_EQ(rows[i].second, (i % 2) == 1);
    }
}

// A cancel during a slow command ends it at once; no later test runs, and the result says so.
TEST_F(DiagTestsTest, CancelInTheSlowTestEndsTheRun) {
    const std::string slow = Script("slow", "sleep 600\n");
    DiagTargets targets = Targets();
    targets.adapterCommand = slow.c_str();
    DiagSetTargets(&targets);
    CDiagRun run;
    // The delay gives the command time to start. The flag is set before the event, so a waiter
    // woken by the event finds it already true.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run.canceled = true;
        Win32EventSet(run.cancelEvent);
    });
    const auto start = std::chrono::steady_clock::now();
    DiagRunTests(&run, nullptr, nullptr);
    // The thread uses run by reference, so it must end before run goes away.
    canceller.join();
    // The script would sleep for 600 seconds, so finishing within 30 shows that the command was
    // cut short rather than waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const std::string text = DiagMaskTimes(run.log.Text());
    // The interrupted section still gets its time line but no exit code message, and the result
    // follows it directly.
    EXPECT_NE(text.find("*--> " + slow + " <--*\nCompleted in T seconds\n\n" +
                        DiagSection("Result") + "Test canceled\n<EOF>\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Detecting network connections"), std::string::npos);
}
