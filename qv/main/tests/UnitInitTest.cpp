#include "qv/main/UnitInit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/win32/OsPath.h"
#include "base/rtl/Prop.h"
#include "engine/agent/AgentRecords.h"
#include "platform/stub/Stub.h"
#include "engine/model/MdlLoad.h"
#include "net/game/GcGameChannel.h"
#include "net/msg/MsgChannel.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/comm/CommCli.h"
#include "qv/composite/CpsPlayer.h"
#include "qv/friend/Friend.h"
#include "qv/gadget/GadgetCli.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/param/Param.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "qv/net/cli/tests/support/GcTestDriver.h"
#include "qv/party/cli/PartyCli.h"

namespace {

using Calls = std::vector<std::string>;

void UnitInitTestTrace(const char* name) {
    StubRecordf("UnitInit", "%s", name);
}

// The initialisers in the order the program relies on: the process set-up first (the crash
// report before anything that may fault, the command line before the start-up parses it), then
// the later subsystems by link order. A stand-in's own record follows its step's.
const std::vector<std::string> kUnitInitOrder = {
    "UnitInit(HeapClient)",
    "UnitInit(CommandLine)",
    "UnitInit(ClockOffset)",
    "UnitInit(CrashReport)",
    "UnitInit(AbnormalExit)",
    "UnitInit(MapVisInitGrids)",
    "UnitInit(SndSetSightProcs)",
    "UnitInit(TrnTablesBuild1)",
    "UnitInit(TrnTablesBuild2)",
    "UnitInit(TrnTablesBuild3)",
    "UnitInit(ConstStoreBuildCategories)",
    "UnitInit(ConstAttribBuildIndex)",
    "UnitInit(LangEnumBuild)",
    "UnitInit(CharCliRegisterMessages)",
    "UnitInit(AgentRegisterMessages)",
    "UnitInit(CharCliRegisterProps)",
    "UnitInit(CinematicRegisterProps)",
    "UnitInit(AcctCliRegisterProps)",
    "UnitInit(GuildCliRegisterProps)",
    "UnitInit(ItemCliRegisterProps)",
    "UnitInit(MissionCliRegisterProps)",
    "UnitInit(GadgetCliRegisterProps)",
    "UnitInit(MissionCliRegisterMessages)",
    "UnitInit(CommCliRegisterMessages)",
    "UnitInit(CineCliRegisterMessages)",
    "UnitInit(GadgetCliRegisterMessages)",
    "UnitInit(ItemCliRegisterMessages)",
    "UnitInit(GuildCliRegisterMessages)",
    "UnitInit(AccountCliRegisterMessages)",
    "UnitInit(PartyCliRegisterMessages)",
    "UnitInit(PartyCliRegisterProps)",
    "UnitInit(PartyCliSetMission)",
    "UnitInit(TradeCliRegisterMessages)",
    "UnitInit(TradeCliRegisterProps)",
    "UnitInit(FriendTableConstruct)",
    "UnitInit(GmCamInit)",
};

std::string UnitInitJoin(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls)
        text += call + "\n";
    return text;
}

// The whole process in the child: every initialiser runs once, in order, and all of them before
// the entry point's start-up makes its first call; the command line is captured from main's
// arguments. A mismatch prints the record and exits with 1.
void UnitInitRunWholeProgram() {
    StubTakeCalls();
    // The shortest whole run, also when an earlier test in this process has already parsed the
    // parameters (they are parsed once per process).
    ParamSetFlag(PARAM_FLAG_EXIT, 1);
    UnitInitSetTraceProc(UnitInitTestTrace);
    const char* const argv[] = {"Qv.exe", "-exit"};
    const int result = UnitInitRunProgram(2, argv);
    const Calls calls = StubTakeCalls();

    const Calls head(calls.begin(), calls.begin() + std::min(calls.size(), kUnitInitOrder.size()));
    const Calls rest(calls.begin() + head.size(), calls.end());
    std::string fault;
    if (head != kUnitInitOrder)
        fault += "initialisers out of order or missing\n";
    if (rest.empty())
        fault += "the start-up recorded nothing\n";
    if (std::any_of(rest.begin(), rest.end(),
                    [](const std::string& call) { return call.rfind("UnitInit", 0) == 0; }))
        fault += "an initialiser ran after the start-up began\n";
    if (!UnitInitIsDone())
        fault += "sequence not marked done\n";
    const std::u16string line = OsGetCommandLine();
    if (line.size() < 6 || line.compare(line.size() - 6, 6, u" -exit") != 0)
        fault += "the command line was not captured\n";
    if (result != 0)
        fault += "WinMain did not return 0\n";
    if (!fault.empty()) {
        fprintf(stderr, "%s--- record ---\n%s", fault.c_str(), UnitInitJoin(calls).c_str());
        fflush(stderr);
        _Exit(1);
    }
    _Exit(0);
}

}   // namespace

TEST(UnitInit, RunsEachInitialiserOnceInOrderBeforeTheEntryPoint) {
    EXPECT_EXIT(UnitInitRunWholeProgram(), testing::ExitedWithCode(0), "");
}

// A second run would build every global over its live predecessor.
TEST(UnitInit, AssertsOnASecondRun) {
    const char* const argv[] = {"Qv.exe"};
    EXPECT_EXIT(
        {
            UnitInitialize(1, argv);
            UnitInitialize(1, argv);
        },
        testing::ExitedWithCode(1), "!s_unitInitDone");
}

// The character client reaches the clients above it through the one table built here: the
// mission client for the player and the map, the friends list for whose lines to drop; the
// modules still to come keep their stand-ins.
TEST(UnitInit, TheCharacterClientAsksTheClientsAboveIt) {
    UnitInitCharCliOuter();
    const CharCliOuterProcs& outer = CharCliOuter();
    EXPECT_EQ(outer.FriendIsIgnored, FriendIsIgnored);
    EXPECT_EQ(outer.CommCliDisplayText, CommCliDisplayText);
    EXPECT_EQ(outer.MissionCliGetPlayerId, MissionCliGetPlayerId);
    EXPECT_EQ(outer.MissionCliGetMap, MissionCliGetMap);
    EXPECT_EQ(outer.MissionCliGetMapId, MissionCliGetMapId);
    EXPECT_EQ(outer.MissionCliGetChapterAccess, MissionCliGetChapterAccess);
    EXPECT_EQ(outer.MissionCliGetChapterAccessPvp, MissionCliGetChapterAccessPvp);
    EXPECT_EQ(outer.PartyCliSetTeamAgent, PartyCliSetTeamAgent);
    EXPECT_EQ(outer.PartyCliSetPlayerValue, PartyCliSetPlayerValue);
    EXPECT_EQ(outer.ItemCliGetQuantity, ItemCliGetQuantity);
    EXPECT_EQ(outer.MissionCliTeamGetPartyId, MissionCliTeamGetPartyId);
    CharCliSetOuterProcs(nullptr);
}

// Every character the agent views show gets a body: a non-player one the composite of its class,
// for its agent, as a player gets the composite of its appearance.
TEST(UnitInit, ANonPlayerCharacterGetsTheCompositeOfItsClass) {
    UnitInitAvOuter();
    CharCliRegisterProps();
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);   // the character client's
    PropContextSet(context);
    AgentSetWorldDims({-8192, -8192, 8192, 8192});
    AvSetBroadcast([](uint32_t, void*) {});   // no frames to tell
    AgentMsgCreate character = AgentRecCreate(22, QV_AGENTDEF_CHAR, 0, 0);
    character.serverValue = CHAR_CLASS_MONSTER_BASE + 1;
    AgentTestSend(character);
    HHandle model = nullptr;
    float scale = 0;
    const HHandle composite = AvOuter().CpsCreateBody(22, CHAR_CLASS_MONSTER_BASE + 1, 0, false,
                                                      Vector3{}, &model, &scale);
    ASSERT_NE(composite, nullptr);
    EXPECT_NE(model, nullptr);
    EXPECT_EQ(scale, 1.0f);
    // A class's composite, not a player's.
    EXPECT_EQ(dynamic_cast<CICompositePlayer*>(CpsFromHandle(composite)), nullptr);
    HandleReleaseSafe(model);
    HandleRelease(composite);
    CpsReleaseAll();
    AgentClearAll(1);
    AvSetBroadcast(nullptr);
    ModelFlushUnused();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    AvSetOuterProcs(nullptr);
}

// The gadget views name their gadgets through the gadget client.
TEST(UnitInit, TheGadgetViewsAskTheGadgetClient) {
    UnitInitAvOuter();
    EXPECT_EQ(AvObjects().GadgetCliAgentGetName, GadgetCliAgentGetName);
    AvSetObjectProcs(nullptr);
    AvSetOuterProcs(nullptr);
}

// The views colour a guild's tag by what it is to the player: the own guild, a guild the server
// flagged linked whose link is a member's or the leader's, and any other (an invited guild, an
// unlinked one, no guild) each as their own. The guild client's link state alone is not the
// relation: the own guild's link leads the alliance.
TEST(UnitInit, TheAgentViewsTellTheOwnGuildFromAlliedAndOtherGuilds) {
    UnitInitAvOuter();
    GuildCliRegisterProps();
    CGcTestRegistration messages(GUILD_MSG_RESULT, GuildCliRegisterMessages);
    GuildCliSetBroadcastProc([](uint32_t, void*) {});
    GuildCliSetCharacterNameProc([] { return u"Aster Vale"; });
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    const auto send = [](const CGcRecord& record) {
        CGcTestDriver driver;
        EXPECT_TRUE(driver.Send(record));
    };
    const auto key = [](uint8_t first) {
        std::array<uint8_t, 16> bytes{};
        bytes[0] = first;
        return bytes;
    };
    for (uint32_t id : {5u, 6u, 7u, 8u}) {
        CGcRecord guild(GUILD_MSG_GUILD_SHORT);
        guild.U32(id).Bytes(key(uint8_t(id)).data(), 16).Text(u"Guild", 32).Text(u"G", 6);
        guild.U32(10);
        for (uint32_t word = 0; word < GUILD_TABARD_WORDS; ++word)
            guild.U32(0);
        send(guild.U32(1).U32(0).U32(0));
    }
    send(CGcRecord(GUILD_MSG_OWN_SET).U32(5).Bytes(key(5).data(), 16).U32(5));
    send(CGcRecord(GUILD_MSG_LINK_ADD)
             .U32(6)
             .Bytes(key(6).data(), 16)
             .U32(GUILD_LINK_MEMBER)
             .U32(0));
    send(CGcRecord(GUILD_MSG_LINK_ADD)
             .U32(7)
             .Bytes(key(7).data(), 16)
             .U32(GUILD_LINK_INVITED)
             .U32(0));
    ASSERT_EQ(GuildCliGetAllianceState(5), uint32_t(GUILD_LINK_LEADING));

    const auto relation = AvOuter().GuildCliGetRelation;
    EXPECT_EQ(relation(5), uint32_t(AV_GUILD_OWN));
    EXPECT_EQ(relation(6), uint32_t(AV_GUILD_ALLIED));
    EXPECT_EQ(relation(7), uint32_t(AV_GUILD_OTHER));   // only invited
    EXPECT_EQ(relation(8), uint32_t(AV_GUILD_OTHER));   // not linked
    EXPECT_EQ(relation(0), uint32_t(AV_GUILD_OTHER));   // no guild
    PropContextSet(nullptr);
    PropContextDestroy(context);
    GuildCliSetBroadcastProc(nullptr);
    GuildCliSetCharacterNameProc(nullptr);
    AvSetObjectProcs(nullptr);
    AvSetOuterProcs(nullptr);
}

namespace {

// One direction of the game channel against the protocol table: every row registered by exactly
// its definition's words, nothing registered that the table lacks. Returns the faults and sets
// the positions (highest id plus one) and the holes below them.
std::string UnitInitCheckDirection(MsgChannel* channel, MSG_DIR dir, uint32_t* positions,
                                   std::vector<uint32_t>* holes) {
    std::string fault;
    *positions = 0;
    const uint32_t end = MsgTableEnd(GC_GAME_TABLE, GC_GAME_TABLE_SIZE, dir);
    for (uint32_t id = 0; id < end + 64; ++id) {
        const MsgTableRow* row = MsgTableFind(GC_GAME_TABLE, GC_GAME_TABLE_SIZE, dir, id);
        const uint32_t* words = nullptr;
        uint32_t count = 0;
        if (dir == MSG_DIR_TO_CLIENT) {
            if (const MsgRecvEntry* entry = MsgChannelGetRecvMsg(channel, id))
                words = entry->cmds, count = entry->count;
        } else if (const MsgSendEntry* entry = MsgChannelFindSendMsg(channel, id)) {
            words = entry->cmds, count = entry->count;
        }
        if (words)
            *positions = id + 1;
        if (!row && !words) {
            holes->push_back(id);
            continue;
        }
        if (!row || !words || row->count != count || !std::equal(words, words + count, row->words))
            fault += (dir == MSG_DIR_TO_CLIENT ? "receive " : "send ") + std::to_string(id) +
                     (!words ? " not registered\n"
                      : !row ? " not in the table\n"
                             : " differs\n");
    }
    holes->erase(
        std::remove_if(holes->begin(), holes->end(), [&](uint32_t id) { return id >= *positions; }),
        holes->end());
    return fault;
}

// In a child: the initialisers and the game connection's own registration leave the game channel
// exactly as the protocol table has it. The id space's ends and holes are pinned as the server
// numbers them; an id in a hole stops the connection.
void UnitInitCheckGameChannel() {
    const char* const argv[] = {"Qv.exe"};
    UnitInitialize(1, argv);
    GcGameRegisterChannel();
    uint32_t maxRecvBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(GC_PROTOCOL_GAME, 0, &maxRecvBytes);
    if (!channel) {
        fprintf(stderr, "the game channel is not registered\n");
        _Exit(1);
    }
    uint32_t receives = 0, sends = 0;
    std::vector<uint32_t> receiveHoles, sendHoles;
    std::string fault =
        UnitInitCheckDirection(channel, MSG_DIR_TO_CLIENT, &receives, &receiveHoles);
    fault += UnitInitCheckDirection(channel, MSG_DIR_TO_SERVER, &sends, &sendHoles);
    MsgChannelDecRef(channel);
    // The server numbers its messages up to 483 without 78, 84, 126 and 329. The account
    // client has no definitions for 19 to 21 and the character client none for 183 yet: those
    // may be holes until their modules define them, no others.
    const std::vector<uint32_t> holes = {78, 84, 126, 329}, undefined = {19, 20, 21, 183};
    for (uint32_t hole : receiveHoles) {
        if (std::find(undefined.begin(), undefined.end(), hole) == undefined.end() &&
            std::find(holes.begin(), holes.end(), hole) == holes.end())
            fault += "receive hole " + std::to_string(hole) + "\n";
    }
    for (uint32_t hole : holes) {
        if (std::find(receiveHoles.begin(), receiveHoles.end(), hole) == receiveHoles.end())
            fault += "receive " + std::to_string(hole) + " is not a hole\n";
    }
    if (receives != 484)
        fault += "receive positions " + std::to_string(receives) + "\n";
    if (sends != 192 || sendHoles != std::vector<uint32_t>{43, 116, 149})
        fault += "send positions " + std::to_string(sends) + ", holes " +
                 std::to_string(sendHoles.size()) + "\n";
    for (uint8_t hole : {78, 84, 126}) {
        CGcTestDriver driver;
        if (driver.SendStream({hole, 0}))
            fault += "hole " + std::to_string(hole) + " accepted\n";
    }
    CGcTestDriver driver;
    if (driver.SendStream({uint8_t(329 & 0xFF), uint8_t(329 >> 8)}))
        fault += "hole 329 accepted\n";
    if (!fault.empty()) {
        fprintf(stderr, "%s", fault.c_str());
        fflush(stderr);
        _Exit(1);
    }
    _Exit(0);
}

}   // namespace

TEST(UnitInit, TheGameChannelHoldsTheWholeProtocolTable) {
    EXPECT_EXIT(UnitInitCheckGameChannel(), testing::ExitedWithCode(0), "");
}
