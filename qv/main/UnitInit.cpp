// The initialiser sequence. C++ orders static construction only within one file, so every
// initialiser whose order matters runs from the table below, in this order:
//   1. the process set-up: the heap client, the command line, the clock offset, the crash
//      report's signal handlers, the file objects' abnormal-exit hook;
//   2. the units of the later subsystems, in the order they link (map, terrain, the constant
//      tables and the character client, the game-state clients, the game view); within a unit,
//      in the order its globals depend on each other.
// Registries that their own code fills on first use (the property procedures of the clock and
// the random generator, the executive's operations table, converter tables) stay
// construct-on-first-use: nothing here may rely on them having been built, and they rely on
// nothing built here. There is no narrow-character system family to detect and no socket
// library to start on this platform; the executive's per-thread "must not wait" flag is a
// thread_local that needs no slot.
#include "qv/main/UnitInit.h"

#include <iterator>

#include "base/os/win32/OsPath.h"
#include "base/os/win32/exe/Exe.h"
#include "base/os/win32/exe/ExeTime.h"
#include "base/os/win32/exe/errdump/Err.h"
#include "base/rtl/Assert.h"
#include "base/rtl/File.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "engine/agent/AgentChannel.h"
#include "engine/map/Map.h"
#include "engine/sound/Snd.h"
#include "engine/map/terrain/Trn.h"
#include "platform/win32/Win32Signal.h"
#include "qv/account/AccountCli.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliInt.h"
#include "qv/cinematic/CineCli.h"
#include "qv/comm/CommCli.h"
#include "qv/composite/Cps.h"
#include "qv/const/CharData.h"
#include "qv/const/Const.h"
#include "qv/download/Download.h"
#include "qv/friend/Friend.h"
#include "qv/gadget/GadgetCli.h"
#include "qv/guild/cli/GuildCli.h"
#include "qv/item/ItemCli.h"
#include "qv/item/ItemCliViews.h"
#include "qv/lang/LangApi.h"
#include "qv/main/Main.h"
#include "qv/mission/MissionCli.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/pref/Pref.h"
#include "qv/trade/cli/TradeCli.h"
#include "qv/ui/game/Gm.h"

// Written only by the entry thread before any other thread exists.
static bool s_unitInitDone;
static int s_unitInitArgc;
static const char* const* s_unitInitArgv;
static FUnitInitTrace s_unitInitTrace;

// The heap client registers its leak report with the exit list on its first use. Using it before
// anything else here registers that report ahead of every later exit handler, so it runs after
// them, once their globals have released their memory.
static void UnitInitHeapClient() {
    MemFree(MEMALLOC(1, 0));
}

static void UnitInitCommandLine() {
    OsSetCommandLineFromArgs(s_unitInitArgc, s_unitInitArgv);
}

// Fixes the millisecond clock's offset now rather than at some thread's first reading.
static void UnitInitClockOffset() {
    (void)ExeTimeGetMs();
}

// From here on a fault, in a later initialiser too, ends in a crash report.
static void UnitInitCrashReport() {
    ErrReportInstallHandler();
    ErrReportInstallCrashWindow();
}

static void UnitInitAbnormalExit() {
    ExeSetAbnormalExitProc(FileNoteAbnormalExit);
}

// The character client asks whether a party has a member; the party client answers with its slot.
static uint32_t UnitInitPartyFindMemberByPlayer(uint32_t party, uint32_t playerId) {
    return PartyCliFindMemberByPlayer(party, playerId) != nullptr;
}

static uint32_t UnitInitPartyFindMemberByAgent(uint32_t party, uint32_t agent) {
    return PartyCliFindMemberByAgent(party, agent) != nullptr;
}

// The party client asks the mission client above it for the current map and its tournaments.
class CUnitInitPartyMission final : public PartyCliMission {
public:
    uint32_t MissionCliGetMapId() override { return ::MissionCliGetMapId(); }
    bool MissionCliTournGetState(uint32_t tournamentId, uint32_t* state) override {
        const MissionTourn* tournament = MissionCliTournGetEntry(tournamentId);
        if (!tournament)
            return false;
        *state = tournament->state;
        return true;
    }
    void MissionCliTournUpdateNotice() override { ::MissionCliTournUpdateNotice(); }
};

static void UnitInitPartyMission() {
    static CUnitInitPartyMission s_mission;
    PartyCliSetMission(&s_mission);
}

// The character client reads the current inventory's equipment and the items' looks.
static uint32_t UnitInitCharItemType(uint32_t itemId) {
    const ItemData* data = ItemCliGetData(itemId);
    return data ? data->type : 0;
}

static uint32_t UnitInitCharEquippedItem(uint32_t slot) {
    uint32_t item = 0;
    return ItemCliGetEquippedItem(ItemCliGetInventoryId(), slot, &item, nullptr) ? item : 0;
}

static bool UnitInitCharItemLook(uint32_t itemId, CharCliItemLook* look) {
    const ItemData* data = ItemCliGetData(itemId);
    if (!data)
        return false;
    *look = {data->fileId, data->material, data->colour};
    return true;
}

void UnitInitCharCliOuter() {
    static const CharCliOuterProcs s_outer = {
        MissionCliGetPlayerId,
        MissionCliGetMap,
        MissionCliTeamGetPartyId,
        PartyCliSetTeamAgent,
        PartyCliClearTeamAgent,
        UnitInitCharItemType,
        MissionCliGetMapId,
        MissionCliGetChapterAccess,
        MissionCliGetChapterAccessPvp,
        UnitInitPartyFindMemberByPlayer,
        UnitInitPartyFindMemberByAgent,
        ItemCliGetQuantity,
        FriendIsIgnored,
        PartyCliSetPlayerValue,
        DownloadRequest,
        PrefSetCharacterData,
        PrefSetValue,
        PrefSetFlag,
        ItemCliGetInventoryId,
        UnitInitCharEquippedItem,
        UnitInitCharItemLook,
        CommCliDisplayText,
    };
    CharCliSetOuterProcs(&s_outer);
}

// What the agent views ask of the clients above them. The class record's words: 3 the appearance,
// 4 the flags, 5 the profession, 6 the level.
static bool UnitInitAvClassGet(uint32_t classId, AvClassInfo* out) {
    const uint32_t* data = CharCliClassGetData(classId);
    *out = {data[4], data[5], data[6], CharDataAppearanceGet(6, data[3])};
    return true;
}

static bool UnitInitAvMarkerGet(uint32_t markerId, float xy[2], uint32_t words[4]) {
    CharCliMarker marker{};
    if (!CharCliMarkerGet(markerId, &marker))
        return false;
    xy[0] = marker.x;
    xy[1] = marker.y;
    const uint32_t record[4] = {marker.plane, marker.a, marker.b, marker.c};
    std::copy(std::begin(record), std::end(record), words);
    return true;
}

// The world's players: the second skeleton type, in the model flags of characters.
constexpr uint32_t UNIT_INIT_PLAYER_COMPOSITE_FLAGS =
    CPS_PLAYER_SKELETON_2 | CPS_PLAYER_MODEL_FLAGS;

// Players stand in the composite of their appearance, other characters in the composite of their
// class: a character without one would not be drawn at all.
static HHandle UnitInitAvCreateBody(uint32_t agent, uint32_t classId, uint32_t playerId, bool own,
                                    const Vector3& position, HHandle* model, float* scale) {
    *model = nullptr;
    *scale = 1.0f;
    if (!playerId)
        return CpsCreateFromAgent(agent, classId & ~CHAR_CLASS_BASE_MASK, position, model, scale);
    const uint32_t appearance = CharCliClassGetData(classId)[3];
    HComposite composite =
        CpsPlayerCreate(UNIT_INIT_PLAYER_COMPOSITE_FLAGS, 0, appearance, 0, model, scale);
    ModelSetPoint(*model, position);
    if (own)
        CpsSetControlledPlayer(composite);
    return composite;
}

// The own party holds players by player id; its heroes, henchmen and other members by agent.
// The player is always a member of its own party, whatever the party client knows yet.
static uint32_t UnitInitAvOwnPartyMember(uint32_t playerId, uint32_t agent, uint32_t) {
    if (playerId && playerId == MissionCliGetPlayerId())
        return 1;
    return playerId ? PartyCliFindPlayer(0, playerId, nullptr)
                    : PartyCliFindMemberByAgent(0, agent) != nullptr;
}

// What a guild is to the player, as the views colour its tag: the own guild; an allied one (the
// server flagged it linked to the alliance, and its link is a member's or the leader's, not an
// invitation's); any other.
static uint32_t UnitInitAvGuildRelation(uint32_t guildId) {
    if (guildId && guildId == GuildCliGetGuildId())
        return AV_GUILD_OWN;
    if (guildId && GuildCliGuildHasFlag(guildId, GUILD_FLAG_ALLIED) &&
        GuildCliGetAllianceState(guildId) > GUILD_LINK_INVITED)
        return AV_GUILD_ALLIED;
    return AV_GUILD_OTHER;
}

// Occlusion asks the map, which sits above the sound system, for lines of sight.
static void UnitInitSndSight() {
    static const SndSightProcs s_map = {MapIsCreated, MapQueryLineOfSight};
    SndSetSightProcs(&s_map);
}

static bool UnitInitAvItemData(uint32_t itemId, AvItemRecord* out) {
    const ItemData* data = ItemCliValidate(itemId) ? ItemCliGetData(itemId) : nullptr;
    if (!data)
        return false;
    *out = {data->type, data->fileId, data->flags};
    return true;
}

// The views name the items of every agent, whatever the item client was told.
static const char16_t* UnitInitAvItemName(uint32_t itemId, uint32_t nameFlags) {
    return ItemCliValidate(itemId) ? ItemCliGetName(itemId, nameFlags, 0) : nullptr;
}

static const char16_t* UnitInitAvItemDescription(uint32_t itemId, uint32_t nameFlags,
                                                 uint32_t value) {
    return ItemCliValidate(itemId) ? ItemCliGetDescription(itemId, nameFlags, value) : nullptr;
}

static HHandle UnitInitAvItemModel(uint32_t itemId, const Vector3& position) {
    HModel model = CpsCreateItemModel(itemId, 0);
    ModelSetPoint(model, position);
    return model;
}

static HHandle UnitInitAvMannequin(const uint32_t data[2], const Vector3& position,
                                   HHandle* model) {
    HComposite composite = CpsPlayerCreate(data[0], 0, data[1], 0, model, nullptr);
    ModelSetPoint(*model, position);
    return composite;
}

// The gadget views read the class of their gadget; a class the server never defined is none.
static bool UnitInitAvGadgetClass(uint32_t classIndex, AvGadgetRecord* out) {
    if (classIndex >= GadgetCliGetClassCount())
        return false;
    const GadgetCliClass& gadgetClass = GadgetCliGetClass(classIndex);
    *out = {gadgetClass.modelFileId, gadgetClass.flags, gadgetClass.scalePercent};
    return true;
}

static void UnitInitAvItemFiles(uint32_t count, const uint32_t* itemIds) {
    TArray<uint32_t> files;
    CpsGetManifestFiles(itemIds, count, &files);
    if (files.Count())
        DownloadRequest(files.Count(), files.Ptr(), DOWNLOAD_FLAG_HIGH_PRIORITY);
}

void UnitInitAvOuter() {
    const AvOuterProcs& standIns = AvOuter();
    static const AvOuterProcs s_outer = {
        MissionCliGetMap,
        MissionCliGetMapId,
        MissionCliGetPlayerId,
        MissionCliIsObserver,
        CharCliPlayerGetAgent,
        UnitInitAvMarkerGet,
        CharCliAgentGetAllegiance,
        UnitInitAvClassGet,
        CharCliAgentGetName,
        UnitInitAvOwnPartyMember,
        UnitInitAvCreateBody,
        standIns.CharCliAgentGetHeldItem,
        CharCliPlayerGetGroupSize,
        standIns.CharCliIsOwnTagHidden,
        GuildCliGetTag,
        UnitInitAvGuildRelation,
        standIns.TeamColorGet,
        CpsGetSlotItem,
        CpsResolveSlot,
        CpsInvalidate,
        CpsSetTeamColor,
    };
    AvSetOuterProcs(&s_outer);
    const AvObjectProcs& objectStandIns = AvObjects();
    static const AvObjectProcs s_objects = {
        CharCliSendSelection,
        UnitInitAvGadgetClass,
        GadgetCliAgentGetName,
        UnitInitAvItemData,
        UnitInitAvItemName,
        UnitInitAvItemDescription,
        UnitInitAvItemModel,
        UnitInitAvMannequin,
        CpsSetItem,
        UnitInitAvItemFiles,
        [](uint32_t teamToken) { return MissionCliTeamGetPartyId(teamToken, 0); },
        MissionCliPartyGetTeamColor,
        MissionCliPartyGetTabard,
        objectStandIns.CpsDrawEmblemTexture,
    };
    AvSetObjectProcs(&s_objects);
}

// The composites read items, the map kind and the server's settings from the clients above them.
static bool UnitInitCpsItemData(uint32_t itemId, CpsSlotItemData* out) {
    const ItemData* data = ItemCliValidate(itemId) ? ItemCliGetData(itemId) : nullptr;
    if (!data)
        return false;
    *out = {data->fileId, data->type, data->material, data->colour, 0, data->flags};
    return true;
}

static void UnitInitCpsOuter() {
    static const CpsOuterProcs s_cps = {
        UnitInitCpsItemData,
        MissionCliGetMap,
        [](const char* name, uint32_t defaultValue) {
            return uint32_t(MissionCliGetConfigValue(name, int32_t(defaultValue)));
        },
    };
    CpsSetOuterProcs(&s_cps);
}

// The item client tells the views of the ground items and the composites that wear an item.
class CUnitInitItemViews final : public ItemCliViews {
public:
    void AvItemCreate(uint32_t agent, uint32_t itemId) override { ::AvItemCreate(agent, itemId); }
    void AvItemDestroy(uint32_t agent) override { ::AvItemDestroy(agent); }
    void AvItemReload(uint32_t agent) override { ::AvItemReload(agent); }
    uint32_t AvItemSetOwner(uint32_t agent, uint32_t owner) override {
        return ::AvItemSetOwner(agent, owner);
    }
    void AvItemPickedUp(uint32_t itemAgent, uint32_t picker) override {
        ::AvItemPickedUp(itemAgent, picker);
    }
    void AvItemPlayEffect(uint32_t agent, uint32_t toward) override {
        ::AvItemPlayEffect(agent, toward);
    }
    void CpsRefreshItem(uint32_t itemId) override { ::CpsRefreshItem(itemId); }
    void CpsGetManifestFiles(const uint32_t* compositeIds, uint32_t count,
                             TArray<uint32_t>* out) override {
        ::CpsGetManifestFiles(compositeIds, count, out);
    }
};

static void UnitInitItemCliViews() {
    static CUnitInitItemViews s_views;
    ItemCliSetViews(&s_views);
}

// The friends list is the last of the clients the character client calls into.
static void UnitInitFriendTable() {
    FriendTableConstruct();
    UnitInitCharCliOuter();
    UnitInitAvOuter();
    UnitInitCpsOuter();
    UnitInitItemCliViews();
}

// The guild client takes the player's name from the mission client above it.
static void UnitInitGuildCli() {
    GuildCliSetCharacterNameProc(MissionCliGetCharacterName);
    GuildCliRegisterMessages();
}

struct UnitInitStep {
    const char* name;
    void (*proc)();
};

static const UnitInitStep s_unitInitSteps[] = {
    {"HeapClient", UnitInitHeapClient},
    {"CommandLine", UnitInitCommandLine},
    {"ClockOffset", UnitInitClockOffset},
    {"CrashReport", UnitInitCrashReport},
    {"AbnormalExit", UnitInitAbnormalExit},
    {"MapVisInitGrids", MapVisInitGrids},
    {"SndSetSightProcs", UnitInitSndSight},
    // Each terrain table builder reads what the one before it built.
    {"TrnTablesBuild1", TrnTablesBuild1},
    {"TrnTablesBuild2", TrnTablesBuild2},
    {"TrnTablesBuild3", TrnTablesBuild3},
    {"ConstStoreBuildCategories", ConstStoreBuildCategories},
    {"ConstAttribBuildIndex", ConstAttribBuildIndex},
    {"LangEnumBuild", LangEnumBuild},
    // The game channel's character tables, before any game connection can hold the channel.
    {"CharCliRegisterMessages", CharCliRegisterMessages},
    {"AgentRegisterMessages", AgentRegisterMessages},
    // Before the first property context: the event system creates it in WinMain.
    {"CharCliRegisterProps", CharCliRegisterProps},
    {"CinematicRegisterProps", CinematicRegisterProps},
    {"AcctCliRegisterProps", AcctCliRegisterProps},
    {"GuildCliRegisterProps", GuildCliRegisterProps},
    {"ItemCliRegisterProps", ItemCliRegisterProps},
    {"MissionCliRegisterProps", MissionCliRegisterProps},
    {"GadgetCliRegisterProps", GadgetCliRegisterProps},
    // The game channel's tables are complete before the network layer first opens it.
    {"MissionCliRegisterMessages", MissionCliRegisterMessages},
    {"CommCliRegisterMessages", CommCliRegisterMessages},
    {"CineCliRegisterMessages", CineCliRegisterMessages},
    {"GadgetCliRegisterMessages", GadgetCliRegisterMessages},
    {"ItemCliRegisterMessages", ItemCliRegisterMessages},
    {"GuildCliRegisterMessages", UnitInitGuildCli},
    {"AccountCliRegisterMessages", AccountCliRegisterMessages},
    {"PartyCliRegisterMessages", PartyCliRegisterMessages},
    {"PartyCliRegisterProps", PartyCliRegisterProps},
    {"PartyCliSetMission", UnitInitPartyMission},
    {"TradeCliRegisterMessages", TradeCliRegisterMessages},
    {"TradeCliRegisterProps", TradeCliRegisterProps},
    {"FriendTableConstruct", UnitInitFriendTable},
    {"GmCamInit", GmCamInit},
};

void UnitInitialize(int argc, const char* const* argv) {
    ASSERT(!s_unitInitDone);   // every global is built once; a second run would rebuild them
    s_unitInitDone = true;
    s_unitInitArgc = argc;
    s_unitInitArgv = argv;
    for (const UnitInitStep& step : s_unitInitSteps) {
        if (s_unitInitTrace)
            s_unitInitTrace(step.name);
        step.proc();
    }
    // main's arguments outlive the sequence, but nothing after it may read them from here.
    s_unitInitArgc = 0;
    s_unitInitArgv = nullptr;
}

bool UnitInitIsDone() {
    return s_unitInitDone;
}

int UnitInitRunProgram(int argc, const char* const* argv) {
    UnitInitialize(argc, argv);
    // SIGTERM and SIGINT end the run through the quit path, as closing the window does, so the
    // shut-down writes what is pending.
    Win32SignalInstallQuit();
    const int result = WinMain(nullptr, nullptr, nullptr, 1);
    PropShutdownDefault();
    return result;
}

void UnitInitSetTraceProc(FUnitInitTrace proc) {
    s_unitInitTrace = proc;
}
