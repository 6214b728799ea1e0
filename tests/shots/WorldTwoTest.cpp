// Two players on the realm's map: the client in the world beside a second game connection that
// plays the account's second character from the wire up, the two seeing and talking to each other;
// leaving the world for character select and coming back; a character created on the realm,
// played into the world and listed on character select once it leaves; and the two trading, in one
// guild and in one party.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>

#include "engine/agent/Agent.h"
#include "engine/agent/AgentMsg.h"
#include "engine/text/Text.h"
#include "qv/char/cli/CharCli.h"
#include "qv/chat/Ct.h"
#include "qv/item/ItemCli.h"
#include "qv/const/CharData.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/mission/MissionCliInt.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/GcApi.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/trade/cli/TradeCli.h"
#include "qv/ui/UiGame.h"
#include "qv/ui/UiShell.h"
#include "qv/ui/char/CharInfo.h"
#include "qv/ui/char/CharOrder.h"
#include "qv/ui/char/CharSelect.h"
#include "qv/ui/char/CharSummary.h"
#include "tests/shots/ShotCreate.h"
#include "tests/shots/ShotWorld.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmEntry.h"
#include "tools/realm/RealmGuild.h"
#include "tools/realm/RealmItems.h"
#include "tools/realm/RealmPath.h"
#include "tools/realm/tests/RealmRawGameClient.h"

namespace {

// The second character entering the realm's map as the mission client does: the map's manifest,
// the ready report, the map file, the loaded map, then its agents.
void EnterSecond(CShotClient& client, CRealmRawGameClient& second) {
    RealmGameHello hello = {};
    hello.hello = GC_GAME_HELLO;
    hello.mapId = REALM_ENTRY_MAP;
    RealmAccountIdOf(hello.accountId);
    RealmCharacterIdOf(REALM_CHAR_SECOND, hello.characterId);
    ASSERT_TRUE(second.Connect(REALM_GAME_ADDRESS, client.Accounts().GamePort(), hello));
    ASSERT_TRUE(second.WaitUntil([&] { return !second.Of(MISSION_MSG_MANIFEST_DONE).empty(); }));
    ASSERT_TRUE(second.Send({MISSION_CMD_READY}));
    ASSERT_TRUE(second.WaitUntil([&] { return !second.Of(MISSION_MSG_MAP_FILE).empty(); }));
    ASSERT_TRUE(second.Send({MISSION_CMD_MAP_LOADED, 0, 0, 0, 0}));
    ASSERT_TRUE(second.WaitUntil([&] { return !second.Of(AGENT_MSG_CREATE).empty(); }));
}

// The client's copy of an agent: whether it exists, and where it stands.
struct Seen {
    bool valid = false;
    AgentPoint at = {};
};
Seen SeenOf(CShotClient& client, uint32_t agent) {
    Seen seen;
    client.InContext([&] {
        seen.valid = AgentIsValid(agent) != 0;
        if (seen.valid)
            AgentGetPosition(&seen.at, agent);
    });
    return seen;
}

std::vector<uint32_t> CreatedOf(const CRealmRawGameClient& client, uint32_t agent) {
    for (const std::vector<uint32_t>& record : client.Of(AGENT_MSG_CREATE))
        if (record[1] == agent)
            return record;
    return {};
}

// Each sees the other's agent created with its player's class, moving as the other walks, and
// gone when the other leaves; a go-to far off the map is refused and moves nobody.
TEST_F(ShotTest, TwoClientsOnOneMapSeeEachOther) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(Client(), *second));
    const std::vector<uint32_t> first = CreatedOf(*second, REALM_CHAR_AGENT);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[2], CHAR_CLASS_PLAYER_BASE + REALM_CHAR_PLAYER);
    EXPECT_FALSE(CreatedOf(*second, REALM_WANDERER_AGENT).empty());
    ASSERT_TRUE(Client().StepUntil([&] { return SeenOf(Client(), REALM_CHAR_SECOND_AGENT).valid; },
                                   SHOT_STATE_LIMIT));
    std::u16string name;
    Client().InContext([&] {
        const char16_t* plain = CharCliPlayerGetPlainName(REALM_CHAR_SECOND_PLAYER);
        name = plain ? plain : u"";
    });
    EXPECT_EQ(name, REALM_PVP_CHARACTER);

    // The client walks: the second hears its agent head there.
    AgentPoint target;
    ASSERT_TRUE(Ahead(CShotDriver(Client()).Own(), 200, &target));
    const uint32_t sent = Client().Accounts().GameMessages(CHAR_CMD_GO_TO);
    Client().InContext([&target] { CharCliGoTo(target); });
    EXPECT_TRUE(Client().StepUntil(
        [&] { return Client().Accounts().GameMessages(CHAR_CMD_GO_TO) > sent; }, SHOT_STATE_LIMIT));
    EXPECT_TRUE(second->WaitUntil([&] {
        for (const std::vector<uint32_t>& move : second->Of(AGENT_MSG_MOVE))
            if (move[1] == REALM_CHAR_AGENT &&
                std::hypot(std::bit_cast<float>(move[2]) - target.x,
                           std::bit_cast<float>(move[3]) - target.y) < 1)
                return true;
        return false;
    })) << second->Records().size()
        << " records, failed " << second->Failed() << ", closed " << second->Closed()
        << "; the realm's copy stands at " << Client().Accounts().Character().State().x << ", "
        << Client().Accounts().Character().State().y << ", the target is " << target.x << ", "
        << target.y;

    // The second walks: the client's copy of its agent walks there.
    const RealmCharState was = Client().Accounts().Character().State(REALM_CHAR_SECOND);
    const float goalX = was.x, goalY = was.y + 150;
    ASSERT_TRUE(RealmPathIsWalkable(goalX, goalY));
    ASSERT_TRUE(second->Send(
        {CHAR_CMD_GO_TO, std::bit_cast<uint32_t>(goalX), std::bit_cast<uint32_t>(goalY), 0}));
    EXPECT_TRUE(Client().StepUntil(
        [&] {
            const Seen seen = SeenOf(Client(), REALM_CHAR_SECOND_AGENT);
            return std::hypot(seen.at.x - goalX, seen.at.y - goalY) <= WORLD_REACH;
        },
        SHOT_STATE_LIMIT));

    // Far off the map: refused, and neither the second's agent nor the client's moves. The
    // client's own walk ends first, or its last steps would read as a move.
    EXPECT_TRUE(Client().StepUntil(
        [&] {
            const ShotPose own = CShotDriver(Client()).Own();
            return std::hypot(own.at.x - target.x, own.at.y - target.y) < 1;
        },
        SHOT_STATE_LIMIT));
    const uint32_t refused = was.refused;
    const ShotPose mine = CShotDriver(Client()).Own();
    ASSERT_TRUE(second->Send(
        {CHAR_CMD_GO_TO, std::bit_cast<uint32_t>(1e6f), std::bit_cast<uint32_t>(-1e6f), 0}));
    EXPECT_TRUE(Client().StepUntil(
        [&] { return Client().Accounts().Character().State(REALM_CHAR_SECOND).refused > refused; },
        SHOT_STATE_LIMIT));
    for (uint32_t step = 0; step < 30; ++step)
        Client().Step();
    const Seen after = SeenOf(Client(), REALM_CHAR_SECOND_AGENT);
    EXPECT_LE(std::hypot(after.at.x - goalX, after.at.y - goalY), WORLD_REACH);
    const ShotPose mineAfter = CShotDriver(Client()).Own();
    EXPECT_EQ(mineAfter.at.x, mine.at.x);
    EXPECT_EQ(mineAfter.at.y, mine.at.y);
    const RealmCharState copy = Client().Accounts().Character().State(REALM_CHAR_SECOND);
    EXPECT_LE(std::hypot(copy.x - goalX, copy.y - goalY), WORLD_REACH);

    // The second logs out: its agent leaves the client's world.
    ASSERT_TRUE(second->Send({GC_GAME_CMD_LEAVE}));
    second.reset();
    EXPECT_TRUE(Client().StepUntil([&] { return !SeenOf(Client(), REALM_CHAR_SECOND_AGENT).valid; },
                                   SHOT_STATE_LIMIT));
}

// The lines the client's chat log keeps, coded, oldest first, each with its channel.
std::vector<std::pair<uint32_t, std::u16string>> LoggedLines(CShotClient& client) {
    std::vector<std::pair<uint32_t, std::u16string>> lines;
    client.InContext([&] {
        uint32_t index = 0, channel = 0;
        uint64_t time = 0;
        while (const char16_t* line = CtChatLogNext(&index, &channel, &time))
            lines.emplace_back(channel, line);
    });
    return lines;
}
bool Logged(CShotClient& client, uint32_t channel, const std::u16string& start) {
    for (const auto& [kept, line] : LoggedLines(client))
        if (kept == channel && line.compare(0, start.size(), start) == 0)
            return true;
    return false;
}

// A line typed in the chat window reaches the other client on the map as the player's line; the
// other's line shows in the client's log under its sender's name; a whisper reaches only the
// character it names, and one to a name not on the map reaches nobody.
TEST_F(ShotTest, TwoClientsChatAndAWhisperReachesOnlyItsTarget) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(Client(), *second));
    const auto heard = [&second](size_t lines) {
        (void)second->WaitUntil([&] { return second->Of(93).size() > lines; },
                                std::chrono::milliseconds(5));
        return second->Of(93).size() > lines;
    };

    // Enter opens the chat box, the line, Enter sends it on the window's first tab.
    Client().Press(KEY_ENTER);
    Client().Step();
    Client().Type(u"Hello ridge");
    Client().Press(KEY_ENTER);
    ASSERT_TRUE(Client().StepUntil([&] { return heard(0); }, SHOT_STATE_LIMIT));
    EXPECT_EQ(second->CodedLines().back(),
              RealmCharCodedChatLine(REALM_ROLE_CHARACTER, u"Hello ridge"));
    EXPECT_EQ(second->Of(93).back().at(1), REALM_CHAR_PLAYER);

    // The second's line on a channel: the client's log keeps it under the second's name (and
    // the second hears its own line too).
    const size_t beforeWellMet = second->Of(93).size();
    ASSERT_TRUE(second->Send(RealmRawChatRecord(u"!Well met")));
    const std::u16string wellMet = RealmCharCodedChatLine(REALM_PVP_CHARACTER, u"Well met");
    EXPECT_TRUE(Client().StepUntil([&] { return Logged(Client(), 3, wellMet); }, SHOT_STATE_LIMIT));
    ASSERT_TRUE(second->WaitUntil([&] { return second->Of(93).size() > beforeWellMet; }));

    // The second whispers to the client's character: the client hears it, the second does not.
    const size_t secondHeard = second->Of(93).size();
    ASSERT_TRUE(
        second->Send(RealmRawChatRecord(std::u16string(u"\"") + REALM_ROLE_CHARACTER + u",psst")));
    const std::u16string psst = RealmCharCodedChatLine(REALM_PVP_CHARACTER, u"psst");
    EXPECT_TRUE(Client().StepUntil(
        [&] { return Logged(Client(), REALM_CHAR_WHISPER_CHANNEL, psst); }, SHOT_STATE_LIMIT));
    EXPECT_FALSE(heard(secondHeard));

    // A whisper to a name not on the map: refused, nobody hears it.
    const uint32_t refused = Client().Accounts().Character().State(REALM_CHAR_SECOND).refused;
    const size_t kept = LoggedLines(Client()).size();
    ASSERT_TRUE(second->Send(RealmRawChatRecord(u"\"Nobody Here,hi")));
    EXPECT_TRUE(Client().StepUntil(
        [&] { return Client().Accounts().Character().State(REALM_CHAR_SECOND).refused > refused; },
        SHOT_STATE_LIMIT));
    for (uint32_t step = 0; step < 30; ++step)
        Client().Step();
    EXPECT_EQ(LoggedLines(Client()).size(), kept);
    EXPECT_FALSE(heard(secondHeard));
    ASSERT_TRUE(second->Send({GC_GAME_CMD_LEAVE}));
}

// The client picks up the moss lying by the start point and trades it with 100 gold to the second
// player for nothing: both clients and the realm agree on where the moss and the gold are.
TEST_F(ShotTest, TwoPlayersTradeTheMossAndGold) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(Client(), *second));
    const uint32_t moss = CRealmItems::MossOf(0);
    CRealmCharacter& realm = Client().Accounts().Character();
    auto realmHolds = [&](uint32_t character) {
        const RealmItemsState state = realm.Items(character);
        return std::any_of(state.items.begin(), state.items.end(), [&](const RealmItemState& item) {
            return item.item == moss && item.bag == REALM_ITEMS_BACKPACK_BAG;
        });
    };
    auto clientHolds = [&] {
        bool held = false;
        Client().InContext([&] { held = ItemCliValidate(moss) && ItemCliIsInInventory(moss); });
        return held;
    };
    ASSERT_TRUE(Client().StepUntil(
        [&] { return SeenOf(Client(), CRealmItems::MossAgentOf(0)).valid; }, SHOT_STATE_LIMIT));
    Client().InContext([] { CharCliSendCoreAction61(CRealmItems::MossAgentOf(0), 0); });
    ASSERT_TRUE(Client().StepUntil([&] { return clientHolds(); }, SHOT_STATE_LIMIT));
    EXPECT_TRUE(realmHolds(0));
    EXPECT_FALSE(SeenOf(Client(), CRealmItems::MossAgentOf(0)).valid);

    // The client asks (it sends as it steps); the second answers and offers nothing.
    ASSERT_TRUE(Client().StepUntil([&] { return SeenOf(Client(), REALM_CHAR_SECOND_AGENT).valid; },
                                   SHOT_STATE_LIMIT));
    Client().InContext([] { TradeCliRequest(REALM_CHAR_SECOND_AGENT); });
    ASSERT_TRUE(Client().StepUntil([&] { return realm.Items(REALM_CHAR_SECOND).trading; },
                                   SHOT_STATE_LIMIT));
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(TRADE_MSG_ASKED).empty(); }));
    ASSERT_TRUE(second->Send({TRADE_CMD_ANSWER, REALM_CHAR_AGENT}));
    ASSERT_TRUE(Client().StepUntil([&] { return realm.Items(0).trading; }, SHOT_STATE_LIMIT));
    // Each request waits for its reply before the next is sent.
    auto request = [&](const std::function<uint32_t()>& send) {
        uint32_t sent = 0;
        Client().InContext([&] { sent = send(); });
        ASSERT_EQ(sent, 1u);
        ASSERT_TRUE(Client().StepUntil(
            [&] {
                uint32_t pending = 1;
                Client().InContext([&] { pending = TradeCliIsRequestPending(); });
                return !pending;
            },
            SHOT_STATE_LIMIT));
    };
    ASSERT_NO_FATAL_FAILURE(
        request([moss] { return TradeCliOfferItem(moss, REALM_ITEMS_MOSS_QUANTITY); }));
    ASSERT_NO_FATAL_FAILURE(request([] { return TradeCliSubmitOffer(100); }));
    ASSERT_TRUE(second->WaitUntil([&] { return !second->Of(TRADE_MSG_PARTNER_ITEM).empty(); }));
    const size_t replies = second->Of(TRADE_MSG_REPLY).size();
    ASSERT_TRUE(second->Send({TRADE_CMD_SUBMIT_OFFER, 0}));
    ASSERT_TRUE(second->WaitUntil([&] { return second->Of(TRADE_MSG_REPLY).size() > replies; }));
    // The client accepts the second's offer; the second accepts last.
    ASSERT_NO_FATAL_FAILURE(request([] { return TradeCliAcceptOffer(); }));
    ASSERT_TRUE(second->Send({TRADE_CMD_ACCEPT}));
    ASSERT_TRUE(
        Client().StepUntil([&] { return realmHolds(REALM_CHAR_SECOND); }, SHOT_STATE_LIMIT));

    // The realm moved both; the client lost the moss and the gold, the second was told of both.
    EXPECT_FALSE(realmHolds(0));
    EXPECT_EQ(realm.Items(0).gold, REALM_ITEMS_GOLD - 100);
    EXPECT_EQ(realm.Items(REALM_CHAR_SECOND).gold, REALM_ITEMS_GOLD + 100);
    ASSERT_TRUE(Client().StepUntil(
        [&] {
            bool gone = false;
            Client().InContext(
                [&] { gone = !ItemCliValidate(moss) && !TradeCliIsRequestPending(); });
            return gone;
        },
        SHOT_STATE_LIMIT));
    uint32_t gold = 0;
    Client().InContext([&] { gold = ItemCliGetGold(); });
    EXPECT_EQ(gold, REALM_ITEMS_GOLD - 100);
    ASSERT_TRUE(second->WaitUntil([&] {
        const auto puts = second->Of(ITEM_MSG_PUT_ITEM);
        return !puts.empty() && puts.back()[2] == moss;
    }));
    EXPECT_EQ(second->Of(ITEM_MSG_GOLD_ADD).back()[2], 100u);   // the amount added
    ASSERT_TRUE(second->Send({GC_GAME_CMD_LEAVE}));
}

// A second client that vanishes while its character walks: the client sees the agent go and the
// realm still answers the client.
TEST_F(ShotTest, ASecondClientVanishingMidWalkLeavesTheWorld) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(Client(), *second));
    ASSERT_TRUE(Client().StepUntil([&] { return SeenOf(Client(), REALM_CHAR_SECOND_AGENT).valid; },
                                   SHOT_STATE_LIMIT));
    const RealmCharState was = Client().Accounts().Character().State(REALM_CHAR_SECOND);
    ASSERT_TRUE(second->Send(
        {CHAR_CMD_GO_TO, std::bit_cast<uint32_t>(was.x), std::bit_cast<uint32_t>(was.y - 150), 0}));
    ASSERT_TRUE(Client().StepUntil(
        [&] { return Client().Accounts().Character().State(REALM_CHAR_SECOND).y != was.y; },
        SHOT_STATE_LIMIT));
    second->Close();
    EXPECT_TRUE(Client().StepUntil([&] { return !SeenOf(Client(), REALM_CHAR_SECOND_AGENT).valid; },
                                   SHOT_STATE_LIMIT));
    const uint32_t sent = Client().Accounts().GameMessages(CHAR_CMD_GO_TO);
    AgentPoint target;
    Ahead(CShotDriver(Client()).Own(), 100, &target);
    Client().InContext([&target] { CharCliGoTo(target); });
    EXPECT_TRUE(Client().StepUntil(
        [&] {
            const RealmCharState copy = Client().Accounts().Character().State();
            return std::hypot(copy.x - target.x, copy.y - target.y) <= WORLD_REACH;
        },
        SHOT_STATE_LIMIT));
    EXPECT_EQ(Client().Accounts().GameMessages(CHAR_CMD_GO_TO), sent + 1);

    // Entering again, the second is told the map where its character stood when it vanished.
    const RealmCharState stood = Client().Accounts().Character().State(REALM_CHAR_SECOND);
    second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(Client(), *second));
    const std::vector<uint32_t> mapFile = second->Of(MISSION_MSG_MAP_FILE).at(0);
    EXPECT_EQ(std::bit_cast<float>(mapFile[2]), stood.x);
    EXPECT_EQ(std::bit_cast<float>(mapFile[3]), stood.y);
    EXPECT_NE(stood.y, was.y);
    const std::vector<uint32_t> own = CreatedOf(*second, REALM_CHAR_SECOND_AGENT);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(std::bit_cast<float>(own[6]), stood.y);
    ASSERT_TRUE(second->Send({GC_GAME_CMD_LEAVE}));
}

// Logging out of the world returns to character select, and the realm keeps where the character
// stood.
TEST_F(ShotTest, LeavingReturnsToCharacterSelectWhereTheRealmKeepsThePlace) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    AgentPoint target;
    ASSERT_TRUE(Ahead(CShotDriver(Client()).Own(), 300, &target));
    Client().InContext([&target] { CharCliGoTo(target); });
    auto near = [&target](float x, float y) { return std::hypot(x - target.x, y - target.y); };
    ASSERT_TRUE(Client().StepUntil(
        [&] {
            const ShotPose pose = CShotDriver(Client()).Own();
            const RealmCharState copy = Client().Accounts().Character().State();
            return near(pose.at.x, pose.at.y) <= WORLD_REACH && near(copy.x, copy.y) <= WORLD_REACH;
        },
        SHOT_STATE_LIMIT));
    ASSERT_NO_FATAL_FAILURE(LeaveWorld(Client()));
    const RealmCharState left = Client().Accounts().Character().State();
    EXPECT_LE(near(left.x, left.y), WORLD_REACH);

    // Character select's panel shows the character as before the visit: the summary the client
    // made of the world is the realm's.
    const std::vector<uint8_t> before = RealmRoleSummary();
    CharSummary was;
    ASSERT_TRUE(CharSummaryDecodeValid(&was, uint32_t(before.size()), before.data()));
    bool panel = false;
    uint32_t valid = 0, secondary = 0;
    int32_t chapter = -1;
    CharSummary now;
    bool listed = false;
    const auto shown = [&] {
        Client().InContext([&] {
            const FrameId root = FrameGetChild(FRAME_ID_ROOT, 0);
            const FrameId game = root ? FrameGetChild(root, UI_ROOT_CHILD_GAME) : 0;
            const FrameId pregame = game ? FrameGetChild(game, UI_GAME_CHILD_PREGAME) : 0;
            const FrameId select = pregame ? FrameGetChild(pregame, 1) : 0;
            const FrameId info = select ? FrameGetChild(select, CHAR_SELECT_INFO) : 0;
            panel = info != 0;
            if (info) {
                FrameMsgSend(info, CHAR_INFO_MSG_GET_VALID, nullptr, &valid);
                FrameMsgSend(info, CHAR_INFO_MSG_GET_SECONDARY, nullptr, &secondary);
                FrameMsgSend(info, CHAR_INFO_MSG_GET_CHAPTER, nullptr, &chapter);
            }
            GcCharacterEntry entry;
            GcFindCharacter(REALM_ROLE_CHARACTER, &entry);
            listed = CharSummaryDecodeValid(&now, entry.summaryBytes, entry.summary);
        });
        return panel && valid && secondary == was.secondary && chapter == int32_t(was.chapter) &&
               listed && now.level == was.level && now.secondary == was.secondary;
    };
    EXPECT_TRUE(Client().StepUntil(shown, SHOT_STATE_LIMIT))
        << "character select shows: panel " << panel << ", valid " << valid << ", second "
        << secondary << ", chapter " << chapter << "; its list: valid " << listed << ", level "
        << now.level << ", second " << now.secondary << ", chapter " << now.chapter;
}

// Leaving and playing again: the character stands where it left the world.
TEST_F(ShotTest, PlayAgainStandsWhereTheCharacterLeft) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    const uint32_t entered = Client().Accounts().Entered();
    ASSERT_NO_FATAL_FAILURE(LeaveWorld(Client()));
    const RealmCharState left = Client().Accounts().Character().State();
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    EXPECT_EQ(Client().Accounts().Entered(), entered + 1);
    const ShotPose back = CShotDriver(Client()).Own();
    EXPECT_EQ(back.at.x, left.x);
    EXPECT_EQ(back.at.y, left.y);
}

// A new character: creation's Create plays it into the realm's map in a body of its own (its
// name, the look its creation chose); leaving the world, character select lists it beside the
// others, and the realm keeps it.
TEST_F(CreateShotTest, ACreatedCharacterPlaysAndIsListedOnceItLeaves) {
    constexpr char16_t NAME[] = u"Wren Ashdown";
    // The program's client may still stand in the world a test before it entered.
    if (Client().State() == UI_STATE_GAME) {
        ASSERT_NO_FATAL_FAILURE(LeaveWorld(Client()));
    }
    ASSERT_NO_FATAL_FAILURE(ReachNamePage(NAME));
    Client().Click(SHOT_NEXT_X, SHOT_NEXT_Y);   // Create stands where Next stood
    const EWait wait = Client().WaitForState(UI_STATE_GAME);
    ASSERT_EQ(wait, EWait::REACHED)
        << StateText(wait, UI_STATE_GAME) << "; the UI shows state " << Client().State();
    std::vector<GcServerCharacter> created = Client().Accounts().CreatedCharacters();
    ASSERT_EQ(created.size(), 1u);
    CharSummaryData summary = {};
    ASSERT_TRUE(MissionCliCharSummaryUnpack(uint32_t(created[0].summary.size()),
                                            created[0].summary.data(), &summary));
    const uint32_t agent =
        CRealmCharacter::AgentOf(Client().Accounts().Character().Made(created[0].id, NAME, 0));
    EXPECT_NE(agent, REALM_CHAR_AGENT);
    std::u16string name;
    uint32_t look = 0, profession = 0;
    EXPECT_TRUE(Client().StepUntil([&] {
        Client().InContext([&] {
            const char16_t* named = CharCliAgentGetName(agent);
            name = named ? named : u"";
            look = name.empty() ? 0 : CharCliAgentGetClassData(agent)[3];
            profession = CharCliAgentGetPrimaryProfession(agent);
        });
        return !name.empty() && profession;
    })) << "the new character's agent never came";
    EXPECT_NE(name.find(NAME), std::u16string::npos);   // the name, as a coded literal
    EXPECT_EQ(look, summary.word0);
    // It plays the profession its creation chose, not the role character's.
    EXPECT_EQ(profession, CharDataAppearanceGet(CHAR_APPEARANCE_PROFESSION, summary.word0));
    EXPECT_NE(profession, REALM_CHAR_PROFESSION);
    ASSERT_NO_FATAL_FAILURE(LeaveWorld(Client()));
    std::vector<std::u16string> listed;
    Client().InContext([&] {
        TArray<CharSelectSlot> slots;
        uint32_t characters = 0;
        CharSelectBuildList(&slots, &characters, nullptr);
        for (uint32_t i = 0; i < characters; ++i)
            listed.emplace_back(slots[i].characterInfo.name);
    });
    EXPECT_NE(std::find(listed.begin(), listed.end(), NAME), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), REALM_ROLE_CHARACTER), listed.end());
    created = Client().Accounts().CreatedCharacters();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].name, NAME);
}

// The client's character leads the realm's guild, whose announcement it was shown on entering: it
// invites the second's character, who accepts and joins, and then both clients and the realm hold
// the same two members.
TEST_F(ShotTest, TheClientInvitesTheSecondIntoItsGuildWhoJoins) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(Client(), *second));
    const auto roster = [&] {
        std::vector<std::u16string> names;
        Client().InContext([&] {
            uint32_t slot = 0;
            while (const GuildMember* member = GuildCliNextRosterMember(&slot))
                names.emplace_back(member->name);
        });
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_TRUE(Client().StepUntil([&] { return roster().size() == 1; }, SHOT_STATE_LIMIT));
    // Entering showed the guild's announcement in chat.
    std::u16string announcement;
    Client().InContext([&] {
        announcement = TextEncodeParams(532, TEXT_PARAM_STR_FIRST, REALM_ROLE_CHARACTER,
                                        TEXT_PARAM_STR_FIRST + 1, REALM_GUILD_ANNOUNCEMENT, 0);
    });
    EXPECT_TRUE(Logged(Client(), 10, announcement));
    Client().InContext([] {
        EXPECT_EQ(std::u16string(GuildCliGetName(0)), REALM_GUILD_NAME);
        EXPECT_EQ(GuildCliGetMyRank(), 5u);
        GuildCliSend179(21, REALM_PVP_CHARACTER, GUILD_INVITE_MEMBER);
    });
    // The second reads its connection while the client steps.
    const auto invited = [&] {
        const auto held = [&] { return !second->Of(GUILD_MSG_INVITE_ADD).empty(); };
        (void)second->WaitUntil(held, std::chrono::milliseconds(5));
        return held();
    };
    ASSERT_TRUE(Client().StepUntil(invited, SHOT_STATE_LIMIT));
    const std::vector<uint32_t> invite = second->Of(GUILD_MSG_INVITE_ADD).at(0);
    std::vector<uint32_t> accept = {GUILD_CMD_ACCEPT_INVITE, 22};
    accept.insert(accept.end(), invite.begin() + 1, invite.begin() + 5);   // the guild's key
    accept.push_back(GUILD_INVITE_MEMBER);
    ASSERT_TRUE(second->Send(accept));

    const std::vector<std::u16string> both = {REALM_ROLE_CHARACTER, REALM_PVP_CHARACTER};
    EXPECT_TRUE(Client().StepUntil([&] { return roster() == both; }, SHOT_STATE_LIMIT));
    std::vector<std::u16string> realm;
    for (const auto& [name, rank] :
         Client().Accounts().Character().Guilds().GuildOf(REALM_PVP_CHARACTER).members)
        realm.push_back(name);
    std::sort(realm.begin(), realm.end());
    EXPECT_EQ(realm, both);
    ASSERT_TRUE(second->WaitUntil([&] { return second->Of(GUILD_MSG_MEMBER_ADD).size() >= 2; }));
    std::vector<std::u16string> heard;
    for (const std::vector<uint32_t>& member : second->Of(GUILD_MSG_MEMBER_ADD)) {
        std::u16string name(20, 0);
        memcpy(name.data(), member.data() + 1, 40);
        heard.push_back(name.substr(0, name.find(u'\0')));
    }
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, both);
    EXPECT_EQ(second->Of(GUILD_MSG_OWN_SET).at(0).back(), 1u);   // the member rank
    ASSERT_TRUE(second->Send({GC_GAME_CMD_LEAVE}));
}

// The client invites the second player by name and the second accepts: the client, the second and
// the realm agree on one party of both, led by the client. The client's enter request locks the
// membership of both, and withdrawing it frees them.
TEST_F(ShotTest, TheClientInvitesTheSecondIntoItsPartyWhichLocksWhileItAsksToEnter) {
    ASSERT_NO_FATAL_FAILURE(EnterWorld());
    auto second = std::make_unique<CRealmRawGameClient>();
    ASSERT_NO_FATAL_FAILURE(EnterSecond(Client(), *second));
    uint32_t party = 0, players = 0;
    bool locked = false;
    // The client's requests go out as it runs its frames.
    const auto heard = [&second](uint32_t id) {
        (void)second->WaitUntil([&] { return !second->Of(id).empty(); },
                                std::chrono::milliseconds(5));
        return !second->Of(id).empty();
    };
    const auto look = [&] {
        Client().InContext([&] {
            party = PartyCliGetPartyId();
            players = PartyCliGetPlayerCount(0);
            locked = PartyCliIsMembershipLocked();
        });
    };
    ASSERT_TRUE(Client().StepUntil([&] { return look(), party != 0; }, SHOT_STATE_LIMIT));
    Client().InContext([] { PartyCliInviteByName(REALM_PVP_CHARACTER); });
    ASSERT_TRUE(
        Client().StepUntil([&] { return heard(PARTY_MSG_INVITE_RECEIVED); }, SHOT_STATE_LIMIT));
    ASSERT_EQ(second->Of(PARTY_MSG_INVITE_RECEIVED).back().at(1), party);
    ASSERT_TRUE(second->Send({PARTY_CMD_ACCEPT, party}));
    EXPECT_TRUE(Client().StepUntil([&] { return look(), players == 2; }, SHOT_STATE_LIMIT));
    ASSERT_TRUE(second->WaitUntil([&] {
        const auto told = second->Of(PARTY_MSG_OWN_PARTY);
        return !told.empty() && told.back().at(1) == party;
    }));
    const RealmPartyState realm = Client().Accounts().Character().Party(REALM_CHAR_SECOND);
    EXPECT_EQ(realm.partyId, party);
    EXPECT_EQ(realm.players, (std::vector<uint32_t>{REALM_CHAR_PLAYER, REALM_CHAR_SECOND_PLAYER}));

    Client().InContext([] { PartyCliRequestEnter(); });
    EXPECT_TRUE(Client().StepUntil([&] { return look(), locked; }, SHOT_STATE_LIMIT));
    ASSERT_TRUE(
        Client().StepUntil([&] { return heard(PARTY_MSG_ENTER_REQUESTED); }, SHOT_STATE_LIMIT));
    EXPECT_TRUE(Client().Accounts().Character().Party().enterRequested);
    Client().InContext([] { PartyCliWithdrawEnter(); });
    EXPECT_TRUE(Client().StepUntil([&] { return look(), !locked; }, SHOT_STATE_LIMIT));
    ASSERT_TRUE(
        Client().StepUntil([&] { return heard(PARTY_MSG_ENTER_WITHDRAWN); }, SHOT_STATE_LIMIT));
    EXPECT_FALSE(Client().Accounts().Character().Party().enterRequested);
    ASSERT_TRUE(second->Send({GC_GAME_CMD_LEAVE}));
}

}   // namespace
