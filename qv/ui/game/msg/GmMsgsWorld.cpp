// The game view's message and key handling as it reaches the program's modules.
#include "qv/ui/game/msg/GmMsgsInt.h"

#include "base/rtl/FileId.h"
#include "engine/agent/Agent.h"
#include "engine/gr/GrTrans.h"
#include "engine/map/Map.h"
#include "engine/model/Model.h"
#include "engine/services/PostProc.h"
#include "engine/sound/Snd.h"
#include "base/rtl/Log.h"
#include "qv/agentview/Av.h"
#include "qv/char/cli/CharCli.h"
#include "qv/char/cli/CharCliAttrib.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/chat/Ct.h"
#include "qv/comm/CommCli.h"
#include "qv/item/ItemCli.h"
#include "qv/mission/MissionCli.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/pref/Pref.h"
#include "qv/trade/cli/TradeCli.h"
#include "qv/ui/Ui.h"
#include "qv/ui/UiDistrict.h"
#include "qv/ui/controls/UiIcon.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/view/GmPointerInt.h"
#include "qv/ui/game/vendor/VendorWnd.h"

namespace {

constexpr uint32_t MSGS_CONTROL_MAP_LABEL = 0;

// The character client's cancel (c2s 38, unless dead).
void CancelAction() {
    CharCliSendAction38();
}

uint32_t HeroFromAgent(uint32_t agent) {
    const CharCliHeroActive* active = CharCliHeroFindByAgent(agent);
    return active ? active->hero : 38;
}

// The agent of an activated hero, 0 when it has none.
uint32_t HeroAgent(uint32_t hero) {
    const CharCliHeroData* data = CharCliHeroGetData(hero);
    return data ? data->agent : 0;
}

uint32_t PartyPlayerId(uint32_t party, uint32_t index) {
    const PartyPlayer* player = PartyCliGetPlayer(party, index);
    return player ? player->playerId : 0;
}

uint32_t ItemFlags(uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    return data ? data->flags : 0;
}

uint32_t ItemType(uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    return data ? data->type : 0;
}

bool IsDead(uint32_t agent) {
    AvCharStat stat;
    AvCharGetStat(agent, &stat);
    return stat.status & 0x10;
}

void SendChat(const char16_t* line) {
    CommCliSendLine(line, 0);
}

void PlayFile(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    SndPlay(path, flags);
}

// The own party's players, in party order; its heroes and henchmen come with the party client.
uint32_t PartyEntryCount() {
    return PartyCliGetPlayerCount(0);
}
bool PartyEntry(uint32_t index, uint32_t* kind, uint32_t* id) {
    const PartyPlayer* player = PartyCliGetPlayer(0, index);
    if (!player)
        return false;
    *kind = 0;
    *id = player->playerId;
    return true;
}

void SaveAvLog(const char16_t*) {
    AvLogSaved();
}

uint32_t MapPointCount() {
    return MapGetStartPointCount(1);
}

void DisableImpostors(uint32_t on) {
    ModelDisableImpostors(on);
}

void DevTool(const char* name) {
    LogMsg(1, "Developer tool: %s", name);
}

bool ItemAvailable(uint32_t item) {
    return StartMenuIsItemAvailable(item) != 0;
}

void ShowLabel(FrameId frame, const void* request) {
    LabelShow(frame, MSGS_CONTROL_MAP_LABEL, *static_cast<const LabelRequest*>(request));
}

uint32_t PrefFlag(uint32_t pref) {
    return PrefGetFlag(pref);
}

// The view's own world answers the mission, agent and character questions both ask.
const GmMsgsWorld MSGS_PROGRAM_WORLD = {
    .MissionCliIsGameMaster = [] { return GmViewGetWorld().MissionCliIsGameMaster(); },
    .MissionCliIsObserver = [] { return GmViewGetWorld().MissionCliIsObserver(); },
    .MissionCliGetMap = [] { return GmViewGetWorld().MissionCliGetMap(); },
    .MissionCliGetMapId = [] { return GmViewGetWorld().MissionCliGetMapId(); },
    .MissionCliGetMapType = [] { return GmViewGetWorld().MissionCliGetMapType(); },
    .MissionCliGetMapFlags = [] { return GmViewGetWorld().MissionCliGetMapFlags(); },
    .MissionCliGetMapWorld = [] { return GmViewGetWorld().MissionCliGetMapWorld(); },
    .MissionCliIsSealedDeckMap = [] { return GmViewGetWorld().MissionCliIsSealedDeckMap(); },
    .MissionCliGetPlayerId = [] { return GmViewGetWorld().MissionCliGetPlayerId(); },
    .MissionCliGetDistrictLanguage = MissionCliGetDistrictLanguage,
    .AvValidate = [](uint32_t agent) { return GmViewGetWorld().AvValidate(agent); },
    .AvGetPosition = AvGetPosition,
    .AvGetFocusAgent = [] { return GmViewGetWorld().AvGetFocusAgent(); },
    .AvCharGetPlayerId = [](uint32_t agent) { return GmViewGetWorld().AvCharGetPlayerId(agent); },
    .AvCharGetAllegiance =
        [](uint32_t agent) { return GmViewGetWorld().CharCliAgentGetAllegiance(agent); },
    .AvMatches = AvMatches,
    .AvSelectGetManual = AvSelectGetManual,
    .AvSelectGetAuto = AvSelectGetAuto,
    .AvSelectSetManual = AvSelectSetManual,
    .AvTargetClear = AvTargetClear,
    .AvTargetSelectNearest = AvTargetSelectNearest,
    .AvTargetSelectNext = AvTargetSelectNext,
    .AvTargetSelectPrev = AvTargetSelectPrev,
    .AvTargetSelectScreenNext = AvTargetSelectScreenNext,
    .AvTargetSelectScreenPrev = AvTargetSelectScreenPrev,
    .AvSelectSetHighlight = AvSelectSetHighlight,
    .AvSetNameOption = AvSetNameOption,
    .AvSelectSetAutoNearest = AvSelectSetAutoNearest,
    .AvSelectSetAutoClosest = AvSelectSetAutoClosest,
    .AvOverlaysHide = AvOverlaysHide,
    .AvOverlaysShow = AvOverlaysShow,
    .AvIsCinematic = [] { return GmViewGetWorld().CinematicIsRunning(); },
    .CharCliAgentGetControlled = [] { return GmViewGetWorld().CharCliAgentGetControlled(); },
    .CharCliAgentGetName = CharCliAgentGetName,
    .CharCliPlayerGetAgent =
        [](uint32_t player) { return GmViewGetWorld().CharCliPlayerGetAgent(player); },
    .CharCliPlayerGetPlainName = CharCliPlayerGetPlainName,
    .CharCliPlayerTestFlagBit11 = CharCliPlayerTestFlagBit11,
    .CharCliSyncPosition = CharCliSyncPosition,
    .CharCliDropBundle = CharCliDropBundle,
    .CharCliGetStat = CharCliGetStat,
    .CharCliQuestGetTexts = CharCliQuestGetTexts,
    .CharCliCancelAction = CancelAction,
    .AvCharIsDead = IsDead,
    .GmSkillUse = GmSkillUse,
    .GmHeroCommanderEnum = GmHeroCommanderEnum,
    .GmHeroCommanderGetBySlot = GmHeroCommanderGetBySlot,
    .GmHeroCommanderFindByHero = GmHeroCommanderFindByHero,
    .GmHeroCommanderRemove = GmHeroCommanderRemove,
    .GmHeroCommanderRefresh = GmHeroCommanderRefresh,
    .CharCliHeroGetAgent = HeroAgent,
    .CharCliHeroFromAgent = HeroFromAgent,
    .CharCliHeroGetData = CharCliHeroGetData,
    .CharCliPetEnumNext = CharCliPetEnumNext,
    .CharCliPetFind = CharCliPetFind,
    .CharCliSkillBarHas = CharCliSkillBarHas,
    .CharCliSkillIsCurrent = CharCliSkillIsCurrent,
    .CharCliHeroSkillToggle = CharCliHeroSkillToggle,
    .CharCliHeroStopSkill = CharCliHeroStopSkill,
    .CharCliHeroUseSkill = CharCliHeroUseSkill,
    .CharCliAttribGetPointsAvail = CharCliAttribGetPointsAvail,
    .CharCliAttribGetPointsMax = CharCliAttribGetPointsMax,
    .PartyCliIsLeader = PartyCliIsLeader,
    .PartyCliIsEnterRequested = PartyCliIsEnterRequested,
    .PartyCliGetPlayerCount = PartyCliGetPlayerCount,
    .PartyCliGetPlayerId = PartyPlayerId,
    .ItemCliGetQuantity = ItemCliGetQuantity,
    .ItemCliValidate = ItemCliValidate,
    .ItemCliGetName = ItemCliGetName,
    .ItemCliGetFlags = ItemFlags,
    .ItemCliGetFormula = ItemCliGetFormula,
    .ItemCliGetToolType = ItemCliGetToolType,
    .ItemCliGetOwnerInventoryId = ItemCliGetOwnerInventoryId,
    .ItemCliUpgradeStart = ItemCliUpgradeStart,
    .ItemCliUpgradeSelect = ItemCliUpgradeSelect,
    .ItemCliSalvageMaterials = ItemCliSalvageMaterials,
    .ItemCliSalvageCancel = ItemCliSalvageCancel,
    .UiIconCacheRemove = UiIconCacheRemove,
    .UiIconItemChanged = UiIconItemChanged,
    .GmItemMove = GmItemMove,
    .GmItemUseOnAgent = GmItemUseOnAgent,
    .GmSkillListOnAttribute = GmSkillListOnAttribute,
    .TradeCliCancel = TradeCliCancel,
    .TradeCliRequest = TradeCliRequest,
    .GmFriendAddRecent = GmFriendAddRecent,
    .CtChatEditGetLastWhisperName = CtChatEditGetLastWhisperName,
    .PartyCliGetEntryCount = PartyEntryCount,
    .PartyCliGetEntry = PartyEntry,
    .AvLogSave = SaveAvLog,
    .AgentResyncFromServer = AgentResyncFromServer,
    .MapGetPointCount = MapPointCount,
    .MapGetPref = MapGetPref,
    .MapSetPref = MapSetPref,
    .ModelForceHighLod = ModelForceHighLod,
    .ModelDisableImpostors = DisableImpostors,
    .DevTool = DevTool,
    .GrTransformUnprojectPoint = GrTransformUnprojectPoint,
    .MapTerrainIntersectSegment = MapTerrainIntersectSegment,
    .MapIntersectPropsRender = MapIntersectPropsRender,
    .MapGetPropModelName = MapGetPropModelName,
    .GmCamSetMode = GmCamSetMode,
    .GmCamIsModeOn = GmCamIsModeOn,
    .GmCamSetAgent = GmCamSetAgent,
    .GmCamAgentRemoved = GmCamAgentRemoved,
    .GmCamSetMarker = GmCamSetMarker,
    .GmCamSetSecondAgent = GmCamSetSecondAgent,
    .GmCamBuffAdd = GmCamBuffAdd,
    .GmCamBuffRemove = GmCamBuffRemove,
    .GmCamGetView = GmCamGetView,
    .GmCamShake = GmCamShake,
    .GmCamShakeSmooth = GmCamShakeSmooth,
    .GmCamZoom = GmCamZoom,
    .GmCamSetReverse = GmCamSetReverse,
    .GmCamSetFreeLook = GmCamSetFreeLook,
    .GmCamSetInvertY = GmCamSetInvertY,
    .GmCamFreeFlyKeyDown = GmCamFreeFlyKeyDown,
    .GmCamFreeFlyKeyUp = GmCamFreeFlyKeyUp,
    .GmCamFreeFlyRegisterKeys = GmCamFreeFlyRegisterKeys,
    .CommCliDisplayText = CommCliDisplayText,
    .CommCliSendChat = SendChat,
    .UiAccountFeatureKindOf = UiAccountFeatureKindOf,
    .UiAccountFeatureGetCount = UiAccountFeatureGetCount,
    .UiAccountFeatureGetNameTextId = UiAccountFeatureGetNameTextId,
    .PrefGetFlag = PrefFlag,
    .PrefSetFlag = PrefSetFlag,
    .PrefSetWindowVisible = PrefSetWindowVisible,
    .SoundPlayFile = PlayFile,
    .PostProcGetSetting = PostProcGetSetting,
    .PostProcFadeIn = PostProcFadeIn,
    .PostProcFadeOut = PostProcFadeOut,
    .PostProcSetEffectA = PostProcSetEffectA,
    .PostProcSetDistortion = PostProcSetDistortion,
    .PostProcSetEffectColor = PostProcSetEffectColor,
    .DialogShow = DialogShow,
    .DialogToggle = DialogToggle,
    .DialogCloseAll = DialogCloseAll,
    .DialogCloseNpcInteract = DialogCloseNpcInteract,
    .GmViewShowGroup = GmViewShowGroup,
    .GmViewSetNameFilter = GmViewSetNameFilter,
    .GmViewApplyOverlayFilter = GmViewApplyOverlayFilter,
    .GmViewShowSpeech = GmViewShowSpeech,
    .GmViewShowPartyTag = GmViewShowPartyTag,
    .GmViewToggleWorldMap = GmViewToggleWorldMap,
    .GmViewIsWorldMapShown = GmViewIsWorldMapShown,
    .GmViewTogglePartyWindow = GmViewTogglePartyWindow,
    .GmViewShowPartyWindow = GmViewShowPartyWindow,
    .GmViewShowMessageDialog = GmViewShowMessageDialog,
    .GmViewShowLeaveObserver = GmViewShowLeaveObserver,
    .GmViewInteract = GmViewInteract,
    .GmViewSelectAgent = GmViewSelectAgent,
    .GmViewSelectPlayer = GmViewSelectPlayer,
    .WalkKeyDown = WalkKeyDown,
    .WalkKeyUp = WalkKeyUp,
    .WalkStop = WalkStop,
    .WalkStopAutorun = WalkStopAutorun,
    .WalkSetPlayer = WalkSetPlayer,
    .WalkSetDoubleTap = WalkSetDoubleTap,
    .WalkDevGoToMapPoint = WalkDevGoToMapPoint,
    .WalkDevGoToScreenPoint = WalkDevGoToScreenPoint,
    .StartMenuFindItemByKey = StartMenuFindItemByKey,
    .StartMenuIsItemAvailable = ItemAvailable,
    .LabelShow = ShowLabel,
    .LabelShowMapName = LabelShowMapName,
    .LabelRemoveAll = LabelRemoveAll,
    .StartMenuBarToggle = StartMenuBarToggle,
    .MatchCreate = MatchCreate,
    .VnBagGetPrefFlag = VnBagGetPrefFlag,
    .ItemCliGetType = ItemType,
    .PartyCliGetSearchParty = PartyCliGetSearchParty,
    .GmSkillListRefresh = GmSkillListRefresh,
    .GmHeroCommanderAdd = GmHeroCommanderAdd,
};

const GmMsgsWorld* s_msgsWorld = &MSGS_PROGRAM_WORLD;

}   // namespace

const GmMsgsWorld& GmMsgsGetWorld() {
    return *s_msgsWorld;
}

void GmMsgsSetWorld(const GmMsgsWorld* world) {
    s_msgsWorld = world ? world : &MSGS_PROGRAM_WORLD;
}
