// The party client: parties built from the server's messages and what its getters see of them,
// the membership lock and the enter state, the requests' result codes, the invitation lists, the
// search table, and the server's faults it logs and drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/Prop.h"
#include "engine/frame/Frame.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/comm/tests/CommDouble.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/party/cli/tests/support/PartyCliTesting.h"

// Named: the module's test files build as one unit.
namespace party_cli_test {
namespace {

// Drives the party client with server messages and checks it through its getters, the broadcasts
// kept in s_seen and the commands kept in s_sent. The fixture installs both recorders and a new
// property context around each test. Its helpers build records and pass them to the game channel's
// test driver, from whole parties down to single messages. Preparing a test is recorded too, so
// tests that need a clean record clear it just before the step they examine. Party 0 in a getter
// or message stands for the own party.
constexpr uint32_t OWN = 5;     // the own party's id
constexpr uint32_t OTHER = 9;   // another party

// Words and text are filled only for the messages Record decodes; for the others the id alone is
// kept.
struct Seen {
    uint32_t msgId;
    std::vector<uint32_t> words;
    std::u16string text;
};

class PartyCliTest : public testing::Test {
protected:
    // Static because the recorders are plain functions without a fixture to reach. The contents
    // would outlive a test, so SetUp clears them.
    static inline std::vector<Seen> s_seen;
    static inline std::vector<std::vector<uint32_t>> s_sent;

    // The registration is done once for the suite, while the context is made anew for each test.
    static void SetUpTestSuite() { PartyCliTestRegister(); }

    void SetUp() override {
        s_seen.clear();
        s_sent.clear();
        PartyCliSetBroadcastProc(Record);
        PartyCliSetSendProc([](const void* record, uint32_t bytes) {
            const auto* words = static_cast<const uint32_t*>(record);
            // The words are copied because the sender's record is often a local that is gone after
            // the call. Word 0 is the command id, and texts appear as packed pairs of characters.
            s_sent.emplace_back(words, words + bytes / 4);
        });
        CommDoubleRecordTexts(true);
        // The recorders are in place before the context exists and stay until it is destroyed, so
        // nothing told in between is missed.
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }

    void TearDown() override {
        // The context is deselected before it is destroyed, so no current context is left pointing
        // at freed memory.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        CommDoubleRecordTexts(false);
        PartyCliSetBroadcastProc(nullptr);
        PartyCliSetSendProc(nullptr);
    }

    // The broadcasts the tests read, with their words and texts.
    static void Record(uint32_t msgId, void* payload) {
        Seen seen{msgId, {}, {}};
        // A null text is kept as an empty one, so a test cannot tell the two apart.
        const auto text = [&seen](const char16_t* t) { seen.text = t ? t : u""; };
        switch (msgId) {
            case PARTY_UI_MSG_SEARCH_CLOSED:
            case PARTY_UI_MSG_ENTER_WAIT:
            case UI_MSG_TRAVEL_RESULT:
                // These three messages are read through the single-value payload of
                // PARTY_UI_MSG_ENTER_WAIT. A message with another payload must not join this
                // group.
                seen.words = {FrameBroadcastRead<PARTY_UI_MSG_ENTER_WAIT>(payload)->value};
                break;
            case UI_MSG_TRAVEL_ANSWER: {
                const auto* answer = FrameBroadcastRead<UI_MSG_TRAVEL_ANSWER>(payload);
                seen.words = {answer->channel};
                text(answer->text);
                break;
            }
            case PARTY_UI_MSG_TRAVEL_ANSWER: {
                const auto* answer = FrameBroadcastRead<PARTY_UI_MSG_TRAVEL_ANSWER>(payload);
                seen.words = {answer->code, answer->kind};
                text(answer->text);
                break;
            }
            case PARTY_UI_MSG_SEARCH_REMOVED:
            case PARTY_UI_MSG_SEARCH_REQUEST_GONE:
                // Both payloads hold one search id and are read through the same type.
                seen.words = {FrameBroadcastRead<PARTY_UI_MSG_SEARCH_REMOVED>(payload)->value};
                break;
            case PARTY_UI_MSG_INVITATION_GONE: {
                const auto* gone = FrameBroadcastRead<PARTY_UI_MSG_INVITATION_GONE>(payload);
                // The party comes first, then the reason it left the list.
                seen.words = {gone->party, gone->value};
                break;
            }
            default:
                break;
        }
        s_seen.push_back(seen);
    }
    // The ids in the order they were told, for tests where the order itself is the rule.
    static std::vector<uint32_t> Ids() {
        std::vector<uint32_t> ids;
        for (const Seen& seen : s_seen)
            ids.push_back(seen.msgId);
        return ids;
    }
    // Keeps the order of the matches and drops the rest, so unrelated broadcasts do not break a
    // test that counts one kind.
    static std::vector<Seen> Only(uint32_t msgId) {
        std::vector<Seen> only;
        for (const Seen& seen : s_seen)
            if (seen.msgId == msgId)
                only.push_back(seen);
        return only;
    }

    static void Send(const CGcRecord& record) {
        CGcTestDriver driver;
        // Holds for messages the client drops as well: a server fault must not make the dispatch
        // fail.
        EXPECT_TRUE(driver.Send(record));
    }
    // Suits only messages made of 32-bit fields; those with a text are built by hand with
    // CGcRecord.
    static void Words(uint32_t id, const std::vector<uint32_t>& words) {
        CGcRecord record(id);
        for (uint32_t word : words)
            record.U32(word);
        Send(record);
    }
    // A party built whole: its players, then the own party set when it is ours.
    static void Build(uint32_t party, std::initializer_list<uint32_t> players) {
        Words(PARTY_MSG_BUILD_BEGIN, {party});
        for (uint32_t player : players)
            Words(PARTY_MSG_PLAYER_ADD, {party, player, 0});
        // The adds between begin and end go to the party under construction. The 0 after the
        // player is the flags word.
        Words(PARTY_MSG_BUILD_END, {party});
    }
    static void Own(std::initializer_list<uint32_t> players, bool leader = true) {
        Build(OWN, players);
        // Comes after the build, so that the party the message names already exists. The second
        // word says whether we lead it.
        Words(PARTY_MSG_OWN_PARTY, {OWN, leader ? 1u : 0u});
    }
    // The last word is 0 here. BattlesOfUnknownTournamentsStayHidden sends its own record to put
    // 12 there.
    static void Battle(uint32_t id, uint32_t type) {
        Send(CGcRecord(PARTY_MSG_BATTLE_ADD)
                 .U32(id)
                 .U32(type)
                 .Text(u"Arena", 32)
                 .U32(1)
                 .U32(2)
                 .U32(0));
    }
    // Each number equals the suffix of the field it lands in, value2 to value7 and value10 to
    // value13. The two texts take places 8 and 9, so a shifted field is easy to spot.
    static void SearchEntry(uint32_t searchId) {
        Send(CGcRecord(PARTY_MSG_SEARCH_ENTRY)
                 .U32(searchId)
                 .U32(2)
                 .U32(3)
                 .U32(4)
                 .U32(5)
                 .U32(6)
                 .U32(7)
                 .Text(u"Looking for a party", 32)
                 .Text(u"Aster Vale", 20)
                 .U32(10)
                 .U32(11)
                 .U32(12)
                 .U32(13));
    }

    PropContext* m_context = nullptr;
};

// A rebuilt party takes the new players, heroes and henchmen silently and keeps its team agents;
// its slots follow. Adds for the party under construction tell nobody.
TEST_F(PartyCliTest, ARebuildReplacesMembersKeepsTeamAgentsAndTellsNobody) {
    Own({1, 2});
    Send(CGcRecord(PARTY_MSG_HENCHMAN_ADD).U32(OWN).U32(70).Text(u"Guard", 20).U32(1).U32(2));
    // The team agent is set locally and not by a server message, so a rebuild has no new value for
    // it and must carry it over.
    PartyCliSetTeamAgent(0, 80);
    // Building the first party and adding to it may tell the screens; only the rebuild has to be
    // silent.
    s_seen.clear();

    Words(PARTY_MSG_BUILD_BEGIN, {OWN});
    // Flags 0x7 arrive and 0x3 is expected below, since 0x7 without bit 0x4 is 0x3.
    Words(PARTY_MSG_PLAYER_ADD, {OWN, 3, 0x7});
    Words(PARTY_MSG_HERO_ADD, {OWN, 3, 60, 4, 9});
    Send(CGcRecord(PARTY_MSG_HENCHMAN_ADD).U32(OWN).U32(71).Text(u"Scout", 20).U32(1).U32(2));
    Words(PARTY_MSG_BUILD_END, {OWN});
    EXPECT_TRUE(s_seen.empty());

    ASSERT_EQ(PartyCliGetPlayerCount(0), 1u);
    EXPECT_EQ(PartyCliGetPlayer(0, 0)->flags, 0x3u);   // bit 0x4 is never taken from the add
    EXPECT_EQ(PartyCliGetHenchmanCount(0), 1u);
    EXPECT_EQ(PartyCliGetHenchman(0, 0)->agentId, 71u);
    EXPECT_EQ(std::u16string(PartyCliGetHenchman(0, 0)->name), u"Scout");
    EXPECT_EQ(PartyCliGetTeamAgentCount(0), 1u);
    // Player 1 belonged to the replaced build, so the lookup by player must have been rebuilt too
    // and not keep the old slot.
    EXPECT_FALSE(PartyCliFindMemberByPlayer(0, 1));
    const PartyMemberSlot* slot = PartyCliFindMemberByPlayer(0, 3);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->slot, 0u);
    // Player 3, its hero, the henchman, the team agent.
    const PartyMemberSlot* hero = PartyCliFindMemberByAgent(0, 60);
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->slot, 1u);
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 71)->slot, 2u);
    EXPECT_EQ(PartyCliFindMemberByAgent(0, 80)->slot, 3u);
    // Four members fill slots 0 to 3, so 4 is the first null. Walks over the slots, such as
    // PartyCliGetEntryCount, rely on that end.
    EXPECT_FALSE(PartyCliGetMemberSlot(0, 4));
}

TEST_F(PartyCliTest, AHeroOfNoMemberIsFoundButHasNoSlot) {
    Own({1});
    // The owner is player 2, who is not in the party, and the hero id in the fourth word is 0. The
    // first gives the hero no slot, the second makes its removal silent.
    Words(PARTY_MSG_HERO_ADD, {0, 2, 61, 0, 0});
    uint32_t owner = 0;
    EXPECT_EQ(PartyCliFindHero(0, 61, &owner), 1u);
    EXPECT_EQ(owner, 2u);
    // The hero list and the slot list can differ: a hero found by PartyCliFindHero need not have a
    // member slot.
    EXPECT_FALSE(PartyCliFindMemberByAgent(0, 61));
    // A hero of id 0 leaves without a word.
    s_seen.clear();
    Words(PARTY_MSG_HERO_REMOVE, {0, 2, 61});
    // The hero is really gone; only the broadcast is left out.
    EXPECT_EQ(PartyCliGetHeroCount(0), 0u);
    EXPECT_TRUE(Only(PARTY_UI_MSG_HERO_REMOVED).empty());
}

// Position 0 is the player whose value was set last and is still non-zero; a player who leaves
// leaves the order.
TEST_F(PartyCliTest, PlayerOrderIsTheLatestNonZeroValue) {
    Own({1, 2, 3});
    PartyCliSetPlayerValue(1, 10);
    PartyCliSetPlayerValue(2, 20);
    PartyCliSetPlayerValue(3, 30);
    // After the three calls above the order is 3, 2, 1. Setting player 3 to 0 takes it out and
    // leaves 2, 1, so position 2 is empty.
    PartyCliSetPlayerValue(3, 0);
    ASSERT_TRUE(PartyCliGetMyPlayerByOrder(0));
    EXPECT_EQ(PartyCliGetMyPlayerByOrder(0)->playerId, 2u);
    EXPECT_EQ(PartyCliGetMyPlayerByOrder(1)->playerId, 1u);
    EXPECT_FALSE(PartyCliGetMyPlayerByOrder(2));
    // Player 1 moves up from position 1 to 0, so a departure leaves no gap in the order.
    Words(PARTY_MSG_PLAYER_REMOVE, {0, 2});
    EXPECT_EQ(PartyCliGetMyPlayerByOrder(0)->playerId, 1u);
    EXPECT_FALSE(PartyCliGetMyPlayerByOrder(1));
}

TEST_F(PartyCliTest, TheLockIsToldWhenHeldAndWhenFree) {
    Own({1});
    // The lock counts its holders. Two requests make 2, the first withdrawal leaves 1 and the lock
    // holds, the second leaves 0 and frees it.
    Words(PARTY_MSG_ENTER_REQUESTED, {});
    Words(PARTY_MSG_ENTER_REQUESTED, {});
    Words(PARTY_MSG_ENTER_WITHDRAWN, {});
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    // Three messages have arrived and only one broadcast, with value 1: the screens hear when the
    // lock is first taken, not at each change of the count.
    ASSERT_EQ(Only(PARTY_UI_MSG_SEARCH_CLOSED).size(), 1u);
    EXPECT_EQ(Only(PARTY_UI_MSG_SEARCH_CLOSED)[0].words, std::vector<uint32_t>{1});
    Words(PARTY_MSG_ENTER_WITHDRAWN, {});
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_FALSE(PartyCliIsEnterRequested());
    // Below 0 the server is wrong: nothing changes and nothing is told.
    s_seen.clear();
    // A third withdrawal against a count of 0. If the count wrapped below 0, the membership would
    // stay locked.
    Words(PARTY_MSG_ENTER_WITHDRAWN, {});
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_TRUE(Only(PARTY_UI_MSG_SEARCH_CLOSED).empty());
}

TEST_F(PartyCliTest, EnterStatesBetweenNonZeroValuesLockOnce) {
    Own({1});
    // State 2 is in progress but not yet committed; state 3 is committed. Both are non-zero, so
    // going from one to the other must not take the lock again.
    Send(CGcRecord(PARTY_MSG_ENTER_STATE).U32(2).U32(0).Text(u"", 122));
    EXPECT_FALSE(PartyCliIsEnterCommitted());
    Send(CGcRecord(PARTY_MSG_ENTER_STATE).U32(3).U32(0).Text(u"", 122));
    EXPECT_TRUE(PartyCliIsEnterCommitted());
    EXPECT_TRUE(PartyCliIsMembershipLocked());
    EXPECT_EQ(Only(UI_MSG_TRAVEL_RESULT).size(), 1u);
    EXPECT_EQ(Only(PARTY_UI_MSG_SEARCH_CLOSED).size(), 1u);
    EXPECT_TRUE(Only(PARTY_UI_MSG_REDIRECT_NOTICE).empty());   // an empty text tells nothing
    // A single return to 0 frees the lock, which shows that the two non-zero states took it only
    // once.
    Send(CGcRecord(PARTY_MSG_ENTER_STATE).U32(0).U32(0).Text(u"", 122));
    EXPECT_FALSE(PartyCliIsMembershipLocked());
    EXPECT_FALSE(PartyCliIsEnterInProgress());
}

// A refused request sends nothing and reports its code; the first that passes sends and makes
// the next one wait.
TEST_F(PartyCliTest, RequestsReportTheirCodes) {
    Own({1, 2}, false);
    // Refused because we do not lead; the leader message that follows removes this obstacle.
    PartyCliRequestEnter();
    Words(PARTY_MSG_LEADER, {1});
    Words(PARTY_MSG_ENTER_REQUESTED, {});
    // We lead now, but the enter is already requested, so this one is refused too. The withdrawal
    // after it clears the way.
    PartyCliRequestEnter();
    Words(PARTY_MSG_ENTER_WITHDRAWN, {});
    PartyCliRequestEnter();   // sent
    PartyCliRequestEnter();   // pending
    // Also meets the pending request, but a map entry reports through PARTY_UI_MSG_TRAVEL_ANSWER,
    // with a code and a kind, instead of UI_MSG_TRAVEL_ANSWER.
    PartyCliEnterMap(80, 0, 0);
    EXPECT_EQ(s_sent, (std::vector<std::vector<uint32_t>>{{PARTY_CMD_ENTER}}));
    const std::vector<Seen> travel = Only(PARTY_UI_MSG_TRAVEL_ANSWER);
    ASSERT_EQ(travel.size(), 1u);
    EXPECT_EQ(travel[0].words, (std::vector<uint32_t>{PARTY_RESULT_BUSY, 8}));
    EXPECT_EQ(travel[0].text, std::u16string(PartyCliGetErrorText(PARTY_RESULT_BUSY)));
    // The three are the request without leading, the one already requested and the one made while
    // another was pending. The request that was sent reports nothing here.
    EXPECT_EQ(Only(UI_MSG_TRAVEL_ANSWER).size(), 3u);
}

TEST_F(PartyCliTest, EnterCodesInOrderOfPrecedence) {
    // In the third case two obstacles hold at once, pending and not leading. Its expected code,
    // busy, shows that the pending test comes first.
    struct Case {
        const char* name;
        bool leader, requested, pending;
        uint32_t code;
    };
    for (const Case& c : {Case{"not the leader", false, false, false, PARTY_RESULT_NOT_LEADER},
                          Case{"already requested", true, true, false, PARTY_RESULT_REFUSED},
                          Case{"pending, not the leader", false, false, true, PARTY_RESULT_BUSY},
                          Case{"nothing in the way", true, false, false, PARTY_RESULT_OK}}) {
        SCOPED_TRACE(c.name);
        // A pending request or a lock from the case before would change the answer, so each case
        // starts from a reset client and builds its party again.
        PartyCliReset();
        Own({1}, c.leader);
        if (c.requested)
            Words(PARTY_MSG_ENTER_REQUESTED, {});
        // Cancelling leaves a request pending without needing leadership, which
        // PartyCliRequestEnter would demand.
        if (c.pending)
            PartyCliCancelEnter();
        // The preparation may itself send and tell, as the cancel does, so both records are
        // emptied just before the call under test.
        s_sent.clear();
        s_seen.clear();
        PartyCliRequestEnter();
        if (c.code == PARTY_RESULT_OK) {
            EXPECT_EQ(s_sent, (std::vector<std::vector<uint32_t>>{{PARTY_CMD_ENTER}}));
            continue;
        }
        EXPECT_TRUE(s_sent.empty());
        const std::vector<Seen> answers = Only(UI_MSG_TRAVEL_ANSWER);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].words, std::vector<uint32_t>{c.code});
    }
}

TEST_F(PartyCliTest, ARefusedMapEntryClearsTheTravelRequest) {
    Own({1});
    PartyCliEnterMap(80, 1, 2);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0], (std::vector<uint32_t>{PARTY_CMD_ENTER_MAP, 80, 1, 2}));
    // The server's answer to the map entry. Its index 3 comes back as the second word beside an OK
    // code, with the text fixed by the message.
    Words(PARTY_MSG_TRAVEL_INDEX, {3});
    const std::vector<Seen> answers = Only(PARTY_UI_MSG_TRAVEL_ANSWER);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].words, (std::vector<uint32_t>{PARTY_RESULT_OK, 3}));
    EXPECT_EQ(answers[0].text, std::u16string(TextEncode(2622)));
    // The answer cleared the pending bit: the next request goes.
    PartyCliEnterMapNone(4);
    // Had the pending bit stayed set, this request would be refused as busy and the last command
    // would still be the map entry.
    EXPECT_EQ(s_sent.back(), (std::vector<uint32_t>{PARTY_CMD_ENTER_NO_MAP, 4}));
}

TEST_F(PartyCliTest, LeavingAloneAndAnsweringWithoutLeadingSendNothing) {
    // One player who does not lead: leaving has nobody to leave, and accepting or inviting needs
    // the leader. The invitation from OTHER is there, so its absence cannot be why nothing is
    // sent.
    Own({1}, false);
    Build(OTHER, {7});
    Words(PARTY_MSG_INVITE_RECEIVED, {OTHER});
    PartyCliLeave();
    PartyCliAcceptInvite(OTHER);
    PartyCliInviteByName(u"Aster Vale");
    EXPECT_TRUE(s_sent.empty());
    // Only leadership changes here, so the same calls that sent nothing above now send.
    Words(PARTY_MSG_LEADER, {1});
    PartyCliAcceptInvite(OTHER);
    PartyCliInviteByName(u"A name longer than nineteen characters");
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[0], (std::vector<uint32_t>{PARTY_CMD_ACCEPT, OTHER}));
    // The name is cut to 19 characters and terminated.
    const auto* name = reinterpret_cast<const char16_t*>(&s_sent[1][1]);
    // The space after "than" is the 19th character, so it belongs to the expected text.
    EXPECT_EQ(std::u16string(name), u"A name longer than ");
}

TEST_F(PartyCliTest, InvitationListsLinkAndUnlinkWithTheirReasons) {
    Own({1});
    Build(OTHER, {7});
    Build(OTHER + 1, {8});
    // The two directions are kept apart: we invited OTHER, and OTHER + 1 invited us.
    Words(PARTY_MSG_INVITE_SENT, {OTHER});
    Words(PARTY_MSG_INVITE_RECEIVED, {OTHER + 1});
    // Player 7 is in the party we invited. Player 8 is in the one that invited us, which does not
    // count as invited.
    EXPECT_TRUE(PartyCliIsPlayerInvited(7));
    EXPECT_FALSE(PartyCliIsPlayerInvited(8));
    TArray<uint32_t> inviting, invited;
    PartyCliEnumInvitingParties(&inviting);
    PartyCliEnumInvitedParties(&invited);
    ASSERT_EQ(inviting.Count(), 1u);
    EXPECT_EQ(inviting[0], OTHER + 1);
    ASSERT_EQ(invited.Count(), 1u);
    s_seen.clear();
    Words(PARTY_MSG_SENT_CANCELLED, {OTHER});
    Words(PARTY_MSG_RECEIVED_DECLINED, {OTHER + 1});
    const std::vector<Seen> gone = Only(PARTY_UI_MSG_INVITATION_GONE);
    ASSERT_EQ(gone.size(), 2u);
    // The second word tells the reasons apart: 3 for an invitation we sent that was cancelled, 2
    // for a received one that was declined.
    EXPECT_EQ(gone[0].words, (std::vector<uint32_t>{OTHER, 3}));
    EXPECT_EQ(gone[1].words, (std::vector<uint32_t>{OTHER + 1, 2}));
    EXPECT_FALSE(PartyCliIsPlayerInvited(7));
}

TEST_F(PartyCliTest, ARemovedSearchEntryDropsItsRequestFirst) {
    SearchEntry(3);
    SearchEntry(4);
    const PartySearchEntry* entry = PartyCliGetSearchParty(3);
    SearchEntry(3);   // replaced in place
    // A second message for a known id overwrites the entry in its place, so a pointer held by a
    // screen stays good and shows the new values.
    EXPECT_EQ(PartyCliGetSearchParty(3), entry);
    // Must come before the request: a request that does not touch the own entry is ignored, and
    // setting the own entry empties both request sets.
    Words(PARTY_MSG_SEARCH_OWN, {3});
    // From 4 to the own entry 3, so it counts as received, under id 4.
    Words(PARTY_MSG_SEARCH_REQUEST_ADD, {4, 3});
    EXPECT_TRUE(PartyCliSearchHasRequestFrom(4));
    s_seen.clear();
    Words(PARTY_MSG_SEARCH_REMOVE, {4});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{PARTY_UI_MSG_SEARCH_REQUEST_GONE,
                                            PARTY_UI_MSG_SEARCH_REMOVED}));
    EXPECT_FALSE(PartyCliSearchHasRequestFrom(4));
    EXPECT_FALSE(PartyCliGetSearchParty(4));
    uint32_t index = 0;
    // The walk skips the empty slots 0 to 2, returns entry 3 and leaves the index at 4. Slot 4 is
    // still in the table but empty, so the next call returns null.
    EXPECT_EQ(PartyCliSearchNext(&index), entry);
    EXPECT_FALSE(PartyCliSearchNext(&index));
}

// What the server gets wrong is logged and dropped: nothing changes, nothing is told, and the
// program goes on.
TEST_F(PartyCliTest, TheServersFaultsAreDropped) {
    Own({1});
    Build(OTHER, {7});
    Battle(1, 0);
    // Entry 2 makes the table three slots long: id 1 below is an empty slot inside it, and id 500
    // lies past its end.
    SearchEntry(2);
    struct Case {
        const char* name;
        uint32_t id;
        std::vector<uint32_t> words;
    };
    // Each case is wrong in one way, such as an unknown party, an unknown player, a missing link
    // or an id past a table. They share one setup, so none may change what the next one relies on.
    const Case cases[] = {
        {"a build that was not begun", PARTY_MSG_BUILD_END, {OTHER + 1}},
        {"a battle past the table", PARTY_MSG_BATTLE_REMOVE, {200}},
        {"a player of an unknown party", PARTY_MSG_PLAYER_ADD, {OTHER + 3, 9, 0}},
        {"a flag of an unknown player", PARTY_MSG_PLAYER_FLAG4_CLEAR, {OTHER, 9}},
        {"a flag of an unknown player", PARTY_MSG_PLAYER_FLAG4_SET, {OTHER, 9}},
        {"a flag of an unknown party", PARTY_MSG_PLAYER_FLAG1_SET, {OTHER + 3, 7}},
        {"the ready flag of an unknown player", PARTY_MSG_PLAYER_READY, {OTHER, 9, 1}},
        {"an invitation of an unknown party", PARTY_MSG_INVITE_SENT, {OTHER + 3}},
        {"an unlink of an unlinked party", PARTY_MSG_SENT_ACCEPTED, {OTHER}},
        {"an unlink of an unlinked party", PARTY_MSG_RECEIVED_ACCEPTED, {OTHER}},
        {"search values past the table", PARTY_MSG_SEARCH_VALUES45, {500, 1, 1}},
        {"search values past the table", PARTY_MSG_SEARCH_VALUES67, {500, 1, 1}},
        {"a missing search entry", PARTY_MSG_SEARCH_REMOVE, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_seen.clear();
        Words(c.id, c.words);
        // PARTY_UI_MSG_BATTLES is the one broadcast tolerated; anything else told by a dropped
        // message fails the case.
        for (const Seen& seen : s_seen)
            EXPECT_EQ(seen.msgId, PARTY_UI_MSG_BATTLES) << std::hex << seen.msgId;
    }
    // Player 7 is still alone in OTHER with no flags set, and battle 1 is still there, so none of
    // the cases left a trace.
    EXPECT_EQ(PartyCliGetPlayerCount(OTHER), 1u);
    EXPECT_EQ(PartyCliGetPlayer(OTHER, 0)->flags, 0u);
    EXPECT_TRUE(PartyCliGetBattle(1));
    // A linked party may not link again.
    Words(PARTY_MSG_INVITE_SENT, {OTHER});
    // OTHER is already linked as invited by us. A party has one link at a time, so the received
    // invitation is dropped and the inviting list stays empty.
    Words(PARTY_MSG_INVITE_RECEIVED, {OTHER});
    TArray<uint32_t> inviting;
    PartyCliEnumInvitingParties(&inviting);
    EXPECT_EQ(inviting.Count(), 0u);
    // A second build drops the unfinished one.
    Words(PARTY_MSG_BUILD_BEGIN, {OTHER + 4});
    Words(PARTY_MSG_PLAYER_ADD, {OTHER + 4, 11, 0});
    // Party 14 begins while 13 is unfinished, which discards 13 with its player 11. The end for 13
    // then matches no build, and 14 ends without players, so player 11 did not slip into it.
    Words(PARTY_MSG_BUILD_BEGIN, {OTHER + 5});
    Words(PARTY_MSG_BUILD_END, {OTHER + 4});
    EXPECT_EQ(PartyCliGetPlayerCount(OTHER + 4), 0u);
    Words(PARTY_MSG_BUILD_END, {OTHER + 5});
    EXPECT_EQ(PartyCliGetPlayerCount(OTHER + 5), 0u);
    // The own party came through all of these faults unchanged.
    EXPECT_EQ(PartyCliGetPartyId(), OWN);
}

TEST_F(PartyCliTest, TablesTheServerGrowsAreCapped) {
    Own({1});
    // One hundred parties, 100 to 199, each invite us, and the list keeps 64.
    for (uint32_t party = 100; party < 200; ++party) {
        Build(party, {party});
        Words(PARTY_MSG_INVITE_RECEIVED, {party});
    }
    TArray<uint32_t> inviting;
    PartyCliEnumInvitingParties(&inviting);
    EXPECT_EQ(inviting.Count(), 64u);
    // Ids 1 to 1024 fill the table, and the 76 after them are dropped. Slot 0 stays empty, so the
    // cap counts entries and not the highest id.
    for (uint32_t entry = 1; entry <= 1100; ++entry)
        SearchEntry(entry);
    uint32_t index = 0, count = 0;
    while (PartyCliSearchNext(&index))
        ++count;
    EXPECT_EQ(count, 1024u);
    // 98 more players after player 1 would make 99; the party stops at 64.
    for (uint32_t player = 2; player < 100; ++player)
        Words(PARTY_MSG_PLAYER_ADD, {0, player, 0});
    EXPECT_EQ(PartyCliGetPlayerCount(0), 64u);
}

TEST_F(PartyCliTest, BattlesOfUnknownTournamentsStayHidden) {
    Own({1});
    // Only this one of the three battles may be listed. The next has type 6, and the last carries
    // 12 in its final word.
    Battle(2, 0);
    Battle(3, 6);
    Send(CGcRecord(PARTY_MSG_BATTLE_ADD).U32(4).U32(0).Text(u"Cup", 32).U32(1).U32(2).U32(12));
    // The two broadcasts belong to battles 2 and 4: a battle can be told and still be left out of
    // the list.
    EXPECT_EQ(Only(PARTY_UI_MSG_BATTLES).size(), 2u);   // type 6 is stored silently
    uint32_t index = 0;
    const PartyBattle* battle = PartyCliNextBattle(&index);
    ASSERT_TRUE(battle);
    EXPECT_EQ(battle->battleId, 2u);
    EXPECT_EQ(std::u16string(battle->name), u"Arena");
    // The walk ends after battle 2, so neither battle 3 nor battle 4 is offered.
    EXPECT_FALSE(PartyCliNextBattle(&index));
    // The reset must clear the battle table as well as the own party, whose id then reads 0.
    PartyCliReset();
    EXPECT_FALSE(PartyCliGetBattle(2));
    EXPECT_EQ(PartyCliGetPartyId(), 0u);
}

}   // namespace
}   // namespace party_cli_test
