// The store inside a live event context: its delayed writes on the context's timers and its
// change broadcasts to the frame tree.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/event/tests/EventFixture.h"
#include "engine/frame/Frame.h"
#include "qv/net/cli/GcApi.h"
#include "qv/param/Param.h"
#include "qv/pref/PrefInt.h"
#include "qv/pref/tests/PrefAccountTestUtil.h"

namespace {

constexpr uint32_t STEP_MS = 100;
constexpr uint32_t ACCOUNT_FLAG = 0;     // kept in the account's record
constexpr uint32_t ACCOUNT_WINDOW = 0;   // likewise, shown by default
constexpr uint32_t LOCAL_FLAG = PREF_FLAG_NO_LOD;

class PrefTimerTest : public EventContextTest {
public:
    // Test time of the running step (ms since the context's first step) and the actions due.
    static inline uint32_t s_time = 0;
    static inline std::map<uint32_t, std::function<void()>> s_actions;
    static inline std::vector<std::string> s_broadcasts;
    static inline CPrefTestAccount s_account;

    void SetUp() override {
        EventContextTest::SetUp();
        ParamParseCommandLine();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
        s_time = 0;
        s_actions.clear();
        s_broadcasts.clear();
        s_account.Open();
        PrefTestReset();
        PrefInitialize();
        CPrefTestAccount::LogIn();
        s_onCreate = [] {
            static uint32_t s_device;   // the frame tree keeps it and never draws here
            FrameInitialize(reinterpret_cast<HGrDevice>(&s_device));
            FrameId listener = FrameCreate(FRAME_ID_ROOT, 0, 0, Listener, nullptr, nullptr);
            for (uint32_t msg :
                 {UI_MSG_PREF_ENUM, UI_MSG_PREF_FLAG, UI_MSG_PREF_VALUE, UI_MSG_PREF_WINDOW})
                FrameMsgRegister(listener, msg);
            EventRegisterHandler(EVENT_TICK, RunActions, 0);   // its first tick is this step's
        };
    }

    void TearDown() override {
        EventContextTest::TearDown();
        PrefTestReset();
        s_account.Close();
    }

    static uint32_t Listener(const FrameMsgHdr* hdr, void* payload, void* out) {
        const char* name = hdr->msgId == UI_MSG_PREF_ENUM     ? "enum"
                           : hdr->msgId == UI_MSG_PREF_FLAG   ? "flag"
                           : hdr->msgId == UI_MSG_PREF_VALUE  ? "value"
                           : hdr->msgId == UI_MSG_PREF_WINDOW ? "window"
                                                              : nullptr;
        if (!name)
            return FrameDefProc(hdr, payload, out);
        std::string line = std::string(name) + " " +
                           std::to_string(static_cast<const PrefMsgWord*>(payload)->pref);
        if (hdr->msgId == UI_MSG_PREF_WINDOW)
            line += static_cast<const PrefMsgWindow*>(payload)->window ? " record" : " null";
        else
            line += ' ' + std::to_string(static_cast<const PrefMsgWord*>(payload)->value);
        s_broadcasts.push_back(line);
        return 0;
    }

    static void RunActions(const EvtHandlerHdr*, const void*) {
        auto it = s_actions.find(s_time);
        if (it != s_actions.end())
            it->second();
    }

    // Runs the context in 100 ms steps up to `until`, each action at its time; the times of
    // the account writes.
    static std::vector<uint32_t> Run(std::map<uint32_t, std::function<void()>> actions,
                                     uint32_t until) {
        s_actions = std::move(actions);
        std::vector<uint32_t> writes;
        Create();
        s_time = 0xFFFFFFFF;
        Step();   // the creation
        for (s_time = 0; s_time <= until; s_time += STEP_MS) {
            Step(STEP_MS);
            if (!s_account.TakeSetData().empty())
                writes.push_back(s_time);
        }
        return writes;
    }
};

}   // namespace

// A location is written a fixed delay after its first unflushed change: 3 s for settings, 30 s
// for window placements; a later change never pushes a due write further out.
TEST_F(PrefTimerTest, WritesFollowTheFirstChange) {
    auto flag = [](uint32_t value) { return [value] { PrefSetFlag(ACCOUNT_FLAG, value); }; };
    auto window = [](uint32_t shown) {
        return [shown] { PrefSetWindowVisible(ACCOUNT_WINDOW, shown); };
    };
    struct Case {
        const char* name;
        std::map<uint32_t, std::function<void()>> actions;
        std::vector<uint32_t> writes;
    };
    const Case cases[] = {
        {"one setting", {{0, flag(1)}}, {3000}},
        {"two settings", {{0, flag(1)}, {1000, flag(0)}}, {3000}},
        {"setting then window", {{0, flag(1)}, {1000, window(0)}}, {4000}},
        {"window then late setting", {{0, window(0)}, {5000, flag(1)}}, {5000}},
        {"one window", {{0, window(0)}}, {30000}},
        {"after a write, anew", {{0, flag(1)}, {4000, flag(0)}}, {3000, 7000}},
        {"no change, no write", {{0, flag(0)}}, {}},
        // The shut-down's flush takes over the pending local write: its timer has nothing left.
        {"local flushed early",
         {{0, [] { PrefSetFlag(LOCAL_FLAG, 1); }}, {1000, [] { PrefFlushLocal(); }}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_account.Close();   // a new login: the server holds no data of this run yet
        s_account.Open();
        PrefTestReset();
        PrefInitialize();
        EXPECT_EQ(Run(c.actions, 31000), c.writes);
        EXPECT_EQ(PrefTestGetDirtyFlags(), 0u);
        EventQuit();
        for (int i = 0; i < 10 && EventTestGetContextCount(); ++i)
            Step();
        EventTestReset();
    }
}

// A value set to what it holds is still announced, but nothing is written.
TEST_F(PrefTimerTest, ChangesAreBroadcast) {
    std::vector<uint32_t> writes =
        Run({{0,
              [] {
                  PrefSetFlag(ACCOUNT_FLAG, 1);
                  PrefSetFlag(ACCOUNT_FLAG, 2);   // still set: nothing
                  PrefSetEnumValue(6, 2);
                  PrefSetEnumValue(6, 2);
                  PrefSetValue(PREF_VALUE_VOL_MASTER, 100);   // unchanged
                  PrefSetWindowVisible(ACCOUNT_WINDOW, 0);
                  PrefSetString(PREF_STRING_EMAIL, u"a@b.c");   // strings are not announced
                  PrefSetChatFilterLevel(2);
              }}},
            2000);
    EXPECT_EQ(writes, std::vector<uint32_t>{});
    EXPECT_EQ(s_broadcasts, (std::vector<std::string>{"flag 0 1", "enum 6 3", "value 39 100",
                                                      "window 0 record", "flag 2 1"}));
    EXPECT_EQ(PrefTestGetDirtyFlags(), (1u << 0) | (1u << 2));
}

// While an event record plays back the changes hold in memory, but nothing is scheduled, and the
// shut-down's flush finds nothing to write.
TEST_F(PrefTimerTest, PlaybackSchedulesNoWrite) {
    EventTestSetPlayback(true);
    s_onCreate = [] {
        EXPECT_EQ(EventContextIsPlayback(), 1u);
        PrefSetFlag(ACCOUNT_FLAG, 1);
        PrefSetFlag(LOCAL_FLAG, 1);
        PrefFlushLocal();
    };
    Create();
    for (int i = 0; i < 10 && EventTestGetContextCount(); ++i)
        Step(1000);
    EventTestSetPlayback(false);
    EXPECT_EQ(PrefGetFlag(ACCOUNT_FLAG), 1u);
    EXPECT_EQ(PrefGetFlag(LOCAL_FLAG), 1u);
    EXPECT_EQ(PrefTestGetDirtyFlags(), 0u);
    EXPECT_TRUE(s_account.TakeSetData().empty());
}

// Logging in drops the account's pending write.
TEST_F(PrefTimerTest, LoginDropsPendingAccountWrite) {
    std::vector<uint32_t> writes = Run(
        {{0, [] { PrefSetFlag(ACCOUNT_FLAG, 1); }}, {1000, [] { PrefResetAccountAndCharacter(); }}},
        5000);
    EXPECT_EQ(writes, std::vector<uint32_t>{});
    EXPECT_EQ(PrefGetFlag(ACCOUNT_FLAG), 0u);
}

// While the login's request of the account data is pending the account's server takes no record:
// the changes stay unwritten and the write is tried again, at the first change's delay, until it
// goes out after the request has ended, though nothing changed since.
TEST_F(PrefTimerTest, AccountWriteRefusedWhilePendingIsRetried) {
    uint32_t dirtyWhilePending = 0;
    uint32_t flagAtNextLogin = 0;
    uint32_t valueAtNextLogin = 0;
    GcAuthGetAccount().authDataError = NET_PENDING;
    std::vector<uint32_t> writes =
        Run({{0, [] { PrefSetFlag(ACCOUNT_FLAG, 1); }},   // refused at 3 s and again at 6 s
             {1000, [] { PrefSetValue(17, 3); }},
             {5000, [&] { dirtyWhilePending = PrefTestGetDirtyFlags(); }},
             {7000, [] { GcAuthGetAccount().authDataError = 0; }},   // the account data arrived
             {12000,
              [&] {
                  TArray<uint8_t> stored;
                  GcGetAuthData(&stored);
                  PrefResetAccountAndCharacter();
                  PrefSetAccountData(stored.Count(), stored.Ptr());
                  flagAtNextLogin = PrefGetFlag(ACCOUNT_FLAG);
                  valueAtNextLogin = PrefGetValue(17);
              }}},
            13000);
    EXPECT_EQ(writes, std::vector<uint32_t>{9000});
    EXPECT_EQ(dirtyWhilePending, 1u << 0);   // the account's location only
    EXPECT_EQ(PrefTestGetDirtyFlags(), 0u);
    EXPECT_EQ(flagAtNextLogin, 1u);
    EXPECT_EQ(valueAtNextLogin, 3u);
}
