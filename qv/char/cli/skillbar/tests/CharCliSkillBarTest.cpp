// The skills facet against a recording host: the bar follows the server's messages, edits send
// their records, and server data that breaks the protocol is logged and dropped.
#include <bit>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/rtl/Log.h"
#include "qv/char/cli/skillbar/CharCliSkillBar.h"
#include "qv/const/Const.h"
#include "qv/const/ConstSkill.h"
#include "qv/char/cli/CharCliBroadcast.h"

namespace {

// AGENT is also the starting value of m_controlled, so records about it concern the controlled
// agent, while HERO is an agent with a bar that the client does not control. The pending-use test
// depends on this difference.
constexpr uint32_t AGENT = 7;
constexpr uint32_t HERO = 9;

// Skill rows the facet reads: 40 and 41 cost 100 and 200 adrenaline and have effects; 13 and
// 42 cost none.
constexpr uint32_t SKILL_A = 40;
constexpr uint32_t SKILL_B = 41;
constexpr uint32_t SKILL_PLAIN = 13;
constexpr uint32_t SKILL_PLAIN2 = 42;

// One recorded host broadcast. It owns a copy of the words, so a record does not depend on the
// pointer handed to the callback. The defaulted comparison lets tests compare whole lists, which
// checks the order of broadcasts as well as their content.
struct CBroadcast {
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const CBroadcast&) const = default;
};

// Fixture that plays the host. The facet reads its clock, map kind, controlled agent and flags
// from the members below, so a test changes the world by assigning to them. Whatever the facet
// sends out is appended to lists the test then inspects.
class CharCliSkillBar : public testing::Test {
protected:
    void SetUp() override {
        CharCliSkillHost host = {};
        host.param = this;
        // The host table holds plain function pointers, so these lambdas cannot capture anything.
        // They reach the fixture through param, which the facet hands back on each call.
        host.now = [](void* p) { return Self(p).m_now; };
        host.mapKind = [](void* p) { return Self(p).m_mapKind; };
        host.controlledAgent = [](void* p) { return Self(p).m_controlled; };
        host.clientFlags = [](void* p) { return Self(p).m_flags; };
        host.broadcast = [](void* p, uint32_t id, const uint32_t* words, uint32_t count) {
            Self(p).m_broadcasts.push_back({id, std::vector<uint32_t>(words, words + count)});
        };
        host.send = [](void* p, const uint32_t* record, uint32_t bytes) {
            // The length arrives in bytes and the pointer counts words, hence the division: a
            // 20-byte record becomes five words.
            Self(p).m_sent.emplace_back(record, record + bytes / 4);
        };
        host.preloadModel = [](void* p, uint32_t fileId) { Self(p).m_preloaded.push_back(fileId); };
        host.queueCallback = [](void* p, void (*fn)(void*), void* arg) {
            // The callback is only stored, never run here, even when nothing else is queued. That
            // holds the facet in the state between an adrenaline gain and its display until
            // RunQueued is called.
            Self(p).m_queued.push_back({fn, arg});
        };
        m_skills = CharCliSkillsCreate(host);
        m_log = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(m_log);
        CharCliSkillsDestroy(m_skills);
    }
    static CharCliSkillBar& Self(void* param) { return *static_cast<CharCliSkillBar*>(param); }

    // 217 with the create flag unless told otherwise; copies 0.
    void Bar(uint32_t agent, std::vector<uint32_t> skills, std::vector<uint32_t> copies = {},
             uint32_t create = 1) {
        // The counts come from the vectors and the arrays start zeroed, so a short list leaves the
        // remaining entries 0. The copies below are not bounded, so a test may pass at most eight
        // skills and eight copies.
        CharCliMsgHotKeyServerBar msg = {
            217, agent, uint32_t(skills.size()), {}, uint32_t(copies.size()), {}, create};
        std::copy(skills.begin(), skills.end(), msg.skills);
        std::copy(copies.begin(), copies.end(), msg.copies);
        CharCliSkillsOnHotKeyBar(m_skills, &msg);
    }
    CharCliHotKey Slot(uint32_t slot, uint32_t agent = AGENT) {
        // The struct is not initialised and the query's result is not checked, so ask only about
        // an agent that has a bar.
        CharCliHotKey hotKey;
        CharCliHotKeyGet(m_skills, agent, slot, &hotKey);
        return hotKey;
    }
    void RunQueued() {
        // The list is swapped for an empty one before the first callback runs. Anything a callback
        // queues therefore waits for the next RunQueued and cannot disturb this loop.
        for (auto [fn, arg] : std::exchange(m_queued, {}))
            fn(arg);
    }
    // The log lines written since the last call, with severity 2 only.
    std::vector<std::string> Warnings() {
        std::vector<std::string> lines;
        uint32_t severity;
        // Reads until the queue is empty and discards lines of other severities. A test can thus
        // call Warnings() and ignore the result to clear what earlier steps logged.
        while (const char16_t* line = LogQueueRead(m_log, &severity)) {
            std::u16string text = line;
            // Narrows each char16_t to a char, which keeps the text intact only for ASCII lines.
            if (severity == 2)
                lines.emplace_back(text.begin(), text.end());
        }
        return lines;
    }

    CharCliSkills* m_skills = nullptr;
    LogQueueReader* m_log = nullptr;
    uint32_t m_now = 100000;
    // Zero is CHAR_MAP_OUTPOST, where bar edits are allowed. Tests of the game map rules must
    // change it first.
    uint32_t m_mapKind = 0;
    uint32_t m_controlled = AGENT;
    uint32_t m_flags = 0;
    std::vector<CBroadcast> m_broadcasts;
    std::vector<std::vector<uint32_t>> m_sent;
    std::vector<uint32_t> m_preloaded;
    std::vector<std::pair<void (*)(void*), void*>> m_queued;
};

// State is matched by the pair of skill and copy, not by slot. The second bar reorders the first,
// so matching by slot would give slot 1 the values of skill 41, and matching by skill alone could
// not tell the two copies of skill 40 apart.
TEST_F(CharCliSkillBar, ResentBarKeepsEachCopysAdrenalineAndRechargeWhereverItMoves) {
    Bar(AGENT, {SKILL_A, SKILL_B, SKILL_PLAIN, SKILL_A}, {0, 0, 0, 1});
    CharCliMsgAgentSkillValue set = {208, AGENT, SKILL_A, 1, 80};
    CharCliSkillsOnAdrenalineSet(m_skills, &set);
    // The value is in seconds: 10 becomes an end 10000 ms after m_now, which stays still
    // throughout this test.
    CharCliMsgAgentSkillValue recharge = {228, AGENT, SKILL_PLAIN, 0, 10};
    CharCliSkillsOnRechargeStart(m_skills, &recharge);

    Bar(AGENT, {SKILL_PLAIN, SKILL_A, SKILL_PLAIN2, SKILL_A}, {0, 1, 0, 0}, 0);
    EXPECT_EQ(Slot(0).rechargeEnd, m_now + 10000);   // from slot 2
    EXPECT_EQ(Slot(1).adrenaline, 80u);              // copy 1 of A, from slot 3
    EXPECT_EQ(Slot(1).adrenalineShown, 80u);
    EXPECT_EQ(Slot(3).adrenaline, 0u);   // copy 0 of A had none
    EXPECT_EQ(Slot(2).skill, SKILL_PLAIN2);
    EXPECT_EQ(Slot(4).skill, 0u);
    EXPECT_EQ(m_broadcasts.back(), (CBroadcast{UI_MSG_HOTKEY_BAR, {AGENT}}));

    // The bar already holds both of these pairs, with a recharge and 80 adrenaline, so only the
    // create flag accounts for the zeros expected below.
    Bar(AGENT, {SKILL_PLAIN, SKILL_A}, {0, 1}, 1);   // created anew: every slot starts at zero
    EXPECT_EQ(Slot(0).rechargeEnd, 0u);
    EXPECT_EQ(Slot(1).adrenaline, 0u);
    Bar(HERO, {SKILL_A}, {}, 0);   // no bar and no create flag: nothing
    CharCliHotKey none;
    EXPECT_FALSE(CharCliHotKeyGet(m_skills, HERO, 0, &none));
}

TEST_F(CharCliSkillBar, SkillsPlacedOnAGameMapPreloadTheirEffectModels) {
    m_mapKind = CHAR_MAP_GAME;
    // The second entry is 0, an empty slot, and must add nothing to the preload list.
    Bar(AGENT, {SKILL_A, 0});
    // Row 40 names effects 40 and 140; every other effect index is none.
    EXPECT_EQ(m_preloaded, (std::vector<uint32_t>{ConstEffectGetData(40)->fileId,
                                                  ConstEffectGetData(140)->fileId}));
}

TEST_F(CharCliSkillBar, AssignBarCountsRepeatedSkillsAsCopies) {
    Bar(AGENT, {SKILL_A});
    const uint32_t skills[] = {5, 7, 5, 5};
    EXPECT_EQ(CharCliHotKeyAssignBar(m_skills, AGENT, 4, skills), 0u);
    // The record carries the count and then always eight skill words, padded with zeros. Copies
    // are not sent; the facet works them out for its own bar.
    EXPECT_EQ(m_sent.back(), (std::vector<uint32_t>{91, AGENT, 4, 5, 7, 5, 5, 0, 0, 0, 0}));
    // A copy number is how many earlier slots hold the same skill. The 5 in slot 3 follows those
    // in slots 0 and 2 and gets 2, while the lone 7 gets 0.
    const uint32_t copies[] = {0, 0, 1, 2};
    for (uint32_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(Slot(slot).skill, skills[slot]);
        EXPECT_EQ(Slot(slot).copy, copies[slot]);
    }
    EXPECT_EQ(Slot(4).skill, 0u);

    // On a game map only the synthetic client may edit.
    m_mapKind = CHAR_MAP_GAME;
    m_sent.clear();
    EXPECT_EQ(CharCliHotKeyAssignBar(m_skills, AGENT, 1, skills), CHAR_MAP_GAME);
    EXPECT_EQ(CharCliHotKeyAssign(m_skills, AGENT, 0, 9, 0), CHAR_MAP_GAME);
    EXPECT_TRUE(m_sent.empty());
    m_flags = CHAR_CLIENT_FLAG_SYNTH;
    EXPECT_EQ(CharCliHotKeyAssign(m_skills, AGENT, 0, 9, 0), 0u);
    EXPECT_EQ(m_sent.back(), (std::vector<uint32_t>{90, AGENT, 0, 9, 0}));
}

TEST_F(CharCliSkillBar, SwapSendsByWhichSlotsAreFilledAndMovesToggles) {
    // The bar goes from {40, empty, 13} to {13, empty, 40}, then {13, 40, empty}, and finally has
    // 40 in slot 5. Two filled slots send record 92 with both skill and copy pairs. One filled
    // slot sends 93 with that skill, its copy and the slot it moves to, whichever argument named
    // the filled slot.
    Bar(AGENT, {SKILL_A, 0, SKILL_PLAIN});
    CharCliMsgHotKeyToggle toggle = {99, AGENT, 0, 1};
    CharCliSkillsOnHotKeyToggle(m_skills, &toggle);
    CharCliHotKeySwap(m_skills, AGENT, 0, 2);
    CharCliHotKeySwap(m_skills, AGENT, 1, 2);
    CharCliHotKeySwap(m_skills, AGENT, 1, 5);
    CharCliHotKeySwap(m_skills, AGENT, 6, 7);   // both empty: nothing sent
    EXPECT_EQ(m_sent, (std::vector<std::vector<uint32_t>>{{92, AGENT, SKILL_A, 0, SKILL_PLAIN, 0},
                                                          {93, AGENT, SKILL_A, 0, 1},
                                                          {93, AGENT, SKILL_A, 0, 5}}));
    EXPECT_EQ(Slot(5).skill, SKILL_A);
    EXPECT_EQ(CharCliHotKeyGetToggle(m_skills, AGENT, 5), 1u);   // the bit went with the skill
    EXPECT_EQ(CharCliHotKeyGetToggle(m_skills, AGENT, 0), 0u);
}

TEST_F(CharCliSkillBar, AdrenalineUseTakes25FromOtherSlotsNeverBelowZero) {
    Bar(AGENT, {SKILL_A, SKILL_B, SKILL_PLAIN, SKILL_A}, {0, 0, 0, 1});
    // The values sit on the edge of the 25 point loss: 25 falls to exactly 0 and 26 leaves 1. The
    // used slot holds 90, so losing only 25 would leave 65 and be noticed.
    for (auto [skill, copy, value] : {std::tuple{SKILL_A, 0u, 25u}, std::tuple{SKILL_B, 0u, 26u},
                                      std::tuple{SKILL_A, 1u, 90u}}) {
        CharCliMsgAgentSkillValue set = {208, AGENT, skill, copy, value};
        CharCliSkillsOnAdrenalineSet(m_skills, &set);
    }
    // Names copy 1, which is slot 3. Slot 0 has the same skill as copy 0 and still counts as
    // another slot.
    CharCliMsgAgentSkill use = {209, AGENT, SKILL_A, 1};
    CharCliSkillsOnAdrenalineUse(m_skills, &use);
    EXPECT_EQ(Slot(0).adrenaline, 0u);
    EXPECT_EQ(Slot(1).adrenaline, 1u);
    // The shown value follows at once here, with no RunQueued, unlike after a gain.
    EXPECT_EQ(Slot(1).adrenalineShown, 1u);
    EXPECT_EQ(Slot(3).adrenaline, 0u);   // the used slot spends all
}

TEST_F(CharCliSkillBar, GainSkipsRechargingSlotsAndIsShownWhenTheQueueRuns) {
    Bar(AGENT, {SKILL_A, SKILL_B, SKILL_PLAIN});
    // The recharge has to start before the gains, because a slot is skipped for being in recharge
    // when the gain arrives.
    CharCliMsgAgentSkillValue recharge = {228, AGENT, SKILL_B, 0, 5};
    CharCliSkillsOnRechargeStart(m_skills, &recharge);
    // Two gains of 60 make 120, which passes the cost of 100 and so exercises the cap.
    CharCliMsgAdrenalineGain gain = {206, AGENT, 60};
    CharCliSkillsOnAdrenalineGain(m_skills, &gain);
    CharCliSkillsOnAdrenalineGain(m_skills, &gain);
    EXPECT_EQ(Slot(0).adrenaline, 100u);   // capped at the skill's cost
    EXPECT_EQ(Slot(0).adrenalineShown, 0u);
    EXPECT_EQ(Slot(1).adrenaline, 0u);   // recharging
    ASSERT_EQ(m_queued.size(), 2u);      // two gains, two refreshes
    m_broadcasts.clear();
    RunQueued();
    EXPECT_EQ(Slot(0).adrenalineShown, 100u);
    EXPECT_EQ(m_broadcasts, (std::vector<CBroadcast>{{UI_MSG_ADRENALINE_SHOWN, {AGENT}},
                                                     {UI_MSG_ADRENALINE_SHOWN, {AGENT}}}));
    // A refresh queued before a reset finds no bar and does nothing.
    CharCliSkillsOnAdrenalineGain(m_skills, &gain);
    // The callback queued above still runs after this reset, so the argument given to
    // queueCallback has to stay usable once the bars are gone.
    CharCliSkillsReset(m_skills);
    m_broadcasts.clear();
    RunQueued();
    EXPECT_TRUE(m_broadcasts.empty());
}

TEST_F(CharCliSkillBar, RechargeReadsOneAfterItsEndUntilTheServerSaysDone) {
    Bar(AGENT, {SKILL_PLAIN});
    // Two seconds from 100000 gives an end of 102000. At 100500 there are 1500 ms left; at 105500
    // the end has passed, but the slot reads 1 rather than 0 because only the server's message
    // makes it ready.
    CharCliMsgAgentSkillValue recharge = {228, AGENT, SKILL_PLAIN, 0, 2};
    CharCliSkillsOnRechargeStart(m_skills, &recharge);
    m_now += 500;
    EXPECT_EQ(CharCliHotKeyGetRecharge(m_skills, AGENT, 0), 1500u);
    m_now += 5000;
    EXPECT_EQ(CharCliHotKeyGetRecharge(m_skills, AGENT, 0), 1u);
    CharCliMsgAgentSkill done = {229, AGENT, SKILL_PLAIN, 0};
    CharCliSkillsOnRechargeDone(m_skills, &done);
    EXPECT_EQ(CharCliHotKeyGetRecharge(m_skills, AGENT, 0), 0u);
    CharCliSkillsOnDisable(m_skills, &done);
    EXPECT_EQ(CharCliHotKeyGetRecharge(m_skills, AGENT, 0), 0x7FFFFFFFu);
    // Recharge times travel in the broadcast as float bit patterns inside u32 words, so infinity
    // is compared by its bits. A disabled skill reports it in both time words.
    uint32_t inf = std::bit_cast<uint32_t>(INFINITY);
    EXPECT_EQ(m_broadcasts.back(),
              (CBroadcast{UI_MSG_HOTKEY_RECHARGE, {AGENT, SKILL_PLAIN, 0, inf, inf}}));
}

TEST_F(CharCliSkillBar, TimedRechargeOfAnyLengthWrapsWithTheClock) {
    Bar(AGENT, {SKILL_PLAIN});
    struct Case {
        uint32_t now;
        float remaining;
        uint32_t end;
    };
    // The end is now plus the remaining milliseconds, modulo 2^32: 2.0004 s rounds to 2000, and
    // 0xFFFFF000 + 0x2710 wraps to 0x1710. A huge length is held at 0xFFFFFFFF, so 5 wraps to 4,
    // and a negative one counts as 0. In the last case 0xFFFFFC18 + 1000 wraps to 0, which would
    // read as CHAR_RECHARGE_READY, so the end becomes 1. With nothing remaining at clock 0 the end
    // stays 0.
    for (const Case& c :
         {Case{100000, 2.0004f, 102000}, Case{0xFFFFF000, 10.0f, 0x1710},
          Case{5, 4200.5f, 4200505},   // past the float rounding's range
          Case{5, 1e12f, 4}, Case{7, -3.0f, 7}, Case{0, 0.0f, 0}, Case{0xFFFFFC18, 1.0f, 1}}) {
        SCOPED_TRACE(testing::Message() << c.now << " " << c.remaining);
        m_now = c.now;
        CharCliMsgRechargeTimed timed = {231, AGENT, SKILL_PLAIN, 0, 60, c.remaining};
        CharCliSkillsOnRechargeTimed(m_skills, &timed);
        EXPECT_EQ(Slot(0).rechargeEnd, c.end);
    }
    // The total arrives as the integer 60 and is broadcast as a float.
    EXPECT_EQ(m_broadcasts.back().words[3], std::bit_cast<uint32_t>(60.0f));
}

TEST_F(CharCliSkillBar, PendingUsesCountUntilTheLastRelease) {
    Bar(AGENT, {SKILL_A});
    Bar(HERO, {SKILL_B});
    CharCliHotKeyPendingAdd(m_skills, AGENT, SKILL_A, 0);
    CharCliHotKeyPendingAdd(m_skills, AGENT, SKILL_A, 0);
    // If this record were counted too, there would be three uses and the slot would still be
    // pending after the second release below.
    CharCliMsgAgentSkill own = {227, AGENT, SKILL_A, 0};   // the controlled one: already added
    CharCliSkillsOnPendingAdd(m_skills, &own);
    // For an agent that is not controlled, the server's record is what adds the use.
    CharCliMsgAgentSkill hero = {227, HERO, SKILL_B, 0};
    CharCliSkillsOnPendingAdd(m_skills, &hero);
    EXPECT_EQ(CharCliHotKeyIsPending(m_skills, AGENT, 0), 1u);
    EXPECT_EQ(CharCliHotKeyIsPending(m_skills, HERO, 0), 1u);
    CharCliMsgAgentSkill release = {225, AGENT, SKILL_A, 0};
    CharCliSkillsOnPendingRelease(m_skills, &release);
    EXPECT_EQ(CharCliHotKeyIsPending(m_skills, AGENT, 0), 1u);
    CharCliSkillsOnPendingRelease(m_skills, &release);
    EXPECT_EQ(CharCliHotKeyIsPending(m_skills, AGENT, 0), 0u);
    EXPECT_EQ(m_broadcasts.back(), (CBroadcast{UI_MSG_HOTKEY_PENDING, {AGENT, SKILL_A, 0, 0}}));
    Warnings();
    // A release with no use left is logged under the operation's name and changes nothing.
    m_broadcasts.clear();
    CharCliSkillsOnPendingRelease(m_skills, &release);
    EXPECT_EQ(Warnings(), (std::vector<std::string>{
                              "CharCliHotKeyPendingRelease: Pending skill 40 copy 0 not found"}));
    EXPECT_TRUE(m_broadcasts.empty());
}

TEST_F(CharCliSkillBar, ActiveSlotAndToggleMask) {
    Bar(AGENT, {SKILL_A, SKILL_B});
    CharCliMsgAgentSkill active = {103, AGENT, SKILL_B, 0};
    CharCliSkillsOnHotKeyActive(m_skills, &active);
    // Only one slot can be active, so activating 40 first reports 41 as inactive. The expected
    // list checks that order.
    active.skill = SKILL_A;
    CharCliSkillsOnHotKeyActive(m_skills, &active);
    EXPECT_EQ(CharCliHotKeyIsActive(m_skills, AGENT, 0), 1u);
    // This record names no skill. The facet takes the skill and copy for its broadcast from the
    // slot it holds as active.
    CharCliMsgAgent inactive = {104, AGENT};
    CharCliSkillsOnHotKeyInactive(m_skills, &inactive);
    // Bits 0 and 7. Slot 7 is empty and still gets its toggle, while the six slots whose bit stays
    // 0 cause no broadcast.
    CharCliMsgHotKeyToggleMask mask = {100, AGENT, 0x81};
    CharCliSkillsOnHotKeyToggleMask(m_skills, &mask);
    std::vector<CBroadcast> want = {
        {UI_MSG_HOTKEY_BAR, {AGENT}},
        {UI_MSG_HOTKEY_ACTIVE, {AGENT, SKILL_B, 0, 1}},
        {UI_MSG_HOTKEY_ACTIVE, {AGENT, SKILL_B, 0, 0}},
        {UI_MSG_HOTKEY_ACTIVE, {AGENT, SKILL_A, 0, 1}},
        {UI_MSG_HOTKEY_ACTIVE, {AGENT, SKILL_A, 0, 0}},
        {UI_MSG_HOTKEY_TOGGLE, {AGENT, 0, 1}},
        {UI_MSG_HOTKEY_TOGGLE, {AGENT, 7, 1}},
    };
    EXPECT_EQ(m_broadcasts, want);
}

TEST_F(CharCliSkillBar, InventoryCopiesAddRemoveAndEnumerate) {
    // Skill ids are word index times 32 plus bit: bit 5 of word 0 is skill 5 and bit 3 of word 1
    // is skill 35.
    CharCliMsgSkillWords bits = {218, 2, {0x1 | 1u << 5, 1u << 3}};   // bit 0 is never a skill
    CharCliSkillsOnKnownBits(m_skills, &bits);
    CharCliMsgSkillCopies add = {219, 35, 3};
    CharCliSkillsOnAddCopies(m_skills, &add);
    std::vector<std::pair<uint32_t, uint32_t>> listed;
    uint32_t cursor = 0, skill = 0, copies = 0;
    while (CharCliSkillInvEnum(m_skills, &cursor, &skill, &copies))
        listed.emplace_back(skill, copies);
    // A known skill without stored copies counts as one, as 5 does here. Adding three copies to 35
    // gives 3, not 4, so that implied copy is not added on top.
    EXPECT_EQ(listed, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}, {35, 3}}));
    EXPECT_EQ(Warnings().size(), 1u);

    m_broadcasts.clear();
    // Removing a skill takes away every copy, with one broadcast for each from the highest copy
    // number down to 0.
    CharCliMsgSkillCopies remove = {221, 35, 0};
    CharCliSkillsOnRemove(m_skills, &remove);
    EXPECT_EQ(m_broadcasts, (std::vector<CBroadcast>{{UI_MSG_SKILL_INV_REMOVED, {35, 2}},
                                                     {UI_MSG_SKILL_INV_REMOVED, {35, 1}},
                                                     {UI_MSG_SKILL_INV_REMOVED, {35, 0}}}));
    EXPECT_EQ(CharCliSkillInvGetCopies(m_skills, 35), 0u);
    CharCliMsgSkillCopies set = {220, 5, 0};
    CharCliSkillsOnSetCopies(m_skills, &set);
    EXPECT_EQ(CharCliSkillInvGetCopies(m_skills, 5), 0u);
}

TEST_F(CharCliSkillBar, ReplacedCopyLeavesTheInventoryAndTheControlledBar) {
    CharCliMsgSkillCopies add = {219, SKILL_B, 3};
    CharCliSkillsOnAddCopies(m_skills, &add);
    Bar(AGENT, {SKILL_B, SKILL_B, SKILL_B}, {0, 1, 2});
    m_broadcasts.clear();
    // Takes copy 1 out of the three copies of 41 and gives one copy of 40. The bar slots held 41
    // copies 0, 1 and 2; they end as 41 copy 0, 40 copy 0 and 41 copy 1, so copy numbers stay
    // without gaps.
    CharCliMsgSkillReplace replace = {213, SKILL_A, SKILL_B, 1};
    CharCliSkillsOnReplaceCopy(m_skills, &replace);
    EXPECT_EQ(CharCliSkillInvGetCopies(m_skills, SKILL_A), 1u);
    EXPECT_EQ(CharCliSkillInvGetCopies(m_skills, SKILL_B), 2u);
    EXPECT_EQ(Slot(1).skill, SKILL_A);
    EXPECT_EQ(Slot(2).copy, 1u);   // the higher copy moved down
    EXPECT_EQ(m_broadcasts, (std::vector<CBroadcast>{{UI_MSG_SKILL_INV_ADDED, {SKILL_A, 0, ~0u}},
                                                     {UI_MSG_SKILL_INV_REMOVED, {SKILL_B, 1}},
                                                     {UI_MSG_HOTKEY_BAR, {AGENT}},
                                                     {UI_MSG_SKILL_REPLACED, {SKILL_A}}}));
}

// Server data never ends the program: each broken record is logged under its operation's name
// and changes nothing.
TEST_F(CharCliSkillBar, BrokenServerRecordsAreLoggedAndDropped) {
    // Two copies of 41 make copy 2 the first one not held, and two copies of 13 make it a target
    // that is already held. The replacement cases below need both.
    CharCliMsgSkillCopies add = {219, SKILL_B, 2};
    CharCliSkillsOnAddCopies(m_skills, &add);
    add.skill = SKILL_PLAIN;
    CharCliSkillsOnAddCopies(m_skills, &add);
    Bar(AGENT, {SKILL_A, SKILL_B});
    Warnings();
    m_broadcasts.clear();
    struct Case {
        const char* operation;
        std::function<void()> send;
    };
    const Case cases[] = {
        {"CharCliHotKeySetToggle",
         [&] {
             // Slot 8 equals CHAR_SKILL_HOTKEYS, one past the last slot.
             CharCliMsgHotKeyToggle msg = {99, AGENT, 8, 1};
             CharCliSkillsOnHotKeyToggle(m_skills, &msg);
         }},
        {"CharCliHotKeyServerSet",
         [&] {
             CharCliMsgHotKeyServerSet msg = {216, AGENT, 200, SKILL_A, 0};
             CharCliSkillsOnHotKeySet(m_skills, &msg);
         }},
        {"CharCliHotKeyServerSet",
         [&] {
             // The slot is valid here, so the skill id alone must cause the refusal.
             CharCliMsgHotKeyServerSet msg = {216, AGENT, 1, CONST_SKILLS, 0};
             CharCliSkillsOnHotKeySet(m_skills, &msg);
         }},
        {"CharCliHotKeyServerBar",
         [&] {
             // The first skill is valid and the create flag is set, yet one bad id drops the whole
             // record. Slot 1 must still hold 41 at the end, so the old bar may not be cleared
             // before the ids are checked.
             Bar(AGENT, {SKILL_A, 60000});
         }},
        {"CharCliSkillInvAddCopies",
         [&] {
             CharCliMsgSkillCopies msg = {219, SKILL_A, 0};
             CharCliSkillsOnAddCopies(m_skills, &msg);
         }},
        {"CharCliSkillInvReplaceCopy",   // the same skill
         [&] {
             CharCliMsgSkillReplace msg = {213, SKILL_B, SKILL_B, 0};
             CharCliSkillsOnReplaceCopy(m_skills, &msg);
         }},
        {"CharCliSkillInvReplaceCopy",   // a negative copy
         [&] {
             CharCliMsgSkillReplace msg = {213, SKILL_A, SKILL_B, 0xFFFFFFFF};
             CharCliSkillsOnReplaceCopy(m_skills, &msg);
         }},
        {"CharCliSkillInvReplaceCopy",   // a copy not held
         [&] {
             CharCliMsgSkillReplace msg = {213, SKILL_A, SKILL_B, 2};
             CharCliSkillsOnReplaceCopy(m_skills, &msg);
         }},
        {"CharCliSkillInvReplaceCopy",   // a target already held in copies
         [&] {
             CharCliMsgSkillReplace msg = {213, SKILL_PLAIN, SKILL_B, 0};
             CharCliSkillsOnReplaceCopy(m_skills, &msg);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        c.send();
        std::vector<std::string> lines = Warnings();
        // Must be an ASSERT, since the next line reads lines[0].
        ASSERT_EQ(lines.size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this tests that the
        // line begins with the operation's name.
        EXPECT_EQ(lines[0].rfind(c.operation, 0), 0u) << lines[0];
    }
    // Checked once after all the cases, so a change made by any of them that is not undone shows
    // up here.
    EXPECT_TRUE(m_broadcasts.empty());
    EXPECT_EQ(Slot(0).skill, SKILL_A);
    EXPECT_EQ(Slot(1).skill, SKILL_B);
    EXPECT_EQ(CharCliSkillInvGetCopies(m_skills, SKILL_B), 2u);
    EXPECT_EQ(CharCliHotKeyGetToggle(m_skills, AGENT, 0), 0u);
}

}   // namespace
