#include <algorithm>

#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/tests/CharCliFixture.h"
#include "qv/char/cli/CharCliBroadcast.h"

// Profession 1 holds attributes 10 (primary only), 20, 30 (primary only), 40 (primary only) and
// 50; profession 2 holds 3 and 13 (primary only), 23, 33 and 43; profession 3 holds 6, 16, 26,
// 36 and 46, of which 16, 36 and 46 are primary only; attribute 4 is of profession 9.
class CharCliAttribTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        s_payloadWords = 2;
    }

    // Agent 5 with professions 1 and 2 and an attribute state with these points.
    void MakeState(uint32_t points, uint32_t agent = 5) {
        CharCliProfessionsSet(agent, 1, 2, 0);
        Receive({CHAR_MSG_ATTRIB_CREATE, agent, points, 60});
    }

    static std::vector<uint32_t> List(uint32_t agent) {
        std::vector<uint32_t> list;
        uint32_t cursor = 0;
        while (const CharCliAttrib* record = CharCliAttribGetList(agent, &cursor))
            list.push_back(record->attrib);
        return list;
    }

    // The words of the broadcasts of one id, in order.
    static std::vector<std::vector<uint32_t>> Seen(uint32_t id) {
        std::vector<std::vector<uint32_t>> seen;
        for (const auto& broadcast : s_broadcasts)
            if (broadcast.id == id)
                seen.push_back(broadcast.words);
        return seen;
    }
};

TEST_F(CharCliAttribTest, CostsFollowTheRankAndTheProfessions) {
    MakeState(200);
    struct Case {
        uint32_t attribute, rank;
        uint32_t refund;
        int32_t raise;
    };
    for (const Case& c : {Case{20, 0, 0, 1}, Case{20, 11, 16, 20}, Case{20, 12, 20, -1},
                          Case{30, 0, 0, 1},      // primary only, of the primary profession
                          Case{23, 4, 4, 5},      // the secondary profession's
                          Case{13, 0, 0, -1},     // primary only, of the secondary profession
                          Case{4, 2, 2, -1}}) {   // another profession's
        SCOPED_TRACE(testing::Message() << "attribute " << c.attribute << " rank " << c.rank);
        Receive({CHAR_MSG_ATTRIB_SET, 5, c.attribute, c.rank, c.rank});
        const CharCliAttrib* record = CharCliAttribGetState(5, c.attribute);
        EXPECT_EQ(record->baseValue, c.rank);
        EXPECT_EQ(record->refundCost, c.refund);
        EXPECT_EQ(record->raiseCost, c.raise);
    }

    // Neither the top rank nor another profession's attribute is raised; nothing is sent.
    s_sent.clear();
    CharCliAttribIncrease(5, 20);
    CharCliAttribIncrease(5, 4);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 200u);

    // Raising from rank 11 takes 20 points, and only with 20 to spend.
    Receive({CHAR_MSG_ATTRIB_SET, 5, 20, 11, 11});
    Receive({CHAR_MSG_ATTRIB_POINTS, 5, 19});
    CharCliAttribIncrease(5, 20);
    EXPECT_TRUE(s_sent.empty());
    Receive({CHAR_MSG_ATTRIB_POINTS, 5, 20});
    CharCliAttribIncrease(5, 20);
    EXPECT_EQ(s_sent, (std::vector<std::vector<uint32_t>>{{CHAR_CMD_ATTRIB_RAISE, 5, 0, 20}}));
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 0u);
    EXPECT_EQ(CharCliAttribGetState(5, 20)->baseValue, 12u);
    EXPECT_EQ(CharCliAttribGetState(5, 20)->raiseCost, -1);
}

TEST_F(CharCliAttribTest, ChangesTakeSequencesThatAcknowledgementsFree) {
    MakeState(10);
    Receive({CHAR_MSG_ATTRIB_SET, 5, 20, 0, 0});
    CharCliAttribIncrease(5, 20);
    CharCliAttribDecrease(5, 20);
    EXPECT_EQ(s_sent, (std::vector<std::vector<uint32_t>>{{CHAR_CMD_ATTRIB_RAISE, 5, 0, 20},
                                                          {CHAR_CMD_ATTRIB_LOWER, 5, 1, 20}}));
    EXPECT_EQ(Seen(UI_MSG_ATTRIB_POINTS), (std::vector<std::vector<uint32_t>>{{5, 9}, {5, 10}}));
    EXPECT_EQ(CharCliAttribGetState(5, 20)->baseValue, 0u);

    // The server's answers: both changes acknowledged, in order; its values carry them.
    Receive({CHAR_MSG_ATTRIB_ACK, 5, 0});
    Receive({CHAR_MSG_ATTRIB_ACK, 5, 1});
    Receive({CHAR_MSG_ATTRIB_SET, 5, 20, 0, 0});
    Receive({CHAR_MSG_ATTRIB_POINTS, 5, 10});
    EXPECT_TRUE(Logs().empty());

    // 1 was freed last, so it goes first; then 0; then a new number.
    s_sent.clear();
    CharCliAttribIncrease(5, 20);
    CharCliAttribIncrease(5, 20);
    CharCliAttribIncrease(5, 20);
    ASSERT_EQ(s_sent.size(), 3u);
    EXPECT_EQ(s_sent[0][2], 1u);
    EXPECT_EQ(s_sent[1][2], 0u);
    EXPECT_EQ(s_sent[2][2], 2u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 10u - 1 - 2 - 3);
}

TEST_F(CharCliAttribTest, ServerValuesShowThePendingChangesOnTop) {
    MakeState(10);
    Receive({CHAR_MSG_ATTRIB_SET, 5, 20, 2, 3});
    CharCliAttribIncrease(5, 20);   // costs 3

    // A rank from the server shows one above it until the raise is acknowledged.
    Receive({CHAR_MSG_ATTRIB_SET, 5, 20, 3, 5});
    EXPECT_EQ(CharCliAttribGetState(5, 20)->baseValue, 4u);
    EXPECT_EQ(CharCliAttribGetState(5, 20)->value, 6u);
    EXPECT_EQ(CharCliAttribGetState(5, 20)->raiseCost, 5);

    // The points likewise, but the broadcast carries the server's.
    s_broadcasts.clear();
    Receive({CHAR_MSG_ATTRIB_POINTS, 5, 7});
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 4u);
    EXPECT_EQ(Seen(UI_MSG_ATTRIB_POINTS), (std::vector<std::vector<uint32_t>>{{5, 7}}));

    Receive({CHAR_MSG_ATTRIB_ACK, 5, 0});
    EXPECT_EQ(CharCliAttribGetState(5, 20)->baseValue, 3u);
    EXPECT_EQ(CharCliAttribGetState(5, 20)->value, 5u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 7u);

    // Points that cannot pay for a pending raise read 0, and its acknowledgement gives back
    // only what it took.
    CharCliAttribIncrease(5, 20);   // costs 4, takes the freed 0
    Receive({CHAR_MSG_ATTRIB_POINTS, 5, 1});
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 0u);
    Receive({CHAR_MSG_ATTRIB_ACK, 5, 0});
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 1u);
}

TEST_F(CharCliAttribTest, SetAllDropsThePendingChangesAndFreesTheirSequences) {
    MakeState(10);
    Receive({CHAR_MSG_ATTRIB_SET, 5, 20, 0, 0});
    Receive({CHAR_MSG_ATTRIB_SET, 5, 23, 0, 0});
    CharCliAttribIncrease(5, 20);
    CharCliAttribIncrease(5, 23);
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 8u);

    // Two triples (the count's eighth word is left over): {20, 3, 4} and {4, 1, 1}.
    std::vector<uint32_t> record = {CHAR_MSG_ATTRIB_SET_ALL, 5, 7, 20, 4, 3, 1, 4, 1, 9};
    record.resize(3 + 48);
    Receive(record);
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 10u);
    EXPECT_EQ(CharCliAttribGetState(5, 20)->baseValue, 3u);
    EXPECT_EQ(CharCliAttribGetState(5, 20)->value, 4u);
    EXPECT_EQ(CharCliAttribGetState(5, 23)->baseValue, 0u);
    // Attribute 4 has ranks, so it stays listed beside the professions' own.
    EXPECT_EQ(List(5), (std::vector<uint32_t>{4, 10, 20, 23, 30, 33, 40, 43, 50}));

    // Nothing is pending: an acknowledgement finds no change, and the next change reuses the
    // last number freed.
    Receive({CHAR_MSG_ATTRIB_ACK, 5, 0});
    EXPECT_EQ(Logs().size(), 1u);
    s_sent.clear();
    CharCliAttribIncrease(5, 20);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0][2], 1u);
}

TEST_F(CharCliAttribTest, TheListFollowsTheProfessionsButKeepsRankedAttributes) {
    MakeState(10);
    CharCliAttribRefreshList(5);
    EXPECT_EQ(List(5), (std::vector<uint32_t>{10, 20, 23, 30, 33, 40, 43, 50}));
    Receive({CHAR_MSG_ATTRIB_SET, 5, 23, 3, 3});

    s_broadcasts.clear();
    CharCliProfessionsSet(5, 1, 3, 0);
    CharCliAttribRefreshList(5);
    EXPECT_EQ(Seen(UI_MSG_ATTRIB_LIST_REMOVED),
              (std::vector<std::vector<uint32_t>>{{5, 43}, {5, 33}}));
    EXPECT_EQ(List(5), (std::vector<uint32_t>{6, 10, 20, 23, 26, 30, 40, 50}));

    // The controlled character sees only the professions of the chapters its account has.
    MakeControlled();
    MakeState(10, 5);   // refused: the state exists
    EXPECT_EQ(Logs().size(), 1u);
    CharCliProfessionsSet(5, 7, 3, 0);
    s_chapterAccess = ~(1u << 2);
    CharCliAttribRefreshList(5);
    EXPECT_EQ(List(5), (std::vector<uint32_t>{6, 23, 26}));
    s_chapterAccess = 0;
    s_chapterAccessPvp = 0xFFFFFFFF;
    CharCliProfessionsSet(5, 7, 3, 1);
    CharCliAttribRefreshList(5);
    EXPECT_EQ(List(5), (std::vector<uint32_t>{6, 8, 18, 23, 26, 28, 38, 48}));
}

TEST_F(CharCliAttribTest, ServerDataThatBreaksTheProtocolIsLoggedAndDropped) {
    MakeState(10);
    Receive({CHAR_MSG_ATTRIB_SET, 5, 20, 1, 1});
    CharCliAttribIncrease(5, 20);
    const CharCliAttrib before = *CharCliAttribGetState(5, 20);
    std::vector<uint32_t> setAll = {CHAR_MSG_ATTRIB_SET_ALL, 5, 3, 51, 1, 1};
    setAll.resize(3 + 48);
    struct Case {
        std::vector<uint32_t> record;
        const char* log;
    };
    for (const Case& c : {
             Case{{CHAR_MSG_ATTRIB_ACK, 5, 1}, "CharCliAttribAck"},   // out of order
             Case{{CHAR_MSG_ATTRIB_CREATE, 5, 50, 50}, "CharCliAttribCreateState"},
             Case{{CHAR_MSG_ATTRIB_SET, 5, 51, 1, 1}, "CharCliAttribSet"},
             Case{{CHAR_MSG_ATTRIB_SET, 5, 20, 13, 13}, "CharCliAttribSet"},
             Case{setAll, "CharCliAttribSetAll"},
             Case{{CHAR_MSG_ATTRIB_POINTS, 6, 1}, "CharCliAttribSetPoints"},
             Case{{CHAR_MSG_ATTRIB_POINTS_MAX, 6, 1}, "CharCliAttribSetPointsMax"},
             Case{{CHAR_MSG_ATTRIB_SET, 6, 20, 1, 1}, "CharCliAttribSet"},
         }) {
        SCOPED_TRACE(c.log);
        Receive(c.record);
        const auto logs = Logs();
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].rfind(std::u16string(c.log, c.log + strlen(c.log)) + u":", 0), 0u);
    }
    EXPECT_EQ(memcmp(CharCliAttribGetState(5, 20), &before, sizeof before), 0);
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 8u);
    // An acknowledgement for an agent without a state is nothing to log.
    Receive({CHAR_MSG_ATTRIB_ACK, 6, 0});
    EXPECT_TRUE(Logs().empty());
    // The pending raise is still the one to acknowledge.
    Receive({CHAR_MSG_ATTRIB_ACK, 5, 0});
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 10u);
}

TEST_F(CharCliAttribTest, ForgottenAndResetStatesAreGone) {
    MakeState(10, 5);
    MakeState(10, 6);
    Receive({CHAR_MSG_AGENT_FORGET, 5});
    Receive({CHAR_MSG_ATTRIB_POINTS, 5, 1});
    CharCliAttribRefreshList(5);   // as after new professions: no state to rebuild
    EXPECT_EQ(Logs().size(), 2u);
    EXPECT_EQ(CharCliAttribGetPointsAvail(6), 10u);
    CharCliReset();
    EXPECT_DEATH(CharCliAttribGetPointsAvail(6), "attribState");
    const uint32_t attributes[1] = {20}, values[1] = {3};
    EXPECT_DEATH(CharCliAttribSendAll(6, 1, attributes, values), "attribState");
}

TEST_F(CharCliAttribTest, RowsUnpackFromTheWire) {
    CharCliProfessionsSet(5, 1, 2, 0);
    CharCliWire wire;
    wire.U16(CHAR_MSG_ATTRIB_CREATE).U32(5).U8(12).U8(40);
    wire.U16(CHAR_MSG_ATTRIB_SET_ALL).U32(5).Words({20, 23, 4, 2, 5, 6, 0});
    wire.U16(CHAR_MSG_ATTRIB_SET).U32(5).U8(30).U8(1).U8(2);
    ASSERT_TRUE(Feed(wire));
    EXPECT_EQ(CharCliAttribGetPointsAvail(5), 12u);
    EXPECT_EQ(CharCliAttribGetPointsMax(5), 40u);
    EXPECT_EQ(CharCliAttribGetState(5, 20)->baseValue, 4u);
    EXPECT_EQ(CharCliAttribGetState(5, 20)->value, 5u);
    EXPECT_EQ(CharCliAttribGetState(5, 23)->value, 6u);
    EXPECT_EQ(CharCliAttribGetState(5, 30)->value, 2u);
}
