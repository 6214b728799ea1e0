// The connection over the platform's real sockets and look-ups, against the fixture server on a
// loopback TCP port. The server side uses POSIX sockets directly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "base/services/DnsName.h"
#include "net/filecli/FcInt.h"
#include "net/filecli/srv/FcServer.h"

namespace {

std::mutex s_lock;
uint32_t s_programFileId = 0;
uint32_t s_arrivedId = 0;
uint32_t s_arrivedBytes = 0;

void OnSocketServer(uint32_t program, uint32_t, uint32_t) {
    std::lock_guard guard(s_lock);
    if (program)
        s_programFileId = program;
}
int OnSocketFileData(uint32_t fileId, uint32_t, uint32_t outputBytes, uint32_t, void* data) {
    MemFree(data);
    std::lock_guard guard(s_lock);
    s_arrivedId = fileId;
    s_arrivedBytes = outputBytes;
    return 1;
}

// Polls until done() or about 20 s have passed; the work happens on the platform's threads.
template <typename F>
bool WaitFor(F done) {
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard guard(s_lock);
            if (done())
                return true;
        }
        ExeSleep(10);
    }
    return false;
}

}   // namespace

TEST(FcSocket, FetchesAFileFromALoopbackServer) {
    {
        // What an earlier run in this process saw would end the waits below at once.
        std::lock_guard guard(s_lock);
        s_programFileId = s_arrivedId = s_arrivedBytes = 0;
    }
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t addrBytes = sizeof(addr);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &addrBytes), 0);
    // A free port: the client's connects to the file servers' ports are moved there.
    std::string port = std::to_string(ntohs(addr.sin_port));
    setenv("QV_PORTS", (std::to_string(FCSRV_PORT_MAIN) + "=" + port + ";80=" + port).c_str(), 1);

    // Every file-server name resolves to the loopback address through the host table.
    std::string hosts;
    for (uint32_t i = 1; i <= 12; ++i) {
        char16_t name[128];
        DnsNameFormat(0, u"File", i, ProductGetProgramId(), 128, name, 0);
        std::string narrow;
        for (const char16_t* p = name; *p; ++p)
            narrow += char(*p);
        hosts += narrow + "=127.0.0.1;";
    }
    setenv("QV_HOSTS", hosts.c_str(), 1);

    CFcServer server(0x7F000001, FCSRV_PORT_MAIN);
    server.SetHello(0x2001, 0x3001);
    std::vector<uint8_t> content(50000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t((i * 7) ^ (i >> 5));
    server.AddFile(0x4001, content);

    std::atomic<bool> stop{false};
    std::thread serverThread([&] {
        // One connection at a time, as long as the test runs.
        while (!stop) {
            int peer = accept(listener, nullptr, nullptr);
            if (peer < 0)
                return;
            server.m_conns.push_back(std::make_unique<FcServerConn>());
            FcServerConn* conn = server.m_conns.back().get();
            server.m_output = [peer](FcServerConn*, const uint8_t* data, uint32_t bytes) {
                while (bytes) {
                    ssize_t sent = send(peer, data, bytes, MSG_NOSIGNAL);
                    if (sent <= 0)
                        return;
                    data += sent;
                    bytes -= uint32_t(sent);
                }
            };
            uint8_t buf[4096];
            for (;;) {
                ssize_t got = recv(peer, buf, sizeof(buf), 0);
                if (got <= 0)
                    break;
                server.OnBytes(conn, buf, uint32_t(got));
            }
            conn->open = false;
            close(peer);
        }
    });

    static const FcSrvClientProcs procs = {OnSocketServer, OnSocketFileData, nullptr};
    FcSrvSetClient(&procs);
    // The platform's transport, without the profile: no archive is open here.
    FcTransport transport = *FcNetGetTransport();
    transport.readPort = nullptr;
    transport.savePort = nullptr;
    FcSrvSetTransport(&transport);
    FcSrvInit(0);
    EXPECT_TRUE(WaitFor([] { return s_programFileId != 0; })) << "no hello";
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_TRANSFER);
    FcSrvRequest request{0x4001, 0};
    FcSrvSendRequests(1, &request);
    EXPECT_TRUE(WaitFor([] { return s_arrivedId != 0; })) << "no file";
    EXPECT_EQ(s_arrivedId, 0x4001u);
    EXPECT_EQ(s_arrivedBytes, content.size());
    FcSrvShutdown();
    FcSrvSetClient(nullptr);
    FcSrvSetTransport(nullptr);

    stop = true;
    shutdown(listener, SHUT_RDWR);
    close(listener);
    serverThread.join();
    unsetenv("QV_HOSTS");
    unsetenv("QV_PORTS");
}
