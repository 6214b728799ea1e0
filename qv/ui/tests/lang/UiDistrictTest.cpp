// District counts against the loopback authentication server: when a request goes out, how long
// an answer stays fresh, what a failed answer leaves, and which records expire; and the account
// feature kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/Prop.h"
#include "engine/frame/Frame.h"
#include "net/game/GcGameChannel.h"
#include "platform/stub/Stub.h"
#include "qv/account/AccountCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcAuthCmd.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcTestAuthServerFixture.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"
#include "qv/ui/UiDistrict.h"

namespace {

constexpr uint32_t MAP_A = 12;
constexpr uint32_t MAP_B = 13;
constexpr int32_t TERRITORY = 2;

class UiDistrictTest : public GcClientTest {
public:
    static inline std::vector<UiDistrictCountsMsg> s_heard;

protected:
    void SetUp() override {
        GcClientTest::SetUp();
        s_heard.clear();
        // The test answers for the server, with counts of its choosing.
        m_auth.SetSilent(GC_AUTH_CMD_DISTRICT_COUNTS);
        StartClient([] {
            static uint32_t s_device;   // the frame tree keeps it and never draws here
            FrameInitialize(reinterpret_cast<HGrDevice>(&s_device));
            FrameId listener = FrameCreate(FRAME_ID_ROOT, 0, 0, Listener, nullptr, nullptr);
            FrameMsgRegister(listener, UI_MSG_DISTRICT_COUNTS);
            DistrictCountsCreate();
        });
        m_created = true;
        ASSERT_TRUE(WaitAuthCurrent());
    }
    void TearDown() override {
        if (m_created && EventTestGetContextCount())
            Call([] { DistrictCountsDestroy(); });
        GcClientTest::TearDown();
    }

    static void Request(uint32_t mission, int32_t territory = TERRITORY) {
        Call([=] { DistrictCountsRequest(mission, territory); });
    }
    static uint32_t State(uint32_t mission, int32_t territory = TERRITORY) {
        uint32_t state = 99;
        Call([&] { state = DistrictCountsGetState(mission, territory); });
        return state;
    }
    static uint32_t Count(uint32_t mission, uint32_t language) {
        uint32_t count = 0;
        Call([&] { count = DistrictCountsGet(mission, TERRITORY, language); });
        return count;
    }
    // The requests the server has received; every one sent before now has arrived once the
    // request for probeMission (always a new record) is in.
    std::vector<GcClientMessage> Requests(uint32_t probeMission) {
        const size_t before = m_auth.Messages(GC_AUTH_CMD_DISTRICT_COUNTS).size();
        Request(probeMission);
        EXPECT_TRUE(
            RunUntil([&] { return m_auth.Messages(GC_AUTH_CMD_DISTRICT_COUNTS).size() > before; }));
        std::vector<GcClientMessage> requests = m_auth.Messages(GC_AUTH_CMD_DISTRICT_COUNTS);
        requests.pop_back();
        return requests;
    }
    static void Answer(uint32_t error, uint32_t mission, uint32_t firstCount) {
        GcDistrictCountsResult result{};
        result.error = error;
        result.a = MissionCliGetGameType(mission, 0);
        result.b = mission;
        result.c = uint32_t(TERRITORY);
        for (uint32_t i = 0; i < GC_DISTRICTS; ++i)
            result.counts[i] = firstCount + i;
        Call([=] {
            ASSERT_TRUE(EventPost(EventContextGetActive(), 0, GC_CODE_DISTRICT_COUNTS, &result,
                                  sizeof result));
        });
        Step();
    }

    bool m_created = false;

private:
    static uint32_t Listener(const FrameMsgHdr* hdr, void* payload, void* out) {
        if (hdr->msgId != UI_MSG_DISTRICT_COUNTS)
            return FrameDefProc(hdr, payload, out);
        s_heard.push_back(*static_cast<const UiDistrictCountsMsg*>(payload));
        return 0;
    }
};

// The request's fields after its id and transaction id: game type, territory, map.
uint32_t Field(const GcClientMessage& request, uint32_t index) {
    return GcRecordWord(request, 8 + 4 * index);
}

}   // namespace

TEST_F(UiDistrictTest, AnswerStaysFreshFor31SecondsThenIsAskedAgain) {
    EXPECT_EQ(State(MAP_A), DISTRICT_COUNTS_NONE);
    Request(MAP_A);
    Request(MAP_A);   // pending: nothing more
    EXPECT_EQ(State(MAP_A), DISTRICT_COUNTS_FRESH);
    std::vector<GcClientMessage> requests = Requests(100);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Field(requests[0], 0), MissionCliGetGameType(MAP_A, 0));
    EXPECT_EQ(Field(requests[0], 1), uint32_t(TERRITORY));
    EXPECT_EQ(Field(requests[0], 2), MAP_A);

    Answer(0, MAP_A, 40);
    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_heard[0].mission, MAP_A);
    EXPECT_EQ(s_heard[0].territory, TERRITORY);
    EXPECT_EQ(Count(MAP_A, 0), 40u);
    EXPECT_EQ(Count(MAP_A, 10), 50u);

    // Each call into the context takes a step of 16 ms, so the steps below leave room for them.
    Step(30000);
    Request(MAP_A);   // 30 s after the answer: still fresh
    EXPECT_EQ(State(MAP_A), DISTRICT_COUNTS_FRESH);
    EXPECT_EQ(Requests(101).size(), 2u);   // MAP_A once, probe 100

    Step(1000);
    EXPECT_EQ(State(MAP_A), DISTRICT_COUNTS_STALE);
    Request(MAP_A);
    EXPECT_EQ(State(MAP_A), DISTRICT_COUNTS_STALE);   // until the answer
    EXPECT_EQ(Count(MAP_A, 0), 40u);                  // the old counts stay readable
    requests = Requests(102);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(Field(requests[3], 2), MAP_A);
    Answer(0, MAP_A, 7);
    EXPECT_EQ(State(MAP_A), DISTRICT_COUNTS_FRESH);
    EXPECT_EQ(Count(MAP_A, 0), 7u);
}

TEST_F(UiDistrictTest, FailedOrForeignAnswersChangeNothing) {
    Request(MAP_A);
    Answer(5, MAP_A, 40);   // refused: stays pending and is not asked again
    Answer(0, MAP_B, 40);   // never asked for
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(State(MAP_B), DISTRICT_COUNTS_NONE);
    EXPECT_EQ(Count(MAP_A, 3), 0u);
    Step(60000);
    Request(MAP_A);
    EXPECT_EQ(State(MAP_A), DISTRICT_COUNTS_FRESH);
    EXPECT_EQ(Requests(100).size(), 1u);

    // A short event is no answer, whatever its code.
    Call([] {
        const uint32_t words[2] = {0, 0};
        ASSERT_TRUE(
            EventPost(EventContextGetActive(), 0, GC_CODE_DISTRICT_COUNTS, words, sizeof words));
    });
    Step();
    EXPECT_TRUE(s_heard.empty());
}

TEST_F(UiDistrictTest, ExpireDropsUnansweredAndOldRecordsResetDropsAll) {
    Request(MAP_A);
    Request(MAP_B);
    Answer(0, MAP_A, 1);
    Call([] { DistrictCountsExpire(); });
    EXPECT_EQ(State(MAP_A), DISTRICT_COUNTS_FRESH);
    EXPECT_EQ(State(MAP_B), DISTRICT_COUNTS_NONE);   // never answered
    Step(300000);
    Call([] { DistrictCountsExpire(); });
    EXPECT_EQ(State(MAP_A), DISTRICT_COUNTS_STALE);
    Step(1000);
    Call([] { DistrictCountsExpire(); });
    EXPECT_EQ(State(MAP_A), DISTRICT_COUNTS_NONE);

    Request(MAP_A);
    Answer(0, MAP_A, 1);
    Call([] { DistrictCountsReset(); });
    EXPECT_EQ(State(MAP_A), DISTRICT_COUNTS_NONE);
}

// The amounts come from the account client as the game server tells it (s2c 15: feature, total,
// used).
TEST(UiAccountFeature, KindsNameTheirFeaturesAndAddTheirAmounts) {
    struct Case {
        uint32_t kind;
        uint32_t textId;
        uint32_t count;
    };
    AcctCliRegisterProps();
    CGcTestRegistration messages(ACCOUNT_MSG_FEATURE, AccountCliRegisterMessages);
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    AccountCliSetBroadcastProc([](uint32_t, void*) {});
    for (auto [feature, available] : {std::pair{5u, 1u},
                                      {36u, 2u},
                                      {4u, 3u},
                                      {2u, 4u},
                                      {44u, 50u},
                                      {3u, 6u},
                                      {45u, 70u},
                                      {1u, 900u}}) {
        CGcTestDriver driver;
        EXPECT_TRUE(
            driver.Send(CGcRecord(ACCOUNT_MSG_FEATURE).U32(feature).U32(available + 1).U32(1)));
    }
    for (const Case& c : {Case{0, 2076, 1}, Case{1, 78987, 2}, Case{2, 2077, 3}, Case{3, 2074, 54},
                          Case{4, 2075, 76}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(UiAccountFeatureGetNameTextId(c.kind), c.textId);
        EXPECT_EQ(UiAccountFeatureGetCount(c.kind), c.count);
    }
    struct KindCase {
        uint32_t feature;
        uint32_t kind;
    };
    for (const KindCase& c :
         {KindCase{2, 3}, KindCase{44, 3}, KindCase{3, 4}, KindCase{45, 4}, KindCase{4, 2},
          KindCase{5, 0}, KindCase{36, 1}, KindCase{1, 5}, KindCase{0, 5}, KindCase{131, 5}}) {
        SCOPED_TRACE(c.feature);
        EXPECT_EQ(UiAccountFeatureKindOf(c.feature), c.kind);
    }
    AccountCliSetBroadcastProc(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    StubTakeCalls();
}

TEST(UiAccountFeatureDeathTest, KindsBeyondFourAssert) {
    EXPECT_DEATH((void)UiAccountFeatureGetCount(5), "kind < UI_ACCOUNT_FEATURE_KINDS");
    EXPECT_DEATH((void)UiAccountFeatureGetNameTextId(5), "kind < UI_ACCOUNT_FEATURE_KINDS");
}
