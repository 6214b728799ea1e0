// The account client through its game messages: features, flags, skills and PvP unlock entries,
// the broadcasts the windows hear, and the server's mistakes it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/agent/AgentRecords.h"
#include "net/game/GcGameChannel.h"
#include "platform/stub/Stub.h"
#include "qv/account/AccountCli.h"
#include "qv/account/AccountCliInt.h"
#include "qv/item/ItemCli.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"

namespace {

// Feeds server messages to the account client and checks its state, its getters and the broadcasts
// that follow. Msg, Words and Unlock each build a record, and Send passes it through a test driver
// to the handlers that m_messages registered. Record turns a broadcast into one line in s_seen,
// which TakeSeen hands over and empties, so tests compare whole sequences, silence included.
// Several tests also look straight into the client's arrays, because how entries are stored is
// part of what they pin down.
class AccountCliTest : public testing::Test {
protected:
    // Static because Record, installed as a plain proc, has no fixture to reach.
    static inline std::vector<std::string> s_seen;

    // A broadcast as text: its id in hex and its payload's words (a word travels as the payload).
    static void Record(uint32_t msgId, void* payload) {
        char text[16];
        snprintf(text, sizeof text, "%x", msgId);
        std::string line = text;
        // Reads the payload as an array of 32-bit words. The count must match the message, since
        // nothing here knows the payload's real size.
        auto words = [&](uint32_t count) {
            const auto* w = static_cast<const uint32_t*>(payload);
            for (uint32_t index = 0; index < count; ++index)
                line += " " + std::to_string(w[index]);
        };
        switch (msgId) {
            case ACCOUNT_UI_MSG_FEATURE:
                words(3);
                break;
            case ACCOUNT_UI_MSG_UNLOCK_HERO:
                words(4);
                break;
            case ACCOUNT_UI_MSG_UNLOCK_SKILL:
                words(2);
                break;
            // This payload holds a name pointer, whose value would differ from run to run, so the
            // line says only whether a name came with it.
            case ACCOUNT_UI_MSG_UNLOCK_PVP: {
                const auto& unlock = *static_cast<const AccountMsgUnlockPvp*>(payload);
                line += " " + std::to_string(unlock.index) + (unlock.name ? " named" : " unnamed");
                break;
            }
            // For these the id alone is recorded.
            case ACCOUNT_UI_MSG_FLAGS:
            case ACCOUNT_UI_MSG_SKILLS:
            case ACCOUNT_UI_MSG_UNLOCKS:
            case ACCOUNT_UI_MSG_TEXT:
                break;
            default:
                // A message not listed above is taken to carry a single value in the payload
                // itself, so it must not be dereferenced. A message with a structure needs its own
                // case.
                line += " " + std::to_string(FrameMsgValue(payload));
        }
        s_seen.push_back(line);
    }

    void SetUp() override {
        static const bool s_registered = [] {
            AcctCliRegisterProps();
            ItemCliRegisterProps();
            return true;
        }();
        (void)s_registered;
        s_seen.clear();
        AccountCliSetBroadcastProc(Record);
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }

    void TearDown() override {
        // Runs while the context is still current; the context is then cleared and destroyed.
        AgentClearAll(1);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        AccountCliSetBroadcastProc(nullptr);
        StubTakeCalls();
    }

    static void Send(const CGcRecord& record) {
        // A new driver for each record, so no driver state carries over from one message to the
        // next.
        CGcTestDriver driver;
        EXPECT_TRUE(driver.Send(record));
    }
    static void Msg(uint32_t id, std::initializer_list<uint32_t> fields) {
        CGcRecord record(id);
        for (uint32_t field : fields)
            record.U32(field);
        Send(record);
    }
    static void Words(uint32_t id, const std::vector<uint32_t>& words, uint32_t most) {
        // Sizes are given in bytes: three words with a limit of 8 make 12 bytes out of at most 32.
        Send(CGcRecord(id).Counted(uint32_t(words.size()), words.data(), uint32_t(words.size() * 4),
                                   most * 4));
    }
    // s2c 25 (own at once) or 26 (staged) with its code words.
    static void Unlock(uint32_t unlockIndex, const std::vector<uint32_t>& code, bool quiet = true,
                       uint32_t id = ACCOUNT_MSG_UNLOCK) {
        CGcRecord record(id);
        record.U32(unlockIndex);
        // The staged form has no quiet field, so the argument has no effect there.
        if (id == ACCOUNT_MSG_UNLOCK)
            record.U32(quiet);
        record.U32(uint32_t(code.size()));
        for (uint32_t word : code)
            record.U32(word);
        // The message holds a fixed array of 64 words: a two-word code is followed by 62 zero
        // words, 248 bytes. The code must not be longer than 64 words, or the subtraction would
        // wrap.
        record.Zeros(uint32_t(64 - code.size()) * 4);   // the items past the count
        Send(record);
    }
    static std::vector<std::string> TakeSeen() { return std::exchange(s_seen, {}); }
    static const AccountClient::CUnlocks& Unlocks() { return AccountCliCtx().unlocks; }
    static std::vector<uint32_t> WordsOf(const TArray<uint32_t>& words) {
        return std::vector<uint32_t>(words.begin(), words.end());
    }

    // A member, so the handlers are registered before SetUp and stay until after TearDown.
    CGcTestRegistration m_messages{ACCOUNT_MSG_FEATURE, AccountCliRegisterMessages};
    PropContext* m_context = nullptr;
};

TEST_F(AccountCliTest, FeaturesKeepTheirOrderAndNeverOverdraw) {
    Msg(ACCOUNT_MSG_FEATURE, {40, 3, 1});
    Msg(ACCOUNT_MSG_FEATURE, {7, 2, 5});   // smaller than all others: inserted first
    // Updates the existing entry for 40 instead of adding one, which is why the count below stays
    // 2. The fields are feature, total and used.
    Msg(ACCOUNT_MSG_FEATURE, {40, 4, 1});
    EXPECT_EQ(TakeSeen(),
              (std::vector<std::string>{"10000001 40 3 1", "10000001 7 2 5", "10000001 40 4 1"}));
    EXPECT_EQ(AccountCliCtx().features[0].feature, 7u);
    EXPECT_EQ(AccountCliCtx().features.Count(), 2u);
    // For 40 the last message counts: total 4, used 1, available 3. For 7, 2 minus 5 gives 0
    // instead of wrapping to a huge unsigned number. An unknown feature also answers 0.
    EXPECT_EQ(AccountCliGetFeatureCount(40), 4u);
    EXPECT_EQ(AccountCliGetFeatureAvailable(40), 3u);
    EXPECT_EQ(AccountCliGetFeatureCount(7), 2u);
    EXPECT_EQ(AccountCliGetFeatureAvailable(7), 0u);   // used > total
    EXPECT_EQ(AccountCliGetFeatureAvailable(8), 0u);

    // Leaving the game forgets the features but not the account's unlocks.
    Msg(ACCOUNT_MSG_SKILL_SET, {12, 1});
    // The skill set just before must still be readable after this reset, while the feature amounts
    // are gone.
    AccountCliReset();
    EXPECT_EQ(AccountCliGetFeatureCount(40), 0u);
    const CBitArray* skills = nullptr;
    EXPECT_TRUE(AccountCliGetSkillUnlockBits(&skills)->BitTest(12));
}

TEST_F(AccountCliTest, FlagsAndSkillsFollowTheServer) {
    // Fills 160 flags first, so the shorter list that follows has bits to clear; without this the
    // checks on 96 and 128 would prove nothing.
    Words(ACCOUNT_MSG_FLAGS, {~0u, ~0u, ~0u, ~0u, ~0u}, 8);
    Words(ACCOUNT_MSG_FLAGS, {1, 2, 4}, 8);   // three words: every flag from 96 up is clear
    EXPECT_EQ(WordsOf(Unlocks().accountBits), (std::vector<uint32_t>{1, 2, 4}));
    EXPECT_FALSE(Unlocks().accountBits.BitTest(96));
    EXPECT_FALSE(Unlocks().accountBits.BitTest(128));
    // Flag 100 lies in word 3, past the three words now held, so the array has to grow for it.
    Msg(ACCOUNT_MSG_FLAG_SET, {100, 9, 10, 11, 0});
    Msg(ACCOUNT_MSG_FLAG_SET, {101, 9, 10, 11, 1});   // quiet
    // Flag 33 is bit 1 of word 1, which the value 2 had set above.
    Msg(ACCOUNT_MSG_FLAG_CLEAR, {1 + 32});
    EXPECT_TRUE(Unlocks().accountBits.BitTest(100));
    EXPECT_TRUE(Unlocks().accountBits.BitTest(101));
    EXPECT_FALSE(Unlocks().accountBits.BitTest(33));

    // 0x10 sets skill 4, the one that is cleared below.
    Words(ACCOUNT_MSG_SKILLS, {0x10}, 128);
    Msg(ACCOUNT_MSG_SKILL_SET, {3432, 0});
    Msg(ACCOUNT_MSG_SKILL_SET, {5, 1});
    Msg(ACCOUNT_MSG_SKILL_CLEAR, {4});
    const CBitArray* skills = nullptr;
    AccountCliGetSkillUnlockBits(&skills);
    EXPECT_TRUE(skills->BitTest(3432));
    EXPECT_TRUE(skills->BitTest(5));
    EXPECT_FALSE(skills->BitTest(4));
    // Two flag lists, flag 100, the clearing of 33, the skill list, skill 3432 and the clearing of
    // 4. Flag 101 and skill 5 were sent quiet and leave no line, though their bits are set.
    EXPECT_EQ(TakeSeen(), (std::vector<std::string>{"100000bd", "100000bd", "100000bc 100 9 10 11",
                                                    "100000a5 33", "100000c2", "100000c1 3432 0",
                                                    "100000a7 4"}));
}

TEST_F(AccountCliTest, OwningAnEntryTwiceReusesItsWordsWhenTheCountIsTheSame) {
    Unlock(30, {1, 2});
    const size_t size = Unlocks().owned.data.Count();
    // Same count of two, so the words are overwritten where they lie and the array does not grow.
    Unlock(30, {3, 4});
    EXPECT_EQ(Unlocks().owned.data.Count(), size);
    EXPECT_EQ(WordsOf(Unlocks().owned.data), (std::vector<uint32_t>{3, 4}));
    Unlock(30, {5, 6, 7});
    // Three words do not fit into the old two, so they are appended at offset 2. The old pair
    // stays in the array unreferenced, which makes 5 words in all and still a single index entry.
    EXPECT_EQ(Unlocks().owned.data.Count(), size + 3);
    ASSERT_EQ(Unlocks().owned.index.Count(), 1u);
    EXPECT_EQ(Unlocks().owned.index[0].start, 2u);
    EXPECT_EQ(Unlocks().owned.index[0].count, 3u);
    Unlock(10, {8});   // sorted in front
    EXPECT_EQ(Unlocks().owned.index[0].unlockIndex, 10u);

    // Removing an entry that is not owned does nothing; an owned one goes with its index entry.
    Msg(ACCOUNT_MSG_UNLOCK_REMOVE, {11});
    Msg(ACCOUNT_MSG_UNLOCK_REMOVE, {30});
    // What remains is entry 10. The broadcast check below shows that the attempt to remove 11 was
    // silent.
    EXPECT_EQ(Unlocks().owned.index.Count(), 1u);
    const CBitArray* bits = nullptr;
    EXPECT_FALSE(AccountCliGetUnlockBits(&bits)->BitTest(30));
    EXPECT_EQ(TakeSeen(), (std::vector<std::string>{"100000a6 30"}));

    // The composed name of an owned entry and of one the account lacks.
    Unlock(31, {0x22000000 | 5}, false);
    EXPECT_EQ(TakeSeen(), (std::vector<std::string>{"100000be 31 named"}));
    const char16_t* name = nullptr;
    const char16_t* info = nullptr;
    // The account does not own 200, but a name still comes back, so windows can label entries that
    // are locked.
    AccountCliUnlockGetName(200, 0, &name, &info);
    EXPECT_NE(name, nullptr);
}

TEST_F(AccountCliTest, StagedListReplacesTheOwnedOneOnlyWhenCommitted) {
    Unlock(5, {1});
    // Goes into the separate staging list. Until the commit, the getters answer from the owned
    // list and nothing is broadcast.
    Unlock(7, {2, 3}, true, ACCOUNT_MSG_UNLOCK_STAGE);
    Unlock(9, {4}, true, ACCOUNT_MSG_UNLOCK_STAGE);
    const CBitArray* bits = nullptr;
    AccountCliGetUnlockBits(&bits);
    EXPECT_TRUE(bits->BitTest(5));
    EXPECT_FALSE(bits->BitTest(7));
    EXPECT_EQ(AccountCliUnlocksComplete(), 0u);
    EXPECT_TRUE(TakeSeen().empty());

    Msg(ACCOUNT_MSG_UNLOCK_COMMIT, {});
    AccountCliGetUnlockBits(&bits);
    EXPECT_FALSE(bits->BitTest(5));
    EXPECT_TRUE(bits->BitTest(7));
    EXPECT_TRUE(bits->BitTest(9));
    // The staged words in the order they arrived, with nothing of entry 5's word 1: the commit
    // replaces the list and does not merge it.
    EXPECT_EQ(WordsOf(Unlocks().owned.data), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_EQ(Unlocks().staging.index.Count(), 0u);
    EXPECT_EQ(AccountCliUnlocksComplete(), 1u);
    EXPECT_EQ(TakeSeen(), (std::vector<std::string>{"100000fa"}));

    // A leave frees what was being staged.
    Unlock(11, {5}, true, ACCOUNT_MSG_UNLOCK_STAGE);
    AccountCliReset();
    // Had entry 11 outlived the reset, this commit would have made it owned and the count would be
    // 1.
    Msg(ACCOUNT_MSG_UNLOCK_COMMIT, {});
    EXPECT_EQ(Unlocks().owned.index.Count(), 0u);
}

// The server sizes no bit array past its table, and names no entry the client lacks. (Flag
// indexes travel in a byte: the wire holds them below 256.)
TEST_F(AccountCliTest, IndexesPastTheTablesAreLoggedAndDropped) {
    CTestLogLines log;
    struct Case {
        std::function<void()> send;
        const char* logged;
    };
    const Case cases[] = {
        {[] {
             // A skill list here has at most 128 words, which is bits 0 to 4095, so 4096 is
             // already past it.
             Msg(ACCOUNT_MSG_SKILL_SET, {4096, 0});
         },
         "AccountCliSkillSet"},
        {[] { Msg(ACCOUNT_MSG_SKILL_CLEAR, {0xFFFF}); }, "AccountCliSkillClear"},
        {[] { Unlock(390, {1}, false); }, "AccountCliUnlockOwn"},
        {[] { Unlock(390, {1}, true, ACCOUNT_MSG_UNLOCK_STAGE); }, "AccountCliUnlockStage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // Drops earlier lines, so a match found after the send belongs to this case.
        log.Take();
        c.send();
        EXPECT_TRUE(log.TakeHas(c.logged));
        EXPECT_EQ(TakeSeen(), std::vector<std::string>{});
    }
    // Still zero: a refused index does not even make the arrays grow.
    EXPECT_EQ(Unlocks().accountBits.Count(), 0u);
    EXPECT_EQ(Unlocks().skillBits.Count(), 0u);
    EXPECT_EQ(Unlocks().owned.bits.Count(), 0u);
    EXPECT_EQ(Unlocks().staging.bits.Count(), 0u);

    // An owned entry whose index entry is gone: the removal is refused, nothing else changes.
    Unlock(40, {1});
    // Breaks the agreement between the bits and the index on purpose: bit 40 stays set while its
    // index entry is gone.
    AccountCliCtx().unlocks.owned.index.Release();
    log.Take();
    Msg(ACCOUNT_MSG_UNLOCK_REMOVE, {40});
    EXPECT_FALSE(log.Take().empty());
    // The bit remains and no window is told, so a refused removal leaves no half-done change.
    EXPECT_TRUE(Unlocks().owned.bits.BitTest(40));
    EXPECT_TRUE(TakeSeen().empty());
}

// s2c 19 to 21 are not the account's: the channel refuses them as it would any unknown id.
TEST_F(AccountCliTest, UndefinedAccountIdsStayUnregistered) {
    // The fixture has registered the account's messages by now, so an empty lookup means these ids
    // really have no handler.
    for (uint32_t id : {19u, 20u, 21u})
        EXPECT_EQ(MsgTableFind(GC_GAME_TABLE, GC_GAME_TABLE_SIZE, MSG_DIR_TO_CLIENT, id), nullptr);
}

}   // namespace
