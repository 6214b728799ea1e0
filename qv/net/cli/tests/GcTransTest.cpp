// Client transactions: one at a time in creation order, exactly one result each, cancellation
// by group, and the ends a transaction can come to against the loopback server.
#include <gtest/gtest.h>

#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcTrans.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcTestAuthServerFixture.h"

namespace {

// Follows client transactions from creation to their single result. The plain tests work on the
// transaction list alone, setting states by hand and clearing the list with
// GcTransactionDestroyAll. The fixture tests create a transaction and call GcTransactionPump
// inside a step of the client, then watch both the messages the loopback server received and the
// events posted back. Creating a transaction is enough to put it on the list, so the two helpers
// return pointers that the tests do not delete.
constexpr uint32_t CODE_VALIDATION = GC_CODE_EMAIL_VALIDATION;
constexpr uint32_t CODE_CLOSE = GC_CODE_STORE_CLOSE;

CGcTestTrans* NewValidation() {
    return new CGcTestTrans(GC_KIND_EMAIL_VALIDATION, GC_AUTH_CMD_EMAIL_VALIDATION,
                            CODE_VALIDATION);
}

CGcTestTrans* NewStoreClose() {
    return new CGcTestTrans(GC_KIND_STORE_CLOSE, GC_AUTH_CMD_STORE_CLOSE, CODE_CLOSE);
}

}   // namespace

TEST(GcTransaction, CancelMaskMatchesGroupBitsOrKindNumber) {
    struct Case {
        uint32_t mask;
        std::vector<bool> cancelled;   // district counts, map server, e-mail, store close
    };
    // High bits select groups: 0x40000000 cancels the district counts and the map server together.
    // Low values name one kind, so 0x24 picks only the store close and 0x0F only the map server.
    // 0xDFFFFFFF cancels all four.
    for (const Case& c : {Case{0x40000000, {true, true, false, false}},
                          Case{0x00000024, {false, false, false, true}},
                          Case{0x0000000F, {false, true, false, false}},
                          Case{0xDFFFFFFF, {true, true, true, true}}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask);
        std::vector<CGcTestTrans*> list = {new CGcTestTrans(GC_KIND_DISTRICT_COUNTS, 11, 27),
                                           new CGcTestTrans(GC_KIND_MAP_SERVER, 41, 29),
                                           NewValidation(), NewStoreClose()};
        GcCancelTransactions(c.mask);
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i]->m_error, c.cancelled[i] ? GC_ERROR_CANCELLED : 0u) << i;
        // The errors are read before this call because it ends the life of the listed objects; it
        // also gives the next mask an empty list.
        GcTransactionDestroyAll();
        EXPECT_EQ(GcTransactionGetCount(), 0u);
    }
}

TEST(GcTransaction, IdsSkipZeroAndCompleteOnlyWhileWaiting) {
    // The next id is 0xFFFFFFFF, and the one after would wrap to 0, which is skipped in favour of
    // 1.
    GcTransactionSetLastId(0xFFFFFFFE);
    CGcTestTrans* last = NewValidation();
    CGcTestTrans* wrapped = NewValidation();
    EXPECT_EQ(last->m_transId, 0xFFFFFFFFu);
    EXPECT_EQ(wrapped->m_transId, 1u);

    EXPECT_FALSE(GcTransactionComplete(wrapped->m_transId, 0));   // not sent yet
    EXPECT_EQ(wrapped->m_state, uint32_t(GC_TRANS_NEW));
    wrapped->m_state = GC_TRANS_WAITING;
    // The return value tells success, not whether the transaction was found: error 9 returns
    // false, yet the state moves to done and the error is stored.
    EXPECT_FALSE(GcTransactionComplete(wrapped->m_transId, 9));
    EXPECT_EQ(wrapped->m_state, uint32_t(GC_TRANS_DONE));
    EXPECT_EQ(wrapped->m_error, 9u);
    last->m_state = GC_TRANS_WAITING;
    EXPECT_TRUE(GcTransactionComplete(last->m_transId, 0));
    EXPECT_FALSE(GcTransactionComplete(12345, 0));   // no such transaction
    GcTransactionDestroyAll();
}

TEST_F(GcClientTest, SecondRequestWaitsForFirstResult) {
    m_auth.SetSilent(GC_AUTH_CMD_EMAIL_VALIDATION);
    StartClient();
    uint32_t firstId = 0;
    Call([&] {
        // The id is copied inside the step, as the constructor assigns it and the test needs it
        // later to answer in the server's place.
        firstId = NewValidation()->m_transId;
        NewStoreClose();
        GcTransactionPump();
    });
    ASSERT_TRUE(
        RunUntil([&] { return m_auth.Messages(GC_AUTH_CMD_EMAIL_VALIDATION).size() == 1; }));
    // The first request is known to have arrived and is still unanswered, so these steps give the
    // second every chance to slip out early.
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_TRUE(m_auth.Messages(GC_AUTH_CMD_STORE_CLOSE).empty());
    EXPECT_TRUE(Events(CODE_VALIDATION).empty());

    CGcRecord(GC_AUTH_MSG_COMPLETE_DEF).U32(firstId).U32(0).SendOn(*m_auth.Conn(0));
    ASSERT_TRUE(WaitEvent(CODE_CLOSE));
    std::vector<uint32_t> order;
    for (const GcTestEvent& event : s_events)
        if (event.code == CODE_VALIDATION || event.code == CODE_CLOSE)
            order.push_back(event.code);
    EXPECT_EQ(order, (std::vector<uint32_t>{CODE_VALIDATION, CODE_CLOSE}));
    EXPECT_EQ(Events(CODE_VALIDATION)[0].Word(0), 0u);
    EXPECT_EQ(Events(CODE_VALIDATION)[0].Word(1), firstId);
    EXPECT_EQ(m_auth.Messages(GC_AUTH_CMD_STORE_CLOSE).size(), 1u);
}

TEST_F(GcClientTest, RequestEndsWithServerCodeOrLostConnection) {
    struct Case {
        bool drop;
        uint32_t refuse;
        uint32_t want;
    };
    // A refusal passes on the server's own code, an ordinary answer gives 0, and a server that
    // drops the connection on this command gives the lost-connection error.
    for (const Case& c :
         {Case{false, 123, 123}, Case{false, 0, 0}, Case{true, 0, GC_ERROR_CONNECTION_LOST}}) {
        SCOPED_TRACE(c.want);
        CGcAuthServer server;
        ASSERT_TRUE(server.Start());
        if (c.drop)
            server.SetDrop(GC_AUTH_CMD_STORE_CLOSE);
        if (c.refuse)
            server.SetRefuse(GC_AUTH_CMD_STORE_CLOSE, c.refuse);
        StartClient(nullptr, server.Port());
        s_events.clear();
        Call([] {
            NewStoreClose();
            GcTransactionPump();
        });
        ASSERT_TRUE(WaitEvent(CODE_CLOSE));
        EXPECT_EQ(Events(CODE_CLOSE).size(), 1u);
        EXPECT_EQ(Events(CODE_CLOSE)[0].Word(0), c.want);
        // The context must be gone before the next case creates its own, and before this case's
        // server goes out of scope. Quitting takes several steps, hence the bounded loop.
        Call([] { GcShutdown(); });
        EventQuit();
        for (int i = 0; i < 20 && EventTestGetContextCount(); ++i)
            Step();
        EventTestReset();
    }
}

TEST_F(GcClientTest, RequestWaitsForConnectionThenSends) {
    m_auth.SetNoHello();
    StartClient();
    Call([] {
        NewStoreClose();
        GcTransactionPump();
    });
    ASSERT_TRUE(m_auth.WaitConnections(1));
    ASSERT_TRUE(RunUntil([&] { return m_auth.Conn(0)->Encrypted(); }));
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_EQ(s_authStatus, -1);   // pending until the hello
    EXPECT_TRUE(m_auth.Messages(GC_AUTH_CMD_STORE_CLOSE).empty());
    // The hello alone releases the request: the test does not pump again, so the client must send
    // what was waiting once the connection is usable.
    CGcAuthServer::SendHello(*m_auth.Conn(0), 7, 1);
    ASSERT_TRUE(WaitEvent(CODE_CLOSE));
    EXPECT_EQ(Events(CODE_CLOSE)[0].Word(0), 0u);
}

TEST(GcTransactionDeath, UnknownProtocolIsAnAssertion) {
    struct CBadTrans : CGcTestTrans {
        // The base constructor sets the authentication protocol, so the bad value is written
        // afterwards.
        CBadTrans() : CGcTestTrans(GC_KIND_EMAIL_VALIDATION, 23, 17) { m_protocol = 7; }
    };
    // The statement runs in a child process, so neither the bad transaction nor the failed pump
    // touches the list of the test process.
    EXPECT_DEATH(
        {
            new CBadTrans;
            GcTransactionPump();
        },
        "No valid case for switch variable 'protocol'");
    GcTransactionDestroyAll();
}
