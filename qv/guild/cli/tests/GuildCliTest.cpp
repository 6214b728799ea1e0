// The guild client through its game messages: the guild table and the alliance, the alliance
// table, the roster and its updates, invitations and their answers, the commands' rank tests, the
// announcement, the resets, and the server's data it refuses or caps.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/Prop.h"
#include "base/testing/Testing.h"
#include "engine/text/Text.h"
#include "platform/stub/Stub.h"
#include "qv/comm/tests/CommDouble.h"
#include "qv/guild/cli/GuildCliInt.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"

namespace {

using Lines = std::vector<std::string>;

// Drives the guild client from outside: tests send it server records and then check the getters,
// the broadcasts it made and the commands it sent. Record writes each broadcast into s_heard as
// one line, and the send hook copies each command into s_sent as words. Heard returns the lines so
// far and empties the list, so an expectation covers just what happened since the last call. SetUp
// and TearDown give each test its own property context, and the small senders such as Guild, Own
// and Link build one record each.
class GuildCliTest : public testing::Test {
protected:
    // Static because the broadcast and send hooks are plain functions without access to the
    // fixture object. The lists therefore outlive a test, and SetUp empties them.
    static inline Lines s_heard;   // "id word..." in hex and decimal
    static inline std::vector<std::vector<uint32_t>> s_sent;

    // A guild's key, told apart by its first byte.
    static GuildKey KeyOf(uint8_t first) {
        // Keys made from two different arguments differ in byte 0 alone, so comparing 16 bytes
        // tells them apart there.
        GuildKey key{};
        key[0] = first;
        key[15] = 0x5A;
        return key;
    }

    static void Record(uint32_t msgId, void* payload) {
        char text[16];
        // The low 16 bits of the message id in hex start the line, and payload words follow in
        // decimal: "c6 7" is the message whose low bits are 0xc6, with the word 7.
        snprintf(text, sizeof text, "%x", msgId & 0xFFFF);
        std::string line = text;
        auto word = [&](uint32_t value) { line += " " + std::to_string(value); };
        switch (msgId) {
            case GUILD_UI_MSG_LINK_ADDED:
                word(FrameBroadcastRead<GUILD_UI_MSG_LINK_ADDED>(payload)->link->guildId);
                break;
            case GUILD_UI_MSG_LINK_REMOVED:
                word(FrameBroadcastRead<GUILD_UI_MSG_LINK_REMOVED>(payload)->guildId);
                break;
            // Both messages are read through the MEMBER_REMOVED payload, so slot has to lie at the
            // same place in the two.
            case GUILD_UI_MSG_INVITE_REMOVED:
            case GUILD_UI_MSG_MEMBER_REMOVED:
                word(FrameBroadcastRead<GUILD_UI_MSG_MEMBER_REMOVED>(payload)->slot);
                break;
            // The word kept here is the rank, not the slot: "d6 4" is a member added at rank 4,
            // while "d7 1" is one removed from slot 1.
            case GUILD_UI_MSG_MEMBER_ADDED:
                word(FrameBroadcastRead<GUILD_UI_MSG_MEMBER_ADDED>(payload)->rank);
                break;
            case GUILD_UI_MSG_RESULT: {
                const GuildMsgResult* result = FrameBroadcastRead<GUILD_UI_MSG_RESULT>(payload);
                word(result->transaction);
                word(result->result);
                break;
            }
            // A message without a case still leaves its id in the list, so an unexpected broadcast
            // fails a comparison.
            default:
                break;
        }
        s_heard.push_back(line);
    }

    void SetUp() override {
        // The property procedures are registered once for the process, on the first test, and
        // before the first context is created below, since the context's guild slot is filled by
        // them.
        static bool s_props;
        if (!s_props) {
            GuildCliRegisterProps();
            s_props = true;
        }
        m_messages =
            std::make_unique<CGcTestRegistration>(GUILD_MSG_RESULT, GuildCliRegisterMessages);
        s_heard.clear();
        s_sent.clear();
        GuildCliSetBroadcastProc(Record);
        // The record is copied as whole 32-bit words, so a test can look at it after the call
        // returns. Word 0 is the command and word 1 the transaction.
        GuildCliSetSendProc([](const void* record, uint32_t bytes) {
            const auto* words = static_cast<const uint32_t*>(record);
            s_sent.emplace_back(words, words + bytes / 4);
        });
        GuildCliSetCharacterNameProc([] { return u"Aster Vale"; });
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }

    void TearDown() override {
        // The context is taken off the thread before it is destroyed, so the thread is not left
        // pointing at a dead one. The hooks then go back to null, so that none of this fixture's
        // stays installed.
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        GuildCliSetBroadcastProc(nullptr);
        GuildCliSetSendProc(nullptr);
        GuildCliSetCharacterNameProc(nullptr);
        m_messages.reset();
    }

    static void Send(const CGcRecord& record) {
        CGcTestDriver driver;
        EXPECT_TRUE(driver.Send(record));
    }
    // Fills the tabard with 1, 2, 3 and so on, and returns the same record so that the caller can
    // go on chaining the fields that follow it.
    static CGcRecord& Tabard(CGcRecord& record) {
        for (uint32_t i = 0; i < GUILD_TABARD_WORDS; ++i)
            record.U32(i + 1);
        return record;
    }
    // A guild's short record (s2c 287).
    static void Guild(uint32_t id, const GuildKey& key, const std::u16string& name,
                      uint32_t level = 10, uint32_t faction = 1, uint32_t factionValue = 100) {
        // The record is a named variable because Tabard takes it by reference in the middle of the
        // field list.
        CGcRecord record(GUILD_MSG_GUILD_SHORT);
        record.U32(id).Bytes(key.data(), 16).Text(name, 32).Text(u"TAG", 6).U32(level);
        Tabard(record).U32(faction).U32(factionValue).U32(0);
        Send(record);
    }
    static void Own(uint32_t id, const GuildKey& key, uint32_t rank) {
        Send(CGcRecord(GUILD_MSG_OWN_SET).U32(id).Bytes(key.data(), 16).U32(rank));
    }
    static void Link(uint32_t id, const GuildKey& key, uint32_t state) {
        Send(CGcRecord(GUILD_MSG_LINK_ADD).U32(id).Bytes(key.data(), 16).U32(state).U32(0));
    }
    static void Member(const std::u16string& name, uint32_t rank) {
        Send(CGcRecord(GUILD_MSG_MEMBER_ADD)
                 .Text(name, 20)
                 .Text(u"", 20)
                 .Text(u"", 20)
                 .Text(u"note", 64)
                 .U32(0)
                 .U32(1)
                 .U32(0)
                 .U32(0)
                 .U32(rank));
    }
    static void Invite(const GuildKey& key, uint32_t kind) {
        Send(CGcRecord(GUILD_MSG_INVITE_ADD)
                 .Bytes(key.data(), 16)
                 .Text(u"Wardens of the Moss", 32)
                 .Text(u"WOM", 6)
                 .Text(u"Aster Vale", 20)
                 .U32(0)
                 .U32(0)
                 .U32(kind));
    }
    static void Msg(uint32_t id) { Send(CGcRecord(id)); }
    static void Msg(uint32_t id, uint32_t a) { Send(CGcRecord(id).U32(a)); }
    static void Msg(uint32_t id, uint32_t a, uint32_t b) { Send(CGcRecord(id).U32(a).U32(b)); }
    static void Name(uint32_t id, const std::u16string& name) {
        Send(CGcRecord(id).Text(name, 20));
    }
    static Lines Heard() { return std::exchange(s_heard, {}); }
    // The own guild 5 at a rank, its broadcasts forgotten.
    static void Join(uint32_t rank) {
        // The guild must be in the table before it is made the own one: an own guild the table
        // does not know is refused.
        Guild(5, KeyOf(5), u"Wardens of the Moss");
        Own(5, KeyOf(5), rank);
        Heard();
    }

    PropContext* m_context = nullptr;
    std::unique_ptr<CGcTestRegistration> m_messages;
};

TEST_F(GuildCliTest, TheOwnGuildIsSetFromTheTableAndItsGettersAnswer) {
    // Guild id 0 asks for the own guild. There is none yet, so the name is null and the territory
    // unknown.
    EXPECT_EQ(GuildCliGetName(0), nullptr);
    EXPECT_EQ(GuildCliGetTerritory(0), GUILD_TERRITORY_UNKNOWN);
    // Level 40 is past the level 20 from which a guild has a tabard, which the GuildCliGetTabard
    // check below needs.
    Guild(5, KeyOf(5), u"Wardens of the Moss", 40);
    Send(CGcRecord(GUILD_MSG_HALL_MAP).U32(210));
    EXPECT_EQ(GuildCliGetHallMapId(), GUILD_NO_MAP);   // no own guild yet
    Own(5, KeyOf(5), 5);
    EXPECT_EQ(Heard(), (Lines{"cf", "d9", "c9"}));
    EXPECT_EQ(GuildCliGetGuildId(), 5u);
    EXPECT_EQ(std::u16string(GuildCliGetName(0)), u"Wardens of the Moss");
    EXPECT_EQ(std::u16string(GuildCliGetMyMemberName()), u"Aster Vale");
    EXPECT_EQ(GuildCliGetHallMapId(), 210u);
    EXPECT_NE(GuildCliGetTabard(5), nullptr);
    // With no other link, the own guild counts as an alliance of one that it leads itself.
    EXPECT_EQ(GuildCliGetAllianceLeaderId(), 5u);
    EXPECT_EQ(GuildCliGetAllianceState(5), uint32_t(GUILD_LINK_LEADING));
    EXPECT_TRUE(GuildCliLeadsAlliance());
    // The location is four words that carry the 16 bytes of the own guild's key.
    uint32_t location[4];
    GuildCliGetHallLocation(location);
    EXPECT_EQ(memcmp(location, KeyOf(5).data(), 16), 0);

    // Leaving clears the own id and hides the hall map again, but the guild records stay, so guild
    // 5 can still be looked up by its id.
    Msg(GUILD_MSG_OWN_LEFT);
    EXPECT_EQ(Heard(), (Lines{"c8", "ca"}));
    EXPECT_EQ(GuildCliGetGuildId(), 0u);
    EXPECT_EQ(GuildCliGetHallMapId(), GUILD_NO_MAP);
    EXPECT_STREQ(reinterpret_cast<const char*>(GuildCliGetName(5)),
                 reinterpret_cast<const char*>(u"Wardens of the Moss"));   // the table stays
}

// A leading link displaces the own one and leads; its removal announces the own link again; the
// own guild's key drops every other link.
TEST_F(GuildCliTest, ALeadingLinkDisplacesTheOwnLinkAndTheOwnKeyClearsTheList) {
    Join(5);
    Guild(6, KeyOf(6), u"Lantern Keepers", 10, 1, 30);
    Guild(7, KeyOf(7), u"Reed Circle", 10, 1, 20);
    Heard();
    // Guild 7 joins as an ordinary member and leaves the own link alone. Guild 6 then arrives as
    // leader, so the own link goes ("c7 5") before the leader is announced ("c6 6").
    Link(7, KeyOf(7), GUILD_LINK_MEMBER);
    Link(6, KeyOf(6), GUILD_LINK_LEADING);
    EXPECT_EQ(Heard(), (Lines{"c6 7", "c7 5", "c6 6"}));
    EXPECT_EQ(GuildCliGetAllianceLeaderId(), 6u);
    EXPECT_FALSE(GuildCliLeadsAlliance());
    EXPECT_EQ(GuildCliNextListEntry(nullptr)->guildId, 6u);
    EXPECT_TRUE(GuildCliIsInAlliance(7));
    uint32_t faction = 0, value = 0;
    GuildCliGetFaction(&faction, &value);
    EXPECT_EQ(faction, 1u);
    // The sum runs over the linked guilds: 30 from guild 6 and 20 from guild 7 make 50. The own
    // guild's default 100 is not in it, because its link was displaced.
    EXPECT_EQ(value, 50u);

    // With the leader gone the own link comes back, announced after the removal.
    Send(CGcRecord(GUILD_MSG_LINK_REMOVE).Bytes(KeyOf(6).data(), 16));
    EXPECT_EQ(Heard(), (Lines{"c7 6", "c6 5"}));
    EXPECT_FALSE(GuildCliIsInAlliance(6));
    // The own guild's key empties the whole list and adds the own link anew, so guild 7 has no
    // alliance state afterwards although it was never removed by its own key.
    Send(CGcRecord(GUILD_MSG_LINK_REMOVE).Bytes(KeyOf(5).data(), 16));
    EXPECT_EQ(Heard(), (Lines{"c8", "c6 5"}));
    EXPECT_EQ(GuildCliNextListEntry(nullptr)->guildId, 5u);
    EXPECT_EQ(GuildCliGetAllianceState(7), 0u);
}

// The help guide lists the alliance's guilds, the own one first, then the roster's members.
TEST_F(GuildCliTest, TheNamesWalkTheAllianceThenTheRoster) {
    Join(5);
    Guild(6, KeyOf(6), u"Lantern Keepers");
    Link(6, KeyOf(6), GUILD_LINK_MEMBER);
    Link(9, KeyOf(9), GUILD_LINK_MEMBER);   // not known: logged, not listed
    Member(u"Bram", 1);
    Member(u"Cora", 1);
    Name(GUILD_MSG_MEMBER_REMOVE, u"Bram");
    std::vector<std::u16string> names;
    // One cursor runs through both lists. The walk passes over the unknown guild 9 and the removed
    // member Bram, and once it has ended, a further call with the same cursor still answers null.
    uint32_t cursor = 0;
    while (const char16_t* next = GuildCliNextName(&cursor))
        names.emplace_back(next);
    EXPECT_EQ(names,
              (std::vector<std::u16string>{u"Wardens of the Moss", u"Lantern Keepers", u"Cora"}));
    EXPECT_EQ(GuildCliNextName(&cursor), nullptr);
}

TEST_F(GuildCliTest, TheAllianceTableIsSortedWhenClosedAndTheNextEntryStartsANewOne) {
    auto entry = [](uint32_t mapId, const std::u16string& name) {
        CGcRecord record(GUILD_MSG_TABLE_ENTRY);
        record.U32(mapId).U32(0).U32(1).U32(0).Text(name, 32).Text(u"ZZ", 6);
        Send(Tabard(record));
    };
    // The entries come out of map order on purpose, so that the lookup after the close depends on
    // the sorting.
    entry(300, u"Third");
    entry(100, u"First");
    entry(200, u"Second");
    Send(CGcRecord(GUILD_MSG_TABLE_CLOSE).U32(9).U32(4));
    EXPECT_EQ(Heard(), (Lines{"cb"}));
    const char16_t *name = nullptr, *tag = nullptr;
    ASSERT_TRUE(GuildCliFindAllianceGuild(200, &name, &tag));
    EXPECT_EQ(std::u16string(name), u"Second");
    // A map between two entries, here 150 between 100 and 200, gives false and not its neighbour.
    EXPECT_FALSE(GuildCliFindAllianceGuild(150, &name, &tag));
    // The value is the second word of the closing record, 4.
    EXPECT_EQ(GuildCliGetAllianceTableValue(), 4u);

    // The first entry after a close drops the closed table, so map 100 is gone at once, before the
    // new table is closed.
    entry(50, u"Alone");
    EXPECT_FALSE(GuildCliFindAllianceGuild(100, &name, &tag));
    Send(CGcRecord(GUILD_MSG_TABLE_CLOSE).U32(9).U32(4));
    EXPECT_TRUE(GuildCliFindAllianceGuild(50, &name, &tag));
}

TEST_F(GuildCliTest, TheRosterReplacesANameUnderANewSlotAndUpdatesWaitForTheirMember) {
    Join(5);
    Member(u"Bram", 1);
    Member(u"Cora", 3);
    // A second Bram does not change the old record: the old one is announced removed from slot 1
    // and a new one added at rank 4. The walk then finds Cora in slot 2 before Bram in slot 3.
    Member(u"Bram", 4);
    EXPECT_EQ(Heard(), (Lines{"d6 1", "d6 3", "d7 1", "d6 4"}));
    uint32_t slot = 0;
    EXPECT_EQ(std::u16string(GuildCliNextRosterMember(&slot)->name), u"Cora");
    EXPECT_EQ(std::u16string(GuildCliNextRosterMember(&slot)->name), u"Bram");
    EXPECT_EQ(GuildCliNextRosterMember(&slot), nullptr);
    ASSERT_NE(GuildCliGetMember(3), nullptr);   // a slot of its own, not the freed one
    EXPECT_EQ(std::u16string(GuildCliGetMember(3)->displayName), u"Bram");
    EXPECT_EQ(GuildCliGetSeniorCount(), 2u);

    // The rank moves between the counters once the update reaches a member of the roster.
    Msg(GUILD_MSG_UPDATE_RANK, 0);
    Name(GUILD_MSG_UPDATE_NAME, u"Brammy");
    Name(GUILD_MSG_UPDATE_APPLY, u"Nobody");
    EXPECT_EQ(Heard(), Lines{});
    EXPECT_EQ(GuildCliGetSeniorCount(), 2u);
    Name(GUILD_MSG_UPDATE_APPLY, u"Bram");
    EXPECT_EQ(Heard(), Lines{"d8"});
    // The senior counter falls from 2 to 1: Bram went from rank 4 to rank 0, and Cora at rank 3
    // still counts.
    EXPECT_EQ(GuildCliGetSeniorCount(), 1u);
    EXPECT_EQ(GuildCliGetMember(3)->rank, 0u);
    EXPECT_EQ(std::u16string(GuildCliGetMember(3)->displayName), u"Brammy");
    EXPECT_EQ(GuildCtx().memberUpdate, nullptr);

    Name(GUILD_MSG_MEMBER_REMOVE, u"Cora");
    EXPECT_EQ(Heard(), Lines{"d7 2"});
    // Slot 1 was vacated earlier and slot 2 just now. Dara gets slot 2, so the slot freed last is
    // handed out first.
    Member(u"Dara", 2);   // the freed slot first
    EXPECT_EQ(std::u16string(GuildCliGetMember(2)->name), u"Dara");
}

TEST_F(GuildCliTest, InvitationsAreHeldByKindAnsweredWithTheirKeyAndDroppedOnJoining) {
    // The three invitations take slots 1, 2 and 3 in the order they arrive, across both kinds. The
    // two of the membership kind are those in slots 1 and 3.
    Invite(KeyOf(5), GUILD_INVITE_MEMBER);
    Invite(KeyOf(6), GUILD_INVITE_ALLIANCE);
    Invite(KeyOf(7), GUILD_INVITE_MEMBER);
    EXPECT_EQ(Heard(), (Lines{"d3", "d3", "d3"}));
    EXPECT_EQ(GuildCliGetContextCounter(GUILD_INVITE_MEMBER), 2u);
    uint32_t slot = 0;
    EXPECT_EQ(GuildCliNextInvitation(&slot)->slot, 1u);
    EXPECT_EQ(std::u16string(GuildCliGetInvitation(1)->tag), u"WOM");

    GuildCliAcceptInvite(41, 1);
    // Slot 9 holds no invitation, so nothing is sent and transaction 42 is answered locally with
    // result 17. The accept for slot 1 is the one record sent.
    GuildCliDeclineInvite(42, 9);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0][0], uint32_t(GUILD_CMD_ACCEPT_INVITE));
    EXPECT_EQ(s_sent[0][1], 41u);
    // Words 2 to 5 are the inviting guild's key and word 6 is the kind, after the command and the
    // transaction.
    EXPECT_EQ(memcmp(&s_sent[0][2], KeyOf(5).data(), 16), 0);
    EXPECT_EQ(s_sent[0][6], uint32_t(GUILD_INVITE_MEMBER));
    EXPECT_EQ(Heard(), (Lines{"dd 42 17"}));

    Send(CGcRecord(GUILD_MSG_INVITE_REMOVE).Bytes(KeyOf(6).data(), 16).U32(GUILD_INVITE_MEMBER));
    EXPECT_EQ(Heard(), Lines{});   // the kind must match
    Send(CGcRecord(GUILD_MSG_INVITE_REMOVE).Bytes(KeyOf(6).data(), 16).U32(GUILD_INVITE_ALLIANCE));
    EXPECT_EQ(Heard(), Lines{"d4 2"});
    Join(2);   // the membership invitations go without a word
    EXPECT_EQ(GuildCliGetContextCounter(GUILD_INVITE_MEMBER), 0u);
    EXPECT_EQ(GuildCliGetInvitation(1), nullptr);
}

// Each command sends only at its rank; a refusal answers the transaction with 25.
TEST_F(GuildCliTest, CommandsTestTheRankAndLeadWithTheTransaction) {
    // At rank 4 an alliance invitation is refused while a membership invitation is sent, so the
    // kind matters as well as the rank.
    Join(4);
    GuildCliSend179(7, u"Lantern Keepers", GUILD_INVITE_ALLIANCE);
    EXPECT_EQ(Heard(), (Lines{"dd 7 25"}));
    EXPECT_TRUE(s_sent.empty());
    GuildCliSend179(8, u"Aster", GUILD_INVITE_MEMBER);
    GuildCliSend177(9, u"Bram");
    GuildCliSend184(10, u"Bram");
    GuildCliSetAnnouncement(11, u"Hello");
    GuildCliSend185(12);
    // Of the five calls after the first refusal, one is refused, transaction 9. The other four
    // appear in s_sent in the order of the calls.
    EXPECT_EQ(Heard(), (Lines{"dd 9 25"}));
    ASSERT_EQ(s_sent.size(), 4u);
    EXPECT_EQ(s_sent[0][0], uint32_t(GUILD_CMD_INVITE));
    EXPECT_EQ(s_sent[0][1], 8u);
    EXPECT_EQ(s_sent[0].back(), uint32_t(GUILD_INVITE_MEMBER));
    EXPECT_EQ(s_sent[1][0], uint32_t(GUILD_CMD_EXPEL));
    EXPECT_EQ(s_sent[2][0], uint32_t(GUILD_CMD_ANNOUNCEMENT));
    EXPECT_EQ(s_sent[3], (std::vector<uint32_t>{GUILD_CMD_LEAVE, 12}));
    s_sent.clear();
    // This call is dropped without a refusal: it neither sends a record nor broadcasts a result.
    GuildCliSend186(13);   // the own guild leads its alliance
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(Heard(), Lines{});

    // GuildCliSend177 was refused at rank 4 and goes out at rank 5, so the test is made against
    // the current rank at each call.
    Msg(GUILD_MSG_RANK, 5);
    EXPECT_EQ(Heard(), Lines{"cd"});
    GuildCliSend177(14, u"Bram");
    EXPECT_EQ(s_sent.size(), 1u);
    Msg(GUILD_MSG_RESULT, 99, 3);   // a transaction the window never sent
    EXPECT_EQ(Heard(), Lines{"dd 99 3"});
}

TEST_F(GuildCliTest, TheAnnouncementIsShownInChatAndTheMarkKeepsItsLargest) {
    Join(5);
    CommDoubleRecordTexts(true);
    // The calls recorded so far are thrown away, so that the next take holds the announcement's
    // alone.
    StubTakeCalls();
    Send(CGcRecord(GUILD_MSG_ANNOUNCEMENT).Text(u"Moss at dawn", 256).Text(u"Aster Vale", 20));
    const Lines shown = StubTakeCalls();
    // The expected text is built as the client must build it: string 532 with the author as first
    // parameter and the announcement as second.
    const std::string announcement = StubText(TextEncodeParams(
        532, TEXT_PARAM_STR_FIRST, u"Aster Vale", TEXT_PARAM_STR_FIRST + 1, u"Moss at dawn", 0));
    EXPECT_EQ(shown, Lines{"CommCliDisplayText(10, " + announcement + ")"});
    // An empty announcement also empties the author, although the record names one, and it is
    // still broadcast.
    Send(CGcRecord(GUILD_MSG_ANNOUNCEMENT).Text(u"", 256).Text(u"Aster Vale", 20));
    EXPECT_EQ(StubTakeCalls(), Lines{});   // an empty one is not shown
    CommDoubleRecordTexts(false);
    EXPECT_EQ(std::u16string(GuildCliGetAnnouncementAuthor()), u"");
    EXPECT_EQ(Heard(), (Lines{"da", "da"}));

    uint32_t marks[3];
    // 5 is taken, 3 is smaller and leaves it at 5, and 0 clears it, which gives 5, 5, 0.
    const uint32_t values[] = {5, 3, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        Msg(GUILD_MSG_MARK, values[i]);
        marks[i] = GuildCliGetMark();
    }
    EXPECT_EQ(std::vector<uint32_t>(marks, marks + 3), (std::vector<uint32_t>{5, 5, 0}));

    Msg(GUILD_MSG_MARK, 8);
    Invite(KeyOf(9), GUILD_INVITE_GUEST);
    // The own reset clears the mark and the invitations but leaves the guild table. GuildCliReset
    // below empties the table and the member name too.
    Msg(GUILD_MSG_OWN_RESET);
    EXPECT_EQ(GuildCliGetMark(), 0u);
    EXPECT_EQ(GuildCliGetContextCounter(GUILD_INVITE_GUEST), 0u);
    EXPECT_EQ(GuildCliGetName(5) != nullptr, true);
    GuildCliReset();
    EXPECT_EQ(GuildCliGetName(5), nullptr);
    EXPECT_EQ(GuildCliGetMyMemberName(), nullptr);
}

// Server data never ends the program: a guild that must exist and does not, a rank past 5, a
// commit with nothing pending, a table past its cap: logged, and nothing changes.
TEST_F(GuildCliTest, TheServersMistakesAreLoggedAndDropped) {
    // Each case runs against the same state, guild 5 at rank 3, and must leave it as it was, so
    // the cases do not depend on their order.
    Join(3);
    struct Case {
        const char* what;
        std::function<void()> send;
        const char* logged;
    };
    const Case cases[] = {
        {"own guild unknown", [] { Own(8, KeyOf(8), 1); }, "unknown guild 8"},
        {"valueC of an unknown guild", [] { Msg(GUILD_MSG_VALUE_C, 8, 1); }, "unknown guild 8"},
        {"valueA of an unknown guild", [] { Msg(GUILD_MSG_VALUE_A, 8, 1); }, "unknown guild 8"},
        {"valueB of an unknown guild", [] { Msg(GUILD_MSG_VALUE_B, 8, 1); }, "unknown guild 8"},
        {"level of an unknown guild", [] { Msg(GUILD_MSG_LEVEL, 8, 1); }, "unknown guild 8"},
        {"faction of an unknown guild",
         [] { Send(CGcRecord(GUILD_MSG_FACTION).U32(8).U32(1).U32(2)); }, "unknown guild 8"},
        {"link of an unknown guild", [] { Link(8, KeyOf(8), 2); }, "Guild: 8 Rank: 2"},
        {"a rank past 5", [] { Msg(GUILD_MSG_RANK, 6); }, "rank 6 refused"},
        {"a member's rank past 5", [] { Member(u"Bram", 9); }, "rank 9 refused"},
        {"an invitation of kind 3", [] { Invite(KeyOf(9), 3); }, "kind 3 refused"},
        {"a commit without an update", [] { Name(GUILD_MSG_UPDATE_APPLY, u"Bram"); },
         "no update pending"},
        {"guild id 0", [] { Guild(0, KeyOf(1), u"Nobody"); }, "guild id 0 refused"},
    };
    CTestLogLines log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lines logged by the case before are dropped first. Several cases expect the same text,
        // and an old line would otherwise satisfy a later one.
        log.Take();
        c.send();
        EXPECT_TRUE(log.TakeHas(c.logged));
        EXPECT_EQ(Heard(), Lines{});
        EXPECT_EQ(GuildCliGetGuildId(), 5u);
        EXPECT_EQ(GuildCliGetMyRank(), 3u);
    }
    // The refused member and the refused invitation were not stored either: slot 1 of the roster
    // is empty and kind 3 counts nothing.
    EXPECT_EQ(GuildCliGetMember(1), nullptr);
    EXPECT_EQ(GuildCliGetContextCounter(3), 0u);
}

TEST_F(GuildCliTest, TheTablesTheServerGrowsAreCapped) {
    Join(5);
    CTestLogLines log;
    // The loops run up to and including the cap, so each sends one record more than its table may
    // hold. The member names differ in one character because a repeated name would replace its
    // member and not add one.
    for (uint32_t i = 0; i <= GUILD_MEMBERS_MAX; ++i)
        Member(u"M" + std::u16string(1, char16_t(0x4E00 + i)), 0);
    for (uint32_t i = 0; i <= GUILD_INVITATIONS_MAX; ++i)
        Invite(KeyOf(uint8_t(i)), GUILD_INVITE_GUEST);
    for (uint32_t i = 0; i <= GUILD_EVENTS_MAX; ++i)
        Send(CGcRecord(GUILD_MSG_EVENT).U32(i).Text(u"event", 64));
    for (uint32_t i = 0; i <= GUILD_TABLE_ENTRIES_MAX; ++i) {
        CGcRecord record(GUILD_MSG_TABLE_ENTRY);
        record.U32(i).U32(0).U32(0).U32(0).Text(u"Entry", 32).Text(u"E", 6);
        Send(Tabard(record));
    }
    for (uint32_t i = 0; i <= GUILD_LINKS_MAX; ++i) {
        // The guild goes into the table before its link, since a link to an unknown guild is
        // dropped and would not test the cap.
        Guild(100 + i, KeyOf(uint8_t(100 + i)), u"Linked");
        Link(100 + i, KeyOf(uint8_t(100 + i)), GUILD_LINK_MEMBER);
    }
    const GuildContext& ctx = GuildCtx();
    EXPECT_EQ(ctx.memberCount, GUILD_MEMBERS_MAX);
    EXPECT_EQ(GuildCliGetContextCounter(GUILD_INVITE_GUEST), GUILD_INVITATIONS_MAX);
    EXPECT_EQ(ctx.events.size(), size_t(GUILD_EVENTS_MAX));
    // Event ids count from 0 as the indexes do. The last one kept is GUILD_EVENTS_MAX - 1, so it
    // is the newest record that is refused and not the oldest that is pushed out.
    EXPECT_EQ(GuildCliGetEvent(GUILD_EVENTS_MAX - 1)->id, GUILD_EVENTS_MAX - 1);
    EXPECT_EQ(ctx.table.size(), size_t(GUILD_TABLE_ENTRIES_MAX));
    EXPECT_EQ(ctx.links.size(), size_t(GUILD_LINKS_MAX));
    size_t refused = 0;
    for (const std::u16string& line : log.Take())
        refused +=
            std::string(line.begin(), line.end()).find("entries already") != std::string::npos;
    // One refusal from each of the five tables.
    EXPECT_EQ(refused, 5u);
}

}   // namespace
