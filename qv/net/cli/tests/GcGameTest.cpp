// The game-server connection against the loopback game server: the 64-byte connect and its
// completion, the ping history, leaving, and a new connect behind the old connection's close.
#include <gtest/gtest.h>

#include "base/rtl/Product.h"
#include "engine/agent/Agent.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcTestAuthServerFixture.h"

namespace {

class GcGameTest : public GcClientTest {
protected:
    void Enter(uint32_t a = 1, uint32_t b = 2, uint32_t c = 3, uint32_t d = 4, uint32_t e = 5) {
        // The arguments reach GcConnectGame in the order a, b, address, c, d, e.
        ExeAddr address = GcLoopback(1);   // the layer puts its own port in
        Call([=] { GcConnectGame(a, b, &address, c, d, e); });
    }
    // Waits for the given number of connect results since the start, so a second connect needs 2.
    // A refused connect also produces a result; the first word tells the two apart.
    bool WaitEntered(size_t results = 1) { return WaitEvent(GC_CODE_CONNECT_GAME, results); }
    static MsgConn* Connection() {
        MsgConn* conn = nullptr;
        // The lambda writes to a local by reference, so this relies on Call returning only after
        // the lambda has run.
        Call([&] { conn = GcGameGetConnection(); });
        return conn;
    }
};

}   // namespace

TEST_F(GcGameTest, ConnectSendsSixtyFourBytesAndCompletesWhenEncrypted) {
    StartClient();
    ASSERT_TRUE(WaitAuthCurrent());
    // Five different values, so that swapped fields in the first bytes would show.
    Enter(11, 22, 33, 44, 55);
    ASSERT_TRUE(WaitEntered());
    GcTestEvent result = Events(GC_CODE_CONNECT_GAME)[0];
    ASSERT_EQ(result.data.size(), sizeof(GcConnectGameResult));
    EXPECT_EQ(result.Word(0), 0u);
    // The result carries the first argument of the connect, which tells a caller which request it
    // belongs to.
    EXPECT_EQ(result.Word(1), 11u);

    std::vector<uint8_t> first = m_game.Conn(0)->Prologue();
    // Must hold before the copy below, which reads 16 words of 4 bytes, 64 in all.
    ASSERT_EQ(first.size(), GC_GAME_FIRST_BYTES);
    uint32_t words[16];
    memcpy(words, first.data(), sizeof words);
    EXPECT_EQ(words[0], GC_GAME_HELLO);
    EXPECT_EQ(words[1], ProductGetBuildId());
    EXPECT_EQ(words[2], ProductGetProgramId());
    EXPECT_EQ((std::vector<uint32_t>{words[3], words[4], words[5], words[14], words[15]}),
              (std::vector<uint32_t>{11, 22, 33, 44, 55}));
    MsgConn* conn = Connection();
    EXPECT_NE(conn, nullptr);
    MsgConn* agentConnection = nullptr;   // the agents of the client's context send on it
    Call([&] { agentConnection = AgentGetConnection(); });
    EXPECT_EQ(agentConnection, conn);
}

TEST_F(GcGameTest, PingHistoryKeepsReportsUpToFiveSeconds) {
    StartClient();
    Enter();
    ASSERT_TRUE(WaitEntered());
    // Start at 1 so that the zeros expected below must have been written by the call.
    uint32_t latest = 1, average = 1;
    Call([&] { GcGetPing(&latest, &average); });
    EXPECT_EQ(latest, 0u);   // nothing reported since the connect
    EXPECT_EQ(average, 0u);
    for (uint32_t ms : {100u, 6000u, 200u, 5000u})
        CRealmGameServer::SendPing(*m_game.Conn(0), ms);
    ASSERT_TRUE(WaitEvent(GC_CODE_PING, 4));   // every report is announced
    Call([&] { GcGetPing(&latest, &average); });
    EXPECT_EQ(latest, 5000u);
    // The 6000 is over the limit and left out, while 5000 is just within it: 5300 / 3 gives 1766
    // in whole numbers.
    EXPECT_EQ(average, (100u + 200u + 5000u) / 3);
}

TEST_F(GcGameTest, FrameTimeRequestIsAnswered) {
    StartClient();
    Enter();
    ASSERT_TRUE(WaitEntered());
    CRealmGameServer::SendFrameTimeRequest(*m_game.Conn(0));
    ASSERT_TRUE(RunUntil([&] { return !m_game.Messages(GC_GAME_CMD_FRAME_TIME).empty(); }));
    EXPECT_EQ(GcRecordWord(m_game.Messages(GC_GAME_CMD_FRAME_TIME)[0], 4), 40u);
}

TEST_F(GcGameTest, LeaveSendsOneNoticeAndClosesAfterFourSeconds) {
    StartClient();
    Enter();
    ASSERT_TRUE(WaitEntered());
    // Two calls in a row must still lead to a single leave notice, which is counted once the
    // connection has closed.
    Call([] {
        GcGameLeave();
        GcGameLeave();
    });
    ASSERT_TRUE(RunUntil([&] { return !m_game.Messages(GC_GAME_CMD_LEAVE).empty(); }));
    for (int i = 0; i < 7; ++i)
        Step(500);   // 3.5 s of context time
    EXPECT_FALSE(m_game.Conn(0)->Closed());
    ASSERT_TRUE(RunUntil([&] { return m_game.Conn(0)->Closed(); }, 100));
    EXPECT_EQ(m_game.Messages(GC_GAME_CMD_LEAVE).size(), 1u);
    ASSERT_TRUE(RunUntil([] { return Connection() == nullptr; }));
    // A pointer that is not null, so the check below passes only if the call really returned null.
    MsgConn* agentConnection = reinterpret_cast<MsgConn*>(1);
    Call([&] { agentConnection = AgentGetConnection(); });
    EXPECT_EQ(agentConnection, nullptr);
}

TEST_F(GcGameTest, NewConnectWaitsForOldConnectionToClose) {
    StartClient();
    Enter();
    ASSERT_TRUE(WaitEntered());
    // The first argument differs from the earlier 1, which identifies the second result at the
    // end. This connect makes the layer leave the old server first.
    Enter(7);
    ASSERT_TRUE(RunUntil([&] { return !m_game.Messages(GC_GAME_CMD_LEAVE).empty(); }));
    for (int i = 0; i < 7; ++i)
        Step(500);   // 3.5 s of context time: the old connection still stands
    EXPECT_EQ(m_game.ConnectionCount(), 1u);
    // The count includes the closed connection: index 0 is the old one and 1 the new.
    ASSERT_TRUE(RunUntil([&] { return m_game.ConnectionCount() == 2; }, 100));
    EXPECT_TRUE(m_game.WaitClosed(0));
    EXPECT_EQ(m_game.Messages(GC_GAME_CMD_LEAVE).size(), 1u);
    ASSERT_TRUE(WaitEntered(2));
    EXPECT_EQ(Events(GC_CODE_CONNECT_GAME)[1].Word(0), 0u);
    EXPECT_EQ(Events(GC_CODE_CONNECT_GAME)[1].Word(1), 7u);
}

TEST_F(GcGameTest, DropAfterEnteringReportsLoss) {
    StartClient();
    Enter();
    ASSERT_TRUE(WaitEntered());
    // The connect has already reported success, so the loss arrives as an event of its own and not
    // as a second connect result.
    m_game.Conn(0)->Drop();
    ASSERT_TRUE(WaitEvent(GC_CODE_GAME_LOST));
    EXPECT_EQ(Events(GC_CODE_GAME_LOST)[0].Word(0), uint32_t(GC_ERROR_CONNECTION_LOST));
}

TEST_F(GcGameTest, RefusedHandshakeEndsConnectWithServerCode) {
    // Set before the client starts, so the first handshake already meets the refusal. The 31 has
    // to come through unchanged as the first word of the connect result.
    m_game.SetHandshake(GC_SERVER_HS_REFUSE, 31);
    StartClient();
    Enter();
    ASSERT_TRUE(WaitEntered());
    EXPECT_EQ(Events(GC_CODE_CONNECT_GAME)[0].Word(0), 31u);
}
