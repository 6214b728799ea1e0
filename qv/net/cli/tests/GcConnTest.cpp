// Server connections against the loopback authentication server: the first bytes, the handshake
// commands, the preferred server and the failed connect.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/rtl/Crc32.h"
#include "base/rtl/Product.h"
#include "base/rtl/Time.h"
#include "base/services/DnsName.h"
#include "base/testing/Testing.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcTestAuthServerFixture.h"

namespace {

// Copies the bytes in host order, which gives the little-endian value on a little-endian machine.
// The caller makes sure that four bytes exist at the offset; the test below asserts a size of 16
// before reading up to offset 12.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value = 0;
    memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Returns void because ASSERT_NE can only be used in such a function. The write replaces what a
// test would otherwise find in the archive, so it has to come before the client reads that file.
void WriteArchive(uint32_t fileId, uint8_t stream, const void* data, uint32_t bytes) {
    HFile file = FileOpenIdEx(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(FileWrite(file, data, bytes));
    HandleRelease(file);
}

}   // namespace

TEST_F(GcClientTest, AuthConnectionSendsFirstBytesThenHandshakeCommands) {
    const uint8_t serverFile[] = {'[', 'M', 'o', 't', 'd', ']'};
    WriteArchive(GC_SERVER_FILE_ID, 0, serverFile, sizeof serverFile);
    // The 3 comes back at the end of the test as the first word of the territory event.
    m_auth.SetHello(0x1234, 3);
    StartClient([] { GcSetLanguage(2); });
    ASSERT_TRUE(WaitAuthCurrent());
    // Five messages are the three handshake commands plus the file checksum and the first
    // keep-alive. On failure the text shows the count and the first id, or 99 when there is none.
    ASSERT_TRUE(RunUntil([&] { return m_auth.Messages().size() >= 5; }))
        << m_auth.Messages().size() << " first "
        << (m_auth.Messages().empty() ? 99 : m_auth.Messages()[0].id);

    std::vector<uint8_t> prologue = m_auth.Conn(0)->Prologue();
    ASSERT_EQ(prologue.size(), 16u);
    EXPECT_EQ(Le32(prologue, 0), 0x000C0400u);
    EXPECT_EQ(Le32(prologue, 4), ProductGetBuildId());
    EXPECT_EQ(Le32(prologue, 8), ProductGetProgramId());
    EXPECT_EQ(Le32(prologue, 12), 4u);

    // Host names, version and machine id, language; then the hello's answers.
    std::vector<GcClientMessage> messages = m_auth.Messages();
    std::vector<uint32_t> ids;
    for (const GcClientMessage& msg : messages)
        ids.push_back(msg.id);
    ASSERT_GE(ids.size(), 5u);
    // Only the first three commands are held to a fixed order; the answers to the hello are looked
    // up by id further down.
    EXPECT_EQ(
        std::vector<uint32_t>(ids.begin(), ids.begin() + 3),
        (std::vector<uint32_t>{GC_AUTH_CMD_HOST_NAMES, GC_AUTH_CMD_VERSION, GC_AUTH_CMD_LANGUAGE}));
    // Offsets count from the start of the record, whose first 4 bytes are the id. In the version
    // command the build id is at 4 and the 16 bytes of the machine id run from 8 to 23.
    EXPECT_EQ(GcRecordWord(messages[1], 4), ProductGetBuildId());
    uint8_t machineId[16];
    Call([&] { GcGetMachineId(machineId); });
    EXPECT_EQ(GcRecordBytes(messages[1], 8, 16), std::vector<uint8_t>(machineId, machineId + 16));
    EXPECT_EQ(GcRecordWord(messages[2], 4), 2u);

    std::vector<GcClientMessage> crc = m_auth.Messages(GC_AUTH_CMD_SERVER_FILE_CRC);
    ASSERT_EQ(crc.size(), 1u);
    EXPECT_EQ(GcRecordWord(crc[0], 4), CrcCompute(0, serverFile, sizeof serverFile));
    EXPECT_EQ(m_auth.Messages(GC_AUTH_CMD_KEEP_ALIVE).size(), 1u);
    EXPECT_EQ(GcRecordWord(m_auth.Messages(GC_AUTH_CMD_KEEP_ALIVE)[0], 4) & 1, 1u);

    ASSERT_TRUE(WaitEvent(GC_CODE_SERVER_TERRITORY));
    EXPECT_EQ(Events(GC_CODE_SERVER_TERRITORY)[0].Word(0), 3u);

    // The server that answered becomes the preferred one.
    std::vector<uint8_t> preferred =
        ExeFileTestReadDefault(GC_PREFERRED_AUTH_FILE_ID, GC_PREFERRED_AUTH_STREAM);
    ASSERT_EQ(preferred.size(), GC_PREFERRED_AUTH_FILE_BYTES);
    ExeAddr expect = GcLoopback(m_auth.Port());
    // Compares the address alone, because the rest of the record holds the time of writing, which
    // changes from run to run.
    EXPECT_EQ(memcmp(preferred.data(), &expect, sizeof expect), 0);
}

TEST_F(GcClientTest, KeepAliveRepeatsEveryTwoMinutes) {
    StartClient();
    ASSERT_TRUE(WaitAuthCurrent());
    ASSERT_TRUE(RunUntil([&] { return m_auth.Messages(GC_AUTH_CMD_KEEP_ALIVE).size() == 1; }));
    // 119 steps of 1000 ms stop one second short of the two minutes, so the count must still be 1.
    // The next step reaches 120 s, and the 16 ms after it give the context one more pass.
    for (int i = 0; i < 119; ++i)
        Step(1000);
    EXPECT_EQ(m_auth.Messages(GC_AUTH_CMD_KEEP_ALIVE).size(), 1u);
    Step(1000);
    Step(16);
    EXPECT_TRUE(RunUntil([&] { return m_auth.Messages(GC_AUTH_CMD_KEEP_ALIVE).size() == 2; }));
}

// The program quits while the context's creation step is still busy (the start-up's modal
// question) and the authentication connection comes up meanwhile: the context ends without
// reading the connection's notice. The shut-down in its quit handler must still return.
TEST_F(GcClientTest, ShutdownReturnsWhenTheContextNeverReadTheConnectNotice) {
    // Static because the lambdas below capture nothing and so cannot reach the test's locals.
    static std::u16string s_address;
    static uint16_t s_gamePort;
    s_address = u"127.0.0.1:";
    for (char c : std::to_string(m_auth.Port()))
        s_address += char16_t(c);
    s_gamePort = m_game.Port();
    EventContextCreate(
        [](const EvtHandlerHdr*, const void*) {
            EventRegisterHandler(
                EVENT_QUIT, [](const EvtHandlerHdr*, const void*) { GcShutdown(); }, 0);
            GcSetAuthServer(s_address.c_str());
            ASSERT_TRUE(GcInitialize(s_gamePort));
            // Holds the creation step until the connect notice is posted. The context cannot read
            // the notice while it is busy here, and the quit that follows ends it before it does.
            ASSERT_TRUE(TestWaitUntil([] { return GcConnTestCountPosted() == 1; }));
            EventQuit();
        },
        0, nullptr, nullptr);
    Step();
    std::atomic<bool> ended{false};
    // The steps run on a second thread so that a shut-down that hangs blocks that thread and not
    // the test, which can then report it.
    std::thread quitting([&] {
        for (uint32_t i = 0; i < 4 && EventTestGetContextCount(); ++i)
            Step();
        ended = true;
    });
    if (!TestWaitUntil([&] { return ended.load(); })) {
        ADD_FAILURE() << "the shut-down waits for a connection nobody will release";
        // Destroying a thread that is still joinable would terminate the program without the
        // message above; and as the thread refers to locals of this test, returning is no option
        // either.
        quitting.detach();
        std::abort();   // the stuck step cannot be undone
    }
    quitting.join();
    // The loop also ends after four steps with the context still alive, so the count is checked
    // separately.
    EXPECT_EQ(EventTestGetContextCount(), 0u);
}

TEST_F(GcClientTest, UnreachableServerEndsRequestWithNoServerError) {
    uint16_t deadPort;
    {
        CGcAuthServer closed;   // a port that nobody listens on once it is gone
        ASSERT_TRUE(closed.Start());
        // The port is read while the server still listens; the end of the scope then frees it,
        // which leaves a number that was valid a moment ago and now refuses.
        deadPort = closed.Port();
    }
    StartClient(nullptr, deadPort);
    Call([] {
        // The 17 is the event code under which the result is awaited below.
        new CGcTestTrans(GC_KIND_EMAIL_VALIDATION, GC_AUTH_CMD_EMAIL_VALIDATION, 17);
        GcTransactionPump();
    });
    ASSERT_TRUE(WaitEvent(17));
    EXPECT_EQ(Events(17)[0].Word(0), uint32_t(GC_ERROR_NO_AUTH_SERVER));
    // The failed server is not preferred.
    std::vector<uint8_t> preferred =
        ExeFileTestReadDefault(GC_PREFERRED_AUTH_FILE_ID, GC_PREFERRED_AUTH_STREAM);
    ASSERT_EQ(preferred.size(), GC_PREFERRED_AUTH_FILE_BYTES);
    EXPECT_EQ(std::vector<uint8_t>(preferred.begin(), preferred.begin() + 24),
              std::vector<uint8_t>(24, 0));
}

TEST_F(GcClientTest, PreferredServerExpiresAfterTwelveHours) {
    struct Case {
        uint32_t age;
        bool kept;
    };
    ExeAddr stored = GcLoopback(4321);
    // Twelve hours are 43200 s. An age of exactly 43200 is already too old, while 43190 leaves ten
    // seconds of slack for the clock to move on during the test.
    for (const Case& c :
         {Case{10, true}, Case{43190, true}, Case{43200, false}, Case{90000, false}}) {
        SCOPED_TRACE(c.age);
        uint8_t record[GC_PREFERRED_AUTH_FILE_BYTES];
        uint32_t when = TimeGetSeconds() - c.age;
        memcpy(record, &stored, sizeof stored);
        // The time of writing, in seconds, follows directly behind the address.
        memcpy(record + sizeof stored, &when, 4);
        WriteArchive(GC_PREFERRED_AUTH_FILE_ID, GC_PREFERRED_AUTH_STREAM, record, sizeof record);
        GcConnInitialize(GC_AUTH_DEFAULT_PORT);   // forgets the copy of an earlier read
        const ExeAddr* loaded = GcLoadPreferredAuthServer();
        ExeAddr none{};
        // An expired record yields a zeroed address, not a null pointer, so both outcomes can be
        // compared the same way.
        EXPECT_EQ(memcmp(loaded, c.kept ? &stored : &none, sizeof none), 0);
    }
}

TEST_F(GcClientTest, LookupResultPrefersTheStoredServer) {
    char16_t name[128];
    DnsNameFormat(0, u"Auth", 1, ProductGetProgramId(), 128, name, DNS_NAME_FLAG_ROOTED);
    std::string host;
    for (const char16_t* c = name; *c; ++c)
        host += char(*c);
    // Only 127.0.0.1 listens; the others refuse at once.
    std::string hosts;
    for (int i = 2; i <= 9; ++i)
        hosts += host + " = 127.0.0." + std::to_string(i) + "\n";
    // The listening address comes last, behind eight that refuse, so a client that just worked
    // down the list would try the others first.
    hosts += host + " = 127.0.0.1\n";
    uint8_t record[GC_PREFERRED_AUTH_FILE_BYTES];
    ExeAddr stored = GcLoopback(m_auth.Port());
    uint32_t now = TimeGetSeconds();
    memcpy(record, &stored, sizeof stored);
    // An age of about zero keeps the stored server well inside its twelve hours.
    memcpy(record + sizeof stored, &now, 4);
    WriteArchive(GC_PREFERRED_AUTH_FILE_ID, GC_PREFERRED_AUTH_STREAM, record, sizeof record);

    StartClientByLookup(hosts);
    ASSERT_TRUE(WaitAuthCurrent());
    // The connection is current once the handshake is queued; the server may read it later.
    ASSERT_TRUE(RunUntil([&] { return !m_auth.Messages(GC_AUTH_CMD_HOST_NAMES).empty(); }));
    // The server is both stored and in the lookup result, yet it must be connected to only once.
    EXPECT_EQ(m_auth.ConnectionCount(), 1u);
    EXPECT_EQ(m_auth.Messages(GC_AUTH_CMD_HOST_NAMES).size(), 1u);
}
