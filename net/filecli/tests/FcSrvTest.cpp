/*
 * Runs the client side of the file-server connection against simulated servers and checks what
 * both sides hear. A test describes servers and look-up results on a CFcLoopbackNet, starts the
 * unit with FcSrvInit and moves it on with Pump, Tick and Advance. What the client hears comes
 * back through its procedures into the ClientLog behind s_log; what a server hears is read from
 * its received messages. The log must be in place before the procedures are registered, and the
 * unit is shut down before its network goes away. The FcMsg tests check message bytes directly,
 * without a network.
 */
#include "net/filecli/FcSrv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "base/compress/Cmp.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/Mem.h"
#include "net/filecli/FcInt.h"
#include "net/filecli/srv/FcServer.h"

namespace {

constexpr uint32_t LOCALHOST = 0x7F000001;

struct ArrivedFile {
    uint32_t fileId, crc, outputBytes, compressedBytes;
    std::vector<uint8_t> data;
};

// What the file client heard.
struct ClientLog {
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> servers;
    std::vector<ArrivedFile> files;
    std::vector<uint32_t> cancelAcks;
    std::set<uint32_t> refused;   // file ids the client says it never asked for
};
// The client procedures are plain function pointers without a context argument, so they reach the
// running test's log through this pointer. It is null outside a test, and the procedures use it
// without a check.
ClientLog* s_log = nullptr;

void OnServer(uint32_t program, uint32_t dep, uint32_t word) {
    s_log->servers.emplace_back(program, dep, word);
}
// Takes over data and frees it on both paths, after the copy is made. A return of 0 tells the unit
// that the file was not asked for, which makes it close the connection, as the unrequested-file
// case expects.
int OnFileData(uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes,
               void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bool refused = s_log->refused.count(fileId) != 0;
    if (!refused)
        s_log->files.push_back({fileId, crc, outputBytes, compressedBytes,
                                std::vector<uint8_t>(p, p + compressedBytes)});
    MemFree(data);
    return refused ? 0 : 1;
}
void OnCancelAck(uint32_t fileId) {
    s_log->cancelAcks.push_back(fileId);
}

// Compressible but not trivially: small random values.
std::vector<uint8_t> Content(uint32_t bytes, uint32_t seed) {
    std::vector<uint8_t> out(bytes);
    for (uint8_t& b : out) {
        // Unsigned arithmetic wraps, so a given seed yields the same bytes on each run. Seed 3
        // becomes 3310558080; shifted right by 16 that is 50515, whose low four bits give 3 as the
        // first byte.
        seed = seed * 1103515245 + 12345;
        b = uint8_t((seed >> 16) & 15);
    }
    return out;
}

// The client's procedures log what it hears; for tests that build a fresh network per case.
class FcSrvChoiceTest : public testing::Test {
protected:
    void SetUp() override {
        s_log = &m_log;
        static const FcSrvClientProcs procs = {OnServer, OnFileData, OnCancelAck};
        FcSrvSetClient(&procs);
    }
    void TearDown() override {
        FcSrvSetClient(nullptr);
        s_log = nullptr;
    }
    ClientLog m_log;
};

// The client over a loopback network of its own.
class FcSrvTest : public FcSrvChoiceTest {
protected:
    // Shutting down comes first: it may report the loss of the current server, and that report
    // still needs the registered procedures and the log.
    void TearDown() override {
        FcSrvShutdown();
        FcSrvChoiceTest::TearDown();
    }
    // One server at 127.0.0.1 under the first name, connected and current.
    CFcServer* StartOne(uint32_t port = FCSRV_PORT_MAIN) {
        // The hello and the look-up result are set before FcSrvInit, so that one Pump carries the
        // unit through look-up, connect and hello into the transfer state.
        CFcServer* server = m_net.AddServer(LOCALHOST, port);
        server->SetHello(0x2001, 0x3001, 0, 0x55);
        m_net.SetLookup(0, {LOCALHOST});
        FcSrvInit(0);
        m_net.Pump();
        return server;
    }
    void Request(std::initializer_list<uint32_t> fileIds) {
        std::vector<FcSrvRequest> requests;
        for (uint32_t id : fileIds)
            requests.push_back({id, 0});
        FcSrvSendRequests(uint32_t(requests.size()), requests.data());
    }
    uint32_t Window() {
        FcSrvDebugInfo info;
        EXPECT_TRUE(FcSrvGetDebugInfo(&info));
        return info.announcedWindow;
    }

    CFcLoopbackNet m_net;
};

}   // namespace

TEST(FcMsg, ClientMessagesRoundTrip) {
    uint8_t buf[4 + 8 * FCSRV_MAX_BATCH];
    FcSrvRequest requests[FCSRV_MAX_BATCH];
    for (uint32_t i = 0; i < FCSRV_MAX_BATCH; ++i)
        requests[i] = {0x1000 + i, i & 1 ? 0x900 + i : 0};
    struct Case {
        uint32_t (*build)(uint8_t* out, const FcSrvRequest* requests);
        uint8_t type;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {[](uint8_t* out, const FcSrvRequest* r) { return FcMsgBuildRequests(out, 0xF2, 1, r); },
         FCMSG_C_REQUEST,
         {0x1000, 0}},
        {[](uint8_t* out, const FcSrvRequest*) { return FcMsgBuildAck(out, 0xF2, 70000); },
         FCMSG_C_ACK,
         {70000}},
        {[](uint8_t* out, const FcSrvRequest*) {
             return FcMsgBuildEmpty(out, 0xF2, FCMSG_C_KEEPALIVE);
         },
         FCMSG_C_KEEPALIVE,
         {}},
        {[](uint8_t* out, const FcSrvRequest*) {
             return FcMsgBuildEmpty(out, 0xF2, FCMSG_C_CANCEL);
         },
         FCMSG_C_CANCEL,
         {}},
        {[](uint8_t* out, const FcSrvRequest*) { return FcMsgBuildWindow(out, 0xF2, 1024); },
         FCMSG_C_WINDOW,
         {4, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type));
        memset(buf, 0xCC, sizeof(buf));
        uint32_t bytes = c.build(buf, requests);
        EXPECT_EQ(bytes, 4 + 4 * c.words.size());
        FcMsgHeader header = FcMsgReadHeader(buf);
        EXPECT_EQ(header.sequence, 0xF2);
        EXPECT_EQ(header.type, c.type);
        EXPECT_EQ(header.bytes, bytes);
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(FcGetU32(buf + 4 + 4 * i), c.words[i]);
        EXPECT_EQ(buf[bytes], 0xCC) << "nothing written past the message";
    }
    // A full batch: 16 pairs, 132 bytes.
    ASSERT_EQ(FcMsgBuildRequests(buf, 7, FCSRV_MAX_BATCH, requests), 132u);
    EXPECT_EQ(FcGetU32(buf + 4 + 8 * 15), 0x100Fu);
    EXPECT_EQ(FcGetU32(buf + 8 + 8 * 15), 0x90Fu);
    EXPECT_DEATH(FcMsgBuildRequests(buf, 7, FCSRV_MAX_BATCH + 1, requests), "count");

    uint8_t block[FCMSG_CONNECT_BYTES];
    FcMsgBuildConnect(block, 1);
    const uint8_t want[FCMSG_CONNECT_BYTES] = {1, 0, 0, 0, 0, 0xF1, 0, 0x10, 0, 1, 0,
                                               0, 0, 0, 0, 0, 0,    0, 0,    0, 0};
    EXPECT_EQ(0, memcmp(block, want, sizeof(want)));

    // Server message sizes: the least a message of each type must carry.
    for (uint32_t type = 0; type < 20; ++type) {
        uint32_t want = type == 1                ? 8
                        : type == 2              ? 32
                        : type == 5              ? 20
                        : type == 6 || type == 9 ? 4
                        : type == 15             ? 8
                                                 : 0;
        EXPECT_EQ(FcMsgServerMinBytes(uint8_t(type)), want) << type;
    }
    // 6112 is 0x17E0, so the high byte 0x17 comes first at offset 2, and the address follows from
    // offset 4, beginning with 127.
    FcAddr addr = FcAddrMake(LOCALHOST, 6112);
    EXPECT_EQ(addr.bytes[2], 0x17);   // network order
    EXPECT_EQ(addr.bytes[3], 0xE0);
    EXPECT_EQ(addr.bytes[4], 127);
    EXPECT_EQ(FcAddrGetPort(addr), 6112u);
}

// Every client message the builders make fits its row of the channel's table, and the loopback
// file server takes each, field for field; a message the table has no row for or whose size does
// not fit its row ends the connection unread, however much of it came.
TEST(FcMsg, TheServerReadsEveryClientMessageByTheChannelsTable) {
    FcSrvRequest requests[2] = {{0x1000, 0}, {0x1001, 0x900}};
    std::vector<std::vector<uint8_t>> built;
    for (uint32_t i = 0; i < 5; ++i) {
        uint8_t buf[4 + 8 * 2];
        const uint32_t bytes = i == 0   ? FcMsgBuildRequests(buf, 3, 2, requests)
                               : i == 1 ? FcMsgBuildAck(buf, 3, 70000)
                               : i == 2 ? FcMsgBuildEmpty(buf, 3, FCMSG_C_KEEPALIVE)
                               : i == 3 ? FcMsgBuildWindow(buf, 3, 1024)
                                        : FcMsgBuildEmpty(buf, 3, FCMSG_C_CANCEL);
        built.emplace_back(buf, buf + bytes);
    }
    uint32_t rows = 0;
    for (const MsgTableRow& row : FC_TABLE) {
        if (row.dir != MSG_DIR_TO_SERVER)
            continue;
        SCOPED_TRACE(row.name);
        ++rows;
        const auto it = std::find_if(built.begin(), built.end(),
                                     [&](const auto& m) { return m[1] == row.Id(); });
        ASSERT_NE(it, built.end());
        EXPECT_TRUE(FcChannelFits(row, uint32_t(it->size())));
        CFcServer server(LOCALHOST, 6112);
        server.m_output = [](FcServerConn*, const uint8_t*, uint32_t) {};
        FcServerConn conn;
        // With the connect block already complete, the server takes the next bytes as a message
        // instead of the start of a connection.
        conn.connectBlock.assign(FCMSG_CONNECT_BYTES, 0);
        server.OnBytes(&conn, it->data(), uint32_t(it->size()));
        ASSERT_EQ(conn.received.size(), 1u);
        EXPECT_EQ(conn.received[0].type, row.Id());
        EXPECT_EQ(conn.received[0].body, std::vector<uint8_t>(it->begin() + 4, it->end()));
        EXPECT_TRUE(conn.open);
    }
    // Each client row found its message above; as the five built types differ, equal counts then
    // show that no built message lacks a row.
    EXPECT_EQ(rows, built.size());
    // The server's messages, as the client's size check reads them.
    for (const MsgTableRow& row : FC_TABLE) {
        if (row.dir == MSG_DIR_TO_CLIENT) {
            EXPECT_EQ(FcMsgServerMinBytes(uint8_t(row.Id())), FcChannelMinBytes(row)) << row.name;
        }
    }

    struct Refused {
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // The four header bytes are sequence, type and size, the size low byte first and counting the
    // header. The request entry says 9, which is 4 of header and 5 of body, where one pair takes
    // 8. The window entry says 8, but its two words need 12.
    for (const Refused& c : {Refused{{3, FCMSG_C_ACK, 4, 0}, "an acknowledgement without bytes"},
                             Refused{{3, FCMSG_C_WINDOW, 8, 0, 4, 0, 0, 0}, "a window cut short"},
                             Refused{{3, FCMSG_C_REQUEST, 9, 0, 1, 0, 0, 0, 0}, "half a pair"},
                             Refused{{3, FCMSG_C_KEEPALIVE, 2, 0}, "a size below the header"},
                             Refused{{3, 99, 4, 0}, "a type the table has no row for"},
                             Refused{{3, FCMSG_S_PING, 8, 0}, "a type only the server sends"}}) {
        SCOPED_TRACE(c.why);
        CFcServer server(LOCALHOST, 6112);
        server.m_output = [](FcServerConn*, const uint8_t*, uint32_t) {};
        FcServerConn conn;
        conn.connectBlock.assign(FCMSG_CONNECT_BYTES, 0);
        server.OnBytes(&conn, c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_TRUE(conn.received.empty());
        EXPECT_FALSE(conn.open);
    }
}

TEST_F(FcSrvTest, HelloMakesTheServerCurrentAndModeAnnouncesItsWindow) {
    CFcServer* server = m_net.AddServer(LOCALHOST, FCSRV_PORT_MAIN);
    server->SetHello(0x2001, 0x3001, 0x3002, 0x55);
    m_net.SetLookup(0, {LOCALHOST});
    FcSrvInit(0);
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_RESOLVE);   // look-ups pending
    ASSERT_EQ(m_net.m_lookups.size(), 12u);
    std::set<std::u16string> names;
    for (const std::u16string& name : m_net.m_lookups)
        names.insert(name.substr(0, name.find(u'.')));
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(names.count(u"File1"), 1u);
    EXPECT_EQ(names.count(u"File12"), 1u);
    m_net.Pump();

    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_TRANSFER);
    ASSERT_EQ(m_log.servers.size(), 1u);
    // The third hello value, 0x3002, is reported in place of 0x3001 because it is not 0; tests
    // that leave it out get the second value.
    EXPECT_EQ(m_log.servers[0], std::make_tuple(0x3002u, 0x2001u, 0x55u));   // word 28 wins
    ASSERT_EQ(server->m_conns.size(), 1u);
    const std::vector<uint8_t>& block = server->Last()->connectBlock;
    ASSERT_EQ(block.size(), size_t(FCMSG_CONNECT_BYTES));
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(FcSrvGetPort(), 6112u);

    EXPECT_TRUE(server->Received(FCMSG_C_WINDOW).empty());   // 16384 is what the server assumes
    FcSrvSetMode(1);
    // Repeating a mode must send nothing: the three calls give two messages, 512 for mode 1 and
    // 16384 on the way back to mode 0.
    FcSrvSetMode(1);
    FcSrvSetMode(0);
    std::vector<FcServerMessage> windows = server->Received(FCMSG_C_WINDOW);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(FcGetU32(windows[0].body.data() + 4), 512u);
    EXPECT_EQ(FcGetU32(windows[1].body.data() + 4), 16384u);
    EXPECT_EQ(windows[0].sequence, 0xF1);
}

// Quitting while the network's thread reports the current server's close: the file client
// hears of the loss with the lock released, and quitting must not free the server under it.
TEST_F(FcSrvTest, QuittingWaitsForACloseReportThatReleasedTheLock) {
    // Static, so that the lambdas without captures can reach them, and therefore reset by hand for
    // a repeated run in the same process.
    static std::atomic<bool> s_quitAsked, s_lingering;
    s_quitAsked = s_lingering = false;
    // Nobody pumps on the quitting thread: the close arrives from the other one.
    FcTransport transport = *m_net.Transport();
    transport.pump = nullptr;
    // Marks the start of quitting. The network thread waits for it, so the close report reaches
    // the client while FcSrvShutdown is at work and not before.
    transport.cancelLookups = [] { s_quitAsked = true; };
    FcSrvSetTransport(&transport);
    StartOne();
    FcSrvSetTransport(m_net.Transport());
    ASSERT_EQ(FcSrvGetState(), FILECLI_STATE_TRANSFER);
    // Reports of a new server return at once; the loss report, with program 0, holds the network
    // thread for 100 ms. That would give a shutdown which did not wait ample time to free the
    // server first.
    static const FcSrvClientProcs lingering = {
        [](uint32_t program, uint32_t, uint32_t) {
            if (program)
                return;
            s_lingering = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        },
        OnFileData, OnCancelAck};
    FcSrvSetClient(&lingering);
    std::thread network([&] {
        while (!s_quitAsked)
            std::this_thread::yield();
        m_net.Pump();
    });
    FcSrvShutdown();
    network.join();
    EXPECT_TRUE(s_lingering);
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECT_FAILURE);
}

TEST_F(FcSrvTest, FileArrivesInChunksAndIsAcknowledgedByWindow) {
    CFcServer* server = StartOne();
    std::vector<uint8_t> content = Content(60000, 3);
    // Values of four bits leave roughly 30000 of these 60000 bytes after compression, enough to
    // fill the 16384-byte window once and end with a shorter piece.
    server->AddFile(0x4001, content);
    server->AddFile(0x4002, Content(100, 4));
    FcSrvProgress before;
    FcSrvGetFileProgress(&before);   // the total runs for the whole process
    Request({0x4001, 0x4002});
    m_net.Pump();

    ASSERT_EQ(m_log.files.size(), 2u);
    const ArrivedFile& file = m_log.files[0];
    EXPECT_EQ(file.fileId, 0x4001u);
    EXPECT_EQ(file.outputBytes, content.size());
    ASSERT_GT(file.compressedBytes, 16384u) << "the file must span more than one window";
    std::vector<uint8_t> expanded(file.outputBytes);
    ASSERT_TRUE(CmpDecompress(expanded.data(), file.outputBytes, file.data.data(),
                              file.compressedBytes, nullptr, 0));
    EXPECT_EQ(expanded, content);
    uint8_t id[4];
    FcPutU32(id, file.fileId);
    // The checksum runs over the expanded content and then the four bytes of the file id, the
    // outer call continuing from the inner one's result. The same content under another id
    // therefore has another checksum.
    EXPECT_EQ(file.crc, CrcCompute(CrcCompute(0, content.data(), content.size()), id, 4));

    // Window acknowledgements advance the sequence; the last ones (file complete, not busy) do not.
    std::vector<FcServerMessage> acks = server->Received(FCMSG_C_ACK);
    ASSERT_GE(acks.size(), 3u);
    // The acknowledgements must add up to the compressed bytes of both files: a lower sum would
    // leave data unacknowledged, a higher one would count some of it twice.
    uint32_t total = 0;
    for (const FcServerMessage& ack : acks)
        total += FcGetU32(ack.body.data());
    EXPECT_EQ(total, m_log.files[0].compressedBytes + m_log.files[1].compressedBytes);
    // The cast keeps the difference in one byte, so it stays right when the sequence wraps: 0x01
    // after 0xF1 is 16 steps, not a negative number.
    EXPECT_EQ(uint8_t(acks[0].sequence - 0xF1), 2u) << "one step for the request, one for the ack";
    EXPECT_GE(FcGetU32(acks[0].body.data()), 16384u);

    FcSrvProgress progress;
    FcSrvGetFileProgress(&progress);
    EXPECT_EQ(progress.fileTotal, 0u);
    EXPECT_EQ(progress.totalBytes - before.totalBytes, total);
    EXPECT_TRUE(server->Last()->open);
}

TEST_F(FcSrvTest, PendingAcknowledgementRidesWithTheNextBatch) {
    CFcServer* server = StartOne();
    server->AddFile(0x4001, Content(3000, 5));
    FcSrvSetBusy(1);   // more requests in flight: no acknowledgement at the end of the file
    Request({0x4001});
    m_net.Pump();
    ASSERT_EQ(m_log.files.size(), 1u);
    EXPECT_TRUE(server->Received(FCMSG_C_ACK).empty());
    Request({0x4009});
    std::vector<FcServerMessage>& got = server->Last()->received;
    // No Pump is needed here, since the loopback hands the client's bytes to the server as they
    // are sent. The held acknowledgement comes directly before the request.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2].type, FCMSG_C_ACK);
    EXPECT_EQ(FcGetU32(got[got.size() - 2].body.data()), m_log.files[0].compressedBytes);
    EXPECT_EQ(got.back().type, FCMSG_C_REQUEST);
    // Both carry the same sequence value: an acknowledgement sent along with a batch takes no step
    // of its own.
    EXPECT_EQ(got.back().sequence, got[got.size() - 2].sequence);
}

TEST_F(FcSrvTest, ResponseTimeSteersTheWindow) {
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> delays;   // ms before the server's answer to each batch
        uint32_t window;
    };
    // Four fast answers in a row double the window and four slow ones halve it; a break in the run
    // starts the count again. Mode 1 begins at 512, so four fast samples give 1024 and three leave
    // 512. Mode 0 begins at 16384: four slow samples give 8192, and eight fast ones reach 32768 at
    // the fourth and stay there. In the third case three fast samples, a slow one and three more
    // fast ones complete no run of four.
    const Case cases[] = {
        {1, {0, 0, 0, 0}, 1024},
        {1, {0, 0, 0}, 512},
        {1, {0, 0, 0, 1000, 0, 0, 0}, 512},   // a slow sample after fast ones only resets
        {1, {0, 0, 0, 700, 0, 0, 0}, 512},    // between the thresholds: resets
        {0, {20000, 20000, 20000, 20000}, 8192},
        {0, {0, 0, 0, 0, 0, 0, 0, 0}, 32768},   // capped
        {1, {1000, 1000, 1000, 1000}, 512},     // floored
    };
    CFcServer* server = StartOne();
    uint32_t fileId = 0x5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << ", " << c.delays.size() << " samples");
        FcSrvDropCurrent();   // a fresh connection: counts and window tables start over
        m_net.Tick(10500);
        ASSERT_EQ(FcSrvGetState(), FILECLI_STATE_TRANSFER);
        FcSrvSetMode(c.mode);
        for (uint32_t delay : c.delays) {
            ++fileId;
            server->AddFile(fileId, Content(200, fileId));
            // Holding the answer while the clock moves makes the measured response time equal to
            // delay, so the request has to go out before Advance.
            m_net.Hold();
            Request({fileId});
            m_net.Advance(delay);
            m_net.ReleaseHeld();
            m_net.Pump();
        }
        EXPECT_EQ(Window(), c.window);
        EXPECT_EQ(server->Last()->window, c.window);
    }
}

TEST_F(FcSrvTest, KeepaliveAndSilenceTimeouts) {
    struct Case {
        uint32_t busy;
        uint64_t quietMs;
        bool dropped;
    };
    // The limits lie between neighbouring cases: an idle connection survives 359400 ms of silence
    // and is lost at 360000, a busy one survives 29700 and is lost at 30000.
    const Case cases[] = {
        {0, 300000, false}, {0, 359400, false}, {0, 360000, true},
        {1, 29700, false},  {1, 30000, true},
    };
    CFcServer* server = StartOne();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "busy " << c.busy << " quiet " << c.quietMs);
        if (FcSrvGetState() != FILECLI_STATE_TRANSFER)
            m_net.Tick(10500);
        ASSERT_EQ(FcSrvGetState(), FILECLI_STATE_TRANSFER);
        m_log.servers.clear();
        server->m_faults = FC_SERVER_FAULT_SILENT;
        FcSrvSetBusy(c.busy);   // rising: the silence is measured from here
        size_t keepalives = server->Received(FCMSG_C_KEEPALIVE).size();
        m_net.Tick(c.quietMs);
        EXPECT_EQ(FcSrvGetState() != FILECLI_STATE_TRANSFER, c.dropped);
        EXPECT_EQ(!m_log.servers.empty(), c.dropped);
        if (c.dropped) {
            EXPECT_EQ(m_log.servers[0], std::make_tuple(0u, 0u, 0u));
        }
        // An idle connection sends one keepalive once 300000 ms have passed, and the case at
        // 360000 shows that no second one goes out before the loss.
        if (!c.busy && c.quietMs >= 300000) {
            EXPECT_EQ(server->Received(FCMSG_C_KEEPALIVE).size(), keepalives + 1);
        }
        server->m_faults = 0;
        // Back to 0 so that the next busy case is a rise again. A connection that survived is
        // dropped too, because its silence would otherwise carry over into the next case; 10500 ms
        // are enough for the reconnect.
        FcSrvSetBusy(0);
        if (!c.dropped)
            FcSrvDropCurrent();
        m_net.Tick(10500);
    }
}

TEST_F(FcSrvTest, FailedConnectTriesTheOtherPortAndRemembersIt) {
    CFcServer* server = m_net.AddServer(LOCALHOST, FCSRV_PORT_OTHER);   // 6112 refused
    server->SetHello(0x2001, 0x3001);
    m_net.SetLookup(0, {LOCALHOST});
    FcSrvInit(0);
    m_net.Pump();
    ASSERT_EQ(m_net.m_connects.size(), 1u);
    EXPECT_EQ(m_net.m_connects[0].second, 6112u);
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECT);
    // The waits add up from the failed connect: after 9600 ms there is still one attempt, after
    // 10200 the second one has gone to port 80.
    m_net.Tick(9600);
    EXPECT_EQ(m_net.m_connects.size(), 1u) << "a server is retried after 10 s";
    m_net.Tick(600);
    ASSERT_EQ(m_net.m_connects.size(), 2u);
    EXPECT_EQ(m_net.m_connects[1].second, 80u);
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_TRANSFER);
    EXPECT_EQ(FcSrvGetPort(), 80u);
    // The working port is not saved at once. It is there after another 17 * 300 = 5100 ms, and a
    // list of exactly one entry shows that it was saved once.
    EXPECT_TRUE(m_net.m_savedPorts.empty());
    m_net.Tick(17 * 300);
    EXPECT_EQ(m_net.m_savedPorts, std::vector<uint32_t>{80});
}

TEST_F(FcSrvTest, NoNameResolvesMeansConnectFailure) {
    FcSrvInit(0);
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_RESOLVE);
    m_net.Pump();
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECT_FAILURE);
    // Looked up again at most every 30 s.
    m_net.Tick(29700);
    EXPECT_EQ(m_net.m_lookups.size(), 12u);
    m_net.Tick(600);
    EXPECT_EQ(m_net.m_lookups.size(), 24u);
}

TEST_F(FcSrvTest, ProtocolErrorsCloseTheConnection) {
    struct Case {
        const char* name;
        uint32_t faults;
        bool refuse;   // the file client never asked for the file
    };
    const Case cases[] = {
        {"sequence jump", FC_SERVER_FAULT_SEQUENCE_JUMP, false},
        {"second header", FC_SERVER_FAULT_SECOND_HEADER, false},
        {"data overflow", FC_SERVER_FAULT_OVERFLOW, false},
        {"unknown type", FC_SERVER_FAULT_BAD_TYPE, false},
        {"size below 4", FC_SERVER_FAULT_SHORT_SIZE, false},
        {"unrequested file", 0, true},
    };
    CFcServer* server = StartOne();
    server->AddFile(0x4001, Content(30000, 9));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (FcSrvGetState() != FILECLI_STATE_TRANSFER)
            m_net.Tick(10500);
        ASSERT_EQ(FcSrvGetState(), FILECLI_STATE_TRANSFER);
        m_log.servers.clear();
        m_log.files.clear();
        m_log.refused.clear();
        if (c.refuse)
            m_log.refused.insert(0x4001);
        server->m_faults = c.faults;
        FcServerConn* conn = server->Last();
        // The refused file comes without a request and without a server fault: the 0 from the
        // client's procedure alone must end the connection.
        if (c.refuse)
            server->PushFile(conn, 0x4001);
        else
            Request({0x4001});
        m_net.Pump();
        server->m_faults = 0;
        EXPECT_FALSE(conn->open);
        EXPECT_TRUE(m_log.files.empty());
        ASSERT_FALSE(m_log.servers.empty());
        EXPECT_EQ(m_log.servers[0], std::make_tuple(0u, 0u, 0u));
        FcSrvProgress progress;
        FcSrvGetFileProgress(&progress);
        EXPECT_EQ(progress.fileTotal, 0u) << "the file in transfer is dropped";
    }
}

TEST_F(FcSrvTest, CancelIsAcknowledgedWithAFileId) {
    CFcServer* server = StartOne();
    // The file is put in the server's queue by hand, and the request goes out while the server is
    // silent, so the id is still waiting when the cancel arrives.
    server->Last()->queue.push_back(0x4444);   // still waiting on the server
    server->m_faults = FC_SERVER_FAULT_SILENT;
    Request({0x4444});
    server->m_faults = 0;
    FcSrvSendCancel();
    m_net.Pump();
    EXPECT_EQ(server->Received(FCMSG_C_CANCEL).size(), 1u);
    EXPECT_EQ(m_log.cancelAcks, std::vector<uint32_t>{0x4444});
}

TEST_F(FcSrvChoiceTest, FasterServerReplacesTheCurrentOnlyWhen50MsFaster) {
    struct Case {
        uint32_t helloB;   // ms after A's connect; B starts at 100, A says hello at 150
        bool replaced;
    };
    // A takes 150 ms from connect to hello. B starts at 100, so a hello at 180 means 80 ms, 70
    // faster than A, and B takes over; a hello at 210 means 110 ms, only 40 faster, and A stays.
    for (const Case& c : {Case{180, true}, Case{210, false}}) {
        SCOPED_TRACE(testing::Message() << "B's hello at " << c.helloB);
        CFcLoopbackNet net;   // a fresh unit and network for each case
        m_log = {};
        CFcServer* a = net.AddServer(LOCALHOST, FCSRV_PORT_MAIN);
        CFcServer* b = net.AddServer(LOCALHOST + 1, FCSRV_PORT_MAIN);
        a->SetHello(0x2001, 0xA);
        b->SetHello(0x2001, 0xB);
        a->m_autoHello = b->m_autoHello = false;
        net.SetLookup(0, {LOCALHOST});       // group 0
        net.SetLookup(1, {LOCALHOST + 1});   // group 1
        net.HoldLookup(1);
        FcSrvInit(0);
        net.Pump();
        net.Advance(100);
        net.HoldConnects();   // B is still connecting when A becomes current
        net.ReleaseLookups();
        net.Pump();
        ASSERT_EQ(net.m_connects.size(), 2u);
        net.Advance(50);
        a->SendHello(a->Last());
        net.Pump();
        ASSERT_EQ(m_log.servers.size(), 1u);
        EXPECT_EQ(std::get<0>(m_log.servers[0]), 0xAu);
        net.ReleaseHeld();
        net.Pump();
        // The clock stands at 150 here, so this moves it to helloB.
        net.Advance(c.helloB - 150);
        b->SendHello(b->Last());
        net.Pump();
        FcSrvDebugInfo info;
        ASSERT_TRUE(FcSrvGetDebugInfo(&info));
        // Byte 7 is the last one of the address: 1 for A, 2 for B.
        EXPECT_EQ(info.addr.bytes[7], c.replaced ? 2 : 1);
        if (c.replaced) {
            ASSERT_EQ(m_log.servers.size(), 3u);
            EXPECT_EQ(m_log.servers[1], std::make_tuple(0u, 0u, 0u));
            EXPECT_EQ(std::get<0>(m_log.servers[2]), 0xBu);
            EXPECT_FALSE(a->Last()->open);
        } else {
            EXPECT_EQ(m_log.servers.size(), 1u);
            EXPECT_TRUE(b->Last()->open) << "the other stays connected, usable when A is lost";
        }
        // The unit has to be closed before net goes out of scope at the end of this pass.
        FcSrvShutdown();
    }
}

TEST_F(FcSrvTest, SlowServerWaitsForOtherGroupsUntilTheyHaveTried) {
    // A answers after 250 ms; B in another group never connects. A is taken once B's group has
    // had its attempt 3 s ago.
    CFcServer* a = m_net.AddServer(LOCALHOST, FCSRV_PORT_MAIN);
    a->SetHello(0x2001, 0xA);
    a->m_autoHello = false;
    m_net.SetLookup(0, {LOCALHOST});
    m_net.SetLookup(1, {LOCALHOST + 1});   // refuses every connect
    FcSrvInit(0);
    m_net.Pump();
    m_net.Advance(250);
    a->SendHello(a->Last());
    m_net.Pump();
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECT);
    // B's group made its attempt at about 0 ms. At 250 + 2700 = 2950 ms the 3 s are not over;
    // another 300 ms make it 3250, and A is taken.
    m_net.Tick(2700);
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_CONNECT);
    m_net.Tick(300);
    EXPECT_EQ(FcSrvGetState(), FILECLI_STATE_TRANSFER);
}
