/*
 * Plays the authentication server against the friends list. A test builds a notice, posts it
 * through the list's own event handler, then checks the records by lookup and the broadcasts in
 * s_heard. Requests going the other way collect in the fake client's friendCalls, and shown texts
 * come back as stub calls. The table and s_heard outlive a test, so SetUp empties both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/testing/Testing.h"
#include "engine/event/Event.h"
#include "engine/frame/tests/support/FrameFake.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/comm/CommCli.h"
#include "qv/comm/tests/CommDouble.h"
#include "qv/friend/Friend.h"
#include "qv/friend/tests/FriendEvents.h"
#include "qv/net/cli/GcApi.h"
#include "qv/net/cli/GcTransResult.h"
#include "qv/net/cli/tests/support/GcFake.h"

namespace {

// One broadcast, reduced to values while it is being delivered. The rename's name is copied
// because its payload holds only a pointer.
struct FriendHeard {
    uint32_t id;
    // Stays 0 for a refused request, which has no payload.
    uint32_t word0;         // the friend id, or the record's id, or the error
    uint32_t previous[2];   // a change's previous category and status
    std::u16string name;    // a rename's name
};

class FriendTest : public testing::Test {
protected:
    // Static because Frames is a nested struct with no pointer to the fixture.
    static inline std::vector<FriendHeard> s_heard;

    // The friends list's broadcasts go to s_heard; its server requests are the fake client's
    // friendCalls.
    struct Frames : CFrameFake {
        void FrameMsgBroadcast(uint32_t msgId, void* payload) override {
            FriendHeard heard = {msgId, 0, {}, {}};
            switch (msgId) {
                case FRIEND_UI_MSG_ADDED:
                    heard.word0 = static_cast<const FriendRecord*>(payload)->friendId;
                    break;
                case FRIEND_UI_MSG_REMOVED:
                    // The id travels in the pointer value itself; there is no object behind it to
                    // read.
                    heard.word0 = uint32_t(reinterpret_cast<uintptr_t>(payload));
                    break;
                case FRIEND_UI_MSG_RENAMED: {
                    const auto* msg = static_cast<const FriendMsgRenamed*>(payload);
                    heard.word0 = msg->error;
                    heard.name = msg->name;
                    break;
                }
                case FRIEND_UI_MSG_CHANGED: {
                    const auto* msg = static_cast<const FriendMsgChanged*>(payload);
                    heard.word0 = msg->record->friendId;
                    heard.previous[0] = msg->previousCategory;
                    heard.previous[1] = msg->previousStatus;
                    break;
                }
                // Other ids are still recorded, with the id alone, so an unexpected broadcast
                // shows up in the size and id checks.
                default:
                    break;
            }
            s_heard.push_back(heard);
        }
    };

    // The order matters: the table is constructed before it is cleared, and what was heard or
    // recorded is dropped last, so that a test sees only its own broadcasts and calls.
    void SetUp() override {
        FriendTableConstruct();
        CommDoubleRecordTexts(true);
        FriendTableClear();
        s_heard.clear();
        (void)StubTakeCalls();
    }
    // Runs before the fixture's members are destroyed, so the fakes still exist while the table is
    // cleared.
    void TearDown() override {
        FriendTableClear();
        CommDoubleRecordTexts(false);
    }

    template <typename Notice>
    static void Post(uint32_t code, const Notice& notice) {
        FriendTestPost(code, notice);
    }
    // Posts the server's answer to a category request. The key byte becomes the first of the
    // account key and the rest stay zero, so key 0 means a record without a key. The names are
    // copied without their terminator: the zeroed message supplies it, and a name must be shorter
    // than its array.
    static void Answer(uint32_t error, uint32_t category, uint8_t key, const char16_t* character,
                       const char16_t* name) {
        GcFriendResult msg{};
        msg.error = error;
        msg.type = category;
        msg.friendId[0] = key;
        std::char_traits<char16_t>::copy(msg.characterName, character,
                                         std::char_traits<char16_t>::length(character));
        std::char_traits<char16_t>::copy(msg.friendName, name,
                                         std::char_traits<char16_t>::length(name));
        Post(GC_CODE_FRIEND, msg);
    }
    // The counts by category, so {0, 1, 0, 0, 0} is a single friend. The loop stops below
    // FRIEND_CATEGORIES because the getter asserts that bound.
    static std::vector<uint32_t> Counts() {
        std::vector<uint32_t> counts;
        for (uint32_t category = 0; category < FRIEND_CATEGORIES; ++category)
            counts.push_back(FriendGetCategoryCount(category));
        return counts;
    }
    static std::vector<uint32_t> HeardIds() {
        std::vector<uint32_t> ids;
        for (const FriendHeard& heard : s_heard)
            ids.push_back(heard.id);
        return ids;
    }

    Frames m_frames;
    CGcFake m_servers;
};

TEST_F(FriendTest, CategoryAnswersAddMoveAndRemoveRecords) {
    Answer(0, 0, 9, u"Ann Char", u"Ann");   // category 0 for an unknown name: nothing
    Answer(0, 7, 9, u"Ann Char", u"Ann");   // no category for a new record either
    EXPECT_TRUE(s_heard.empty());
    EXPECT_EQ(Counts(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));

    Answer(0, 1, 9, u"Ann Char", u"Ann");
    const FriendRecord* ann = FriendFindByName(u"Ann");
    ASSERT_TRUE(ann);
    // A category answer carries no status, so a new record starts at 4, not known, rather than 0,
    // offline.
    EXPECT_EQ(ann->status, FRIEND_STATUSES);
    EXPECT_EQ(FriendFindByCharacter(u"Ann Char"), ann);
    uint8_t key[FRIEND_KEY_BYTES] = {9};
    EXPECT_EQ(FriendFindByGuid(key), ann);
    EXPECT_EQ(Counts(), (std::vector<uint32_t>{0, 1, 0, 0, 0}));

    // 1 -> 2 moves one count and renames the character; an unknown code leaves the category.
    Answer(0, 2, 9, u"Ann Two", u"Ann");
    EXPECT_EQ(Counts(), (std::vector<uint32_t>{0, 0, 1, 0, 0}));
    // The same pointer as before: the record is changed in place, and only the new character name
    // finds it.
    EXPECT_EQ(FriendFindByCharacter(u"Ann Two"), ann);
    EXPECT_EQ(FriendFindByCharacter(u"Ann Char"), nullptr);
    EXPECT_EQ(FriendIsIgnored(u"Ann Two"), 1u);
    Answer(0, 9, 9, u"Ann Two", u"Ann");
    EXPECT_EQ(Counts(), (std::vector<uint32_t>{0, 0, 1, 0, 0}));
    // One addition and two changes. The answer with code 9 is broadcast as well, though the
    // category stays 2, hence the previous category 2 in the last entry.
    ASSERT_EQ(s_heard.size(), 3u);
    EXPECT_EQ(HeardIds(), (std::vector<uint32_t>{FRIEND_UI_MSG_ADDED, FRIEND_UI_MSG_CHANGED,
                                                 FRIEND_UI_MSG_CHANGED}));
    EXPECT_EQ(s_heard[1].previous[0], 1u);
    EXPECT_EQ(s_heard[2].previous[0], 2u);

    // Copied now, because the record is gone after the next answer.
    const uint32_t id = ann->friendId;
    Answer(0, 0, 9, u"Ann Two", u"Ann");
    EXPECT_EQ(FriendFindByName(u"Ann"), nullptr);
    EXPECT_EQ(FriendFindByGuid(key), nullptr);
    EXPECT_EQ(Counts(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(s_heard.back().id, FRIEND_UI_MSG_REMOVED);
    EXPECT_EQ(s_heard.back().word0, id);

    // The freed id is the next record's.
    Answer(0, 1, 3, u"Bob", u"Bob");
    EXPECT_EQ(FriendFindByName(u"Bob")->friendId, id);
}

TEST_F(FriendTest, ARefusedCategoryRequestShowsItsTextAndChangesNothing) {
    Answer(0, 1, 9, u"Ann", u"Ann");
    s_heard.clear();
    Answer(2, 2, 9, u"Ann", u"Ann");
    EXPECT_EQ(HeardIds(), std::vector<uint32_t>{FRIEND_UI_MSG_REFUSED});
    EXPECT_EQ(FriendFindByName(u"Ann")->category, 1u);
    const char16_t* coded = TextEncodeParams(1646, 7, u"Ann", 0);
    // Taking the calls also empties the record, so the count after the second refusal is that
    // refusal's alone.
    EXPECT_EQ(StubTakeCalls(),
              std::vector<std::string>{"CommCliDisplayText(7, " + StubText(coded) + ")"});
    // A code without a text of its own still shows the name.
    Answer(24, 2, 9, u"Ann", u"Ann");
    EXPECT_EQ(StubTakeCalls().size(), 1u);
    EXPECT_EQ(s_heard.size(), 2u);
}

TEST_F(FriendTest, RenameAnswersAreBroadcastAndRenameOnlyWithoutError) {
    Answer(0, 1, 9, u"Ann Char", u"Ann");
    s_heard.clear();
    GcFriendRenameResult rename{};
    rename.error = 5;
    // The notice holds only the new name, so the key has to lead to the record.
    rename.friendId[0] = 9;
    std::char_traits<char16_t>::copy(rename.name, u"Annie", 5);
    Post(GC_CODE_FRIEND_RENAME, rename);
    EXPECT_EQ(HeardIds(), std::vector<uint32_t>{FRIEND_UI_MSG_RENAMED});
    EXPECT_EQ(s_heard[0].word0, 5u);
    EXPECT_EQ(s_heard[0].name, u"Annie");
    EXPECT_TRUE(FriendFindByName(u"Ann"));

    s_heard.clear();
    rename.error = 0;
    Post(GC_CODE_FRIEND_RENAME, rename);
    // The record's change is heard before the answer to the rename, so s_heard[0] holds the friend
    // id and not the error.
    EXPECT_EQ(HeardIds(), (std::vector<uint32_t>{FRIEND_UI_MSG_CHANGED, FRIEND_UI_MSG_RENAMED}));
    EXPECT_EQ(FriendFindByName(u"Ann"), nullptr);
    ASSERT_TRUE(FriendFindByName(u"Annie"));
    EXPECT_EQ(FriendFindByName(u"Annie")->friendId, s_heard[0].word0);
}

TEST_F(FriendTest, StatusAndLocationNoticesUpdateKnownRecordsOnly) {
    // Key 0 leaves the record without an account key; the status notice finds it by friend name
    // and fills in key 4.
    Answer(0, 1, 0, u"Ann", u"Ann");
    s_heard.clear();
    GcServerPairNotice status{};
    status.id[0] = 4;
    std::char_traits<char16_t>::copy(status.name1, u"Ann", 3);
    std::char_traits<char16_t>::copy(status.name2, u"Ann Now", 7);
    status.a = 2;
    Post(GC_CODE_SERVER_PAIR, status);
    const FriendRecord* ann = FriendFindByName(u"Ann");
    EXPECT_EQ(ann->status, 2u);
    EXPECT_EQ(ann->accountKey[0], 4u);
    EXPECT_EQ(FriendFindByCharacter(u"Ann Now"), ann);
    // 77 lies outside 0 to 3 and is stored as FRIEND_STATUSES.
    status.a = 77;
    Post(GC_CODE_SERVER_PAIR, status);
    EXPECT_EQ(ann->status, FRIEND_STATUSES);

    GcServerNameNotice location{};
    std::char_traits<char16_t>::copy(location.name, u"Ann", 3);
    location.a = 31;
    Post(GC_CODE_SERVER_NOTICE_A, location);
    EXPECT_EQ(ann->locationValue, 31u);
    // Two status notices and one location notice, each heard as one broadcast.
    EXPECT_EQ(s_heard.size(), 3u);

    // As long as the name it replaces, so nothing of "Ann" is left behind it.
    std::char_traits<char16_t>::copy(location.name, u"Zed", 3);
    Post(GC_CODE_SERVER_NOTICE_A, location);
    // The notice still carries key 4, by now Ann's, yet the unknown name keeps it from changing
    // her record.
    std::char_traits<char16_t>::copy(status.name1, u"Zed", 3);
    Post(GC_CODE_SERVER_PAIR, status);
    Post(u'-', location);   // not the list's
    EXPECT_EQ(s_heard.size(), 3u);
}

TEST_F(FriendTest, LocalEntriesStayOnTheClientAndOthersAskTheServer) {
    const FriendRecord* local = FriendAdd(u"Cy Char", u"Cy", 3);
    ASSERT_TRUE(local);
    // No server reports on a local entry; it starts as online with status 1.
    EXPECT_EQ(local->status, 1u);
    EXPECT_EQ(FriendAdd(u"Other", u"Cy", 4), local);   // present: unchanged, unbroadcast
    EXPECT_EQ(local->category, 3u);
    EXPECT_EQ(HeardIds(), std::vector<uint32_t>{FRIEND_UI_MSG_ADDED});
    // Null because the record comes only with the server's answer.
    EXPECT_EQ(FriendAdd(u"Dee Char", u"Dee", 1), nullptr);
    EXPECT_EQ(FriendAdd(u"Eve", u"Eve", 9), nullptr);

    // A local record moves to the server's list: asked by names, removed here.
    const uint32_t id = local->friendId;
    FriendSetCategory(id, 2);
    EXPECT_EQ(FriendFindByName(u"Cy"), nullptr);
    EXPECT_EQ(s_heard.back().id, FRIEND_UI_MSG_REMOVED);

    Answer(0, 1, 9, u"Fay", u"Fay");
    const uint32_t fay = FriendFindByName(u"Fay")->friendId;
    FriendSetCategory(fay, 4);
    FriendRename(fay, u"Faye");
    FriendRemove(fay);
    EXPECT_TRUE(FriendFindByName(u"Fay"));   // until the server answers
    // In order of the calls. The local add of Cy sends nothing. A category above 2 goes out as 3:
    // 9 for Eve, 4 for Fay. A removal is a change to category 0, and the 9 after "set" and
    // "rename" is the first byte of Fay's key.
    EXPECT_EQ(m_servers.friendCalls,
              (std::vector<std::string>{"add Dee Char Dee 1", "add Eve Eve 3", "add Cy Char Cy 2",
                                        "set 9 Fay 3", "rename 9 Faye", "set 9 Fay 0"}));
}

TEST_F(FriendTest, ThePlayersStatusIsSentAndClearedToUnknown) {
    FriendSetPlayerStatus(2);
    // Stored at once, without waiting for an answer.
    EXPECT_EQ(FriendGetPlayerStatus(), 2u);
    EXPECT_EQ(m_servers.friendCalls, (std::vector<std::string>{"status 2"}));
    FriendAdd(u"Cy", u"Cy", 3);
    FriendTableClear();
    // Clearing stores 4, a value the setter itself does not accept.
    EXPECT_EQ(FriendGetPlayerStatus(), FRIEND_STATUSES);
    EXPECT_EQ(Counts(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
    uint32_t next = 0;
    EXPECT_EQ(FriendNext(&next), nullptr);
}

// The calls run in a child process, so the table here is untouched. The second argument is a
// regular expression matched against the error output, hence the escaped stars and brackets. The
// numbers 4 and 5 are the first past their ranges, and id 1000 lies beyond an empty table.
TEST_F(FriendTest, BrokenCallsEndTheProcess) {
    EXPECT_DEATH(FriendSetPlayerStatus(4), "status < FRIEND_STATUSES");
    EXPECT_DEATH(FriendAdd(u"", u"Ann", 3), "characterName && \\*characterName");
    EXPECT_DEATH(FriendAdd(u"Ann", nullptr, 3), "friendName && \\*friendName");
    EXPECT_DEATH((void)FriendGet(1000), "friendId < m_array.Count\\(\\)");
    EXPECT_DEATH((void)FriendGetCategoryCount(5), "category < FRIEND_CATEGORIES");
}

}   // namespace
