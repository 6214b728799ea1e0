// qv/ui/game/msg/GmMsgsInt.h: the game view's answers to the UI broadcasts and its keys, and the
// calls they make into the modules around the view. Main event context thread; the view is the
// only caller, between its creation and its destruction.
#pragma once
#include <cstdint>

#include "base/rtl/Math.h"
#include "qv/char/cli/CharCliFacets.h"
#include "qv/char/cli/CharCliHero.h"
#include "qv/party/cli/PartyCli.h"
#include "qv/ui/game/Gm.h"
#include "qv/ui/game/camera/GmCam.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/GmWnd.h"
#include "qv/ui/game/view/GmViewInt.h"

// Floating dialog rows the handlers open beyond those GmViewInt.h names.
enum : uint32_t {
    GM_DLG_ANNOUNCEMENT = 7,
    GM_DLG_ATTRIBUTES = 8,
    GM_DLG_AUTO_TOURN = 9,
    GM_DLG_DECK_BUILDER = 10,
    GM_DLG_DYE = 11,
    GM_DLG_FEAT_BOARD = 12,
    GM_DLG_FRIENDS = 13,
    GM_DLG_GUILD = 14,
    GM_DLG_HAIR_STYLE = 15,
    GM_DLG_HELP_GUIDE = 16,
    GM_DLG_INV_ACCOUNT = 18,
    GM_DLG_INV_UPGRADE = 22,
    GM_DLG_MERCENARY_ROSTER = 24,
    GM_DLG_OBSERVE_SELECT = 26,
    GM_DLG_PARTY_BATTLE = 27,
    GM_DLG_PARTY_SEARCH = 29,
    GM_DLG_PVP_ITEM_CREATE = 38,
    GM_DLG_QUEST = 39,
    GM_DLG_SALVAGE = 40,
    GM_DLG_SCORE_CHART = 41,
    GM_DLG_SKILL_CAPTURE = 43,
    GM_DLG_SKILL_PLACE = 44,
    GM_DLG_SKILL_TOME = 45,
    GM_DLG_VOTE = 56,
};

// The view's calls into the modules around it. In the program they reach the modules; tests hand
// over a table that scripts the answers and records the calls.
struct GmMsgsWorld {
    // Mission client.
    bool (*MissionCliIsGameMaster)();
    bool (*MissionCliIsObserver)();
    uint32_t (*MissionCliGetMap)();   // 1 game map, 0 outpost
    uint32_t (*MissionCliGetMapId)();
    uint32_t (*MissionCliGetMapType)();
    uint32_t (*MissionCliGetMapFlags)();
    uint32_t (*MissionCliGetMapWorld)();
    bool (*MissionCliIsSealedDeckMap)();
    uint32_t (*MissionCliGetPlayerId)();
    uint32_t (*MissionCliGetDistrictLanguage)();
    // Agent views.
    uint32_t (*AvValidate)(uint32_t agent);
    void (*AvGetPosition)(Vector3* out, uint32_t agent);
    uint32_t (*AvGetFocusAgent)();
    uint32_t (*AvCharGetPlayerId)(uint32_t agent);
    uint32_t (*AvCharGetAllegiance)(uint32_t agent);
    uint32_t (*AvMatches)(uint32_t agent, uint32_t filter);
    uint32_t (*AvSelectGetManual)();
    uint32_t (*AvSelectGetAuto)();
    void (*AvSelectSetManual)(uint32_t agent);
    void (*AvTargetClear)();
    uint32_t (*AvTargetSelectNearest)(uint32_t filter);
    uint32_t (*AvTargetSelectNext)(uint32_t filter);
    uint32_t (*AvTargetSelectPrev)(uint32_t filter);
    uint32_t (*AvTargetSelectScreenNext)(uint32_t filter);
    uint32_t (*AvTargetSelectScreenPrev)(uint32_t filter);
    void (*AvSelectSetHighlight)(uint32_t agent);
    void (*AvSetNameOption)(uint32_t on);
    void (*AvSelectSetAutoNearest)(uint32_t on);
    void (*AvSelectSetAutoClosest)(uint32_t on);
    void (*AvOverlaysHide)();
    void (*AvOverlaysShow)();
    bool (*AvIsCinematic)();
    // Character client.
    uint32_t (*CharCliAgentGetControlled)();
    const char16_t* (*CharCliAgentGetName)(uint32_t agent);
    uint32_t (*CharCliPlayerGetAgent)(uint32_t player);
    const char16_t* (*CharCliPlayerGetPlainName)(uint32_t player);
    uint32_t (*CharCliPlayerTestFlagBit11)();
    void (*CharCliSyncPosition)();
    uint32_t (*CharCliDropBundle)();
    uint32_t (*CharCliGetStat)(uint32_t stat);
    void (*CharCliQuestGetTexts)(uint32_t questId, CharCliQuestTexts* out);
    void (*CharCliCancelAction)();
    bool (*AvCharIsDead)(uint32_t agent);
    void (*GmSkillUse)(uint32_t agent, uint32_t slot);
    // Heroes: their commander records (GmMsgsHud.h), the hero's agent, its skill bar.
    const GmHeroCommanderRecord* (*GmHeroCommanderEnum)(uint32_t* cursor);
    const GmHeroCommanderRecord* (*GmHeroCommanderGetBySlot)(uint32_t slot);
    const GmHeroCommanderRecord* (*GmHeroCommanderFindByHero)(uint32_t hero);
    void (*GmHeroCommanderRemove)(uint32_t hero);
    void (*GmHeroCommanderRefresh)();
    uint32_t (*CharCliHeroGetAgent)(uint32_t hero);
    uint32_t (*CharCliHeroFromAgent)(uint32_t agent);
    const CharCliHeroData* (*CharCliHeroGetData)(
        uint32_t hero);   // 38 for an agent that is no hero
    // Pets by agent: the next one from *cursor = 0 (0 after the last), one pet (0 when unknown).
    uint32_t (*CharCliPetEnumNext)(uint32_t* cursor, CharCliPetRecord* out);
    uint32_t (*CharCliPetFind)(uint32_t agent, CharCliPetRecord* out);
    bool (*CharCliSkillBarHas)(uint32_t agent, uint32_t slot);
    bool (*CharCliSkillIsCurrent)(uint32_t agent, uint32_t slot);
    void (*CharCliHeroSkillToggle)(uint32_t agent, uint32_t slot);
    void (*CharCliHeroStopSkill)(uint32_t agent, uint32_t slot);
    void (*CharCliHeroUseSkill)(uint32_t agent, uint32_t slot, uint32_t target);
    // Attribute points of an agent: unspent and all.
    uint32_t (*CharCliAttribGetPointsAvail)(uint32_t agent);
    uint32_t (*CharCliAttribGetPointsMax)(uint32_t agent);
    // Party: whether the player leads the own party and whether its entry request is pending.
    bool (*PartyCliIsLeader)();
    bool (*PartyCliIsEnterRequested)();
    uint32_t (*PartyCliGetPlayerCount)(uint32_t party);
    uint32_t (*PartyCliGetPlayerId)(uint32_t party, uint32_t index);
    // Items: a stack's quantity, a move of a quantity to a bag slot, an item used on an agent.
    uint32_t (*ItemCliGetQuantity)(uint32_t item);
    uint32_t (*ItemCliValidate)(uint32_t item);
    const char16_t* (*ItemCliGetName)(uint32_t item);   // coded, null when unknown
    // The item's flags (0 when unknown), crafting formula and tool kind, its inventory.
    uint32_t (*ItemCliGetFlags)(uint32_t item);
    uint32_t (*ItemCliGetFormula)(uint32_t item);
    uint32_t (*ItemCliGetToolType)(uint32_t item);
    uint32_t (*ItemCliGetOwnerInventoryId)(uint32_t item);
    void (*ItemCliUpgradeStart)(uint32_t item, uint32_t inventory);
    void (*ItemCliUpgradeSelect)(uint32_t a, uint32_t c);
    void (*ItemCliSalvageMaterials)();
    void (*ItemCliSalvageCancel)();
    void (*UiIconCacheRemove)(uint32_t item);
    void (*UiIconItemChanged)(uint32_t item);
    void (*GmItemMove)(uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot);
    void (*GmItemUseOnAgent)(uint32_t item, uint32_t agent);
    // The skill list control follows the attribute messages.
    void (*GmSkillListOnAttribute)(const void* payload);
    // Trades: cancel the current one, ask an agent's player for one.
    void (*TradeCliCancel)();
    void (*TradeCliRequest)(uint32_t agent);
    // Recent players kept for the friends window: kind 3 party members, 4 trade partners.
    void (*GmFriendAddRecent)(uint32_t kind, const char16_t* name);
    // The name of the last whisper partner of the chat edit, null for none.
    const char16_t* (*CtChatEditGetLastWhisperName)();
    // The own party's entries in party order: kind 0 player, 1 agent (hero, henchman, team).
    uint32_t (*PartyCliGetEntryCount)();
    bool (*PartyCliGetEntry)(uint32_t index, uint32_t* kind, uint32_t* id);
    // Developer tools: the agent log, a resync, the map's points and preference, model detail and
    // the tools whose effect is internal (named).
    void (*AvLogSave)(const char16_t* fileName);
    void (*AgentResyncFromServer)();
    uint32_t (*MapGetPointCount)();
    uint32_t (*MapGetPref)(uint32_t pref);
    void (*MapSetPref)(uint32_t pref, uint32_t value);
    void (*ModelForceHighLod)(uint32_t on);
    void (*ModelDisableImpostors)(uint32_t on);
    void (*DevTool)(const char* name);
    // The prop under the pointer: the view's unprojection, the terrain and the props along a ray.
    Vector3* (*GrTransformUnprojectPoint)(Vector3* out, float x, float y, bool far);
    bool (*MapTerrainIntersectSegment)(const Vector3& start, const Vector3& direction,
                                       float* distance);
    bool (*MapIntersectPropsRender)(const Vector3& start, const Vector3& direction, float* distance,
                                    uint32_t* propIndex);
    const char16_t* (*MapGetPropModelName)(uint32_t propIndex);
    // Camera.
    void (*GmCamSetMode)(uint32_t mode, uint32_t on);
    uint32_t (*GmCamIsModeOn)(uint32_t mode);
    void (*GmCamSetAgent)(uint32_t agent);
    void (*GmCamAgentRemoved)(uint32_t agent);
    void (*GmCamSetMarker)(uint32_t marker);
    void (*GmCamSetSecondAgent)(uint32_t agent);
    void (*GmCamBuffAdd)(const GmCamBuffNotice& buff);
    void (*GmCamBuffRemove)(uint32_t buffId);
    void (*GmCamGetView)(Vector3* eye, Vector3* target, float* fov);
    void (*GmCamShake)(float amplitude, float seconds);
    void (*GmCamShakeSmooth)(float amplitude, float period, float seconds);
    void (*GmCamZoom)(int32_t steps);
    void (*GmCamSetReverse)(uint32_t on);
    void (*GmCamSetFreeLook)(uint32_t on);
    void (*GmCamSetInvertY)(uint32_t on);
    bool (*GmCamFreeFlyKeyDown)(uint32_t token);
    bool (*GmCamFreeFlyKeyUp)(uint32_t token);
    void (*GmCamFreeFlyRegisterKeys)(uint32_t frame);
    // Chat lines, chat commands, preferences, sounds and post-processing.
    void (*CommCliDisplayText)(uint32_t commType, const char16_t* codedText);
    void (*CommCliSendChat)(const char16_t* line);
    // Account features: the kind of a feature (5 and up: silent), a kind's count and text.
    uint32_t (*UiAccountFeatureKindOf)(uint32_t feature);
    uint32_t (*UiAccountFeatureGetCount)(uint32_t kind);
    uint32_t (*UiAccountFeatureGetNameTextId)(uint32_t kind);
    uint32_t (*PrefGetFlag)(uint32_t pref);
    void (*PrefSetFlag)(uint32_t pref, uint32_t value);
    void (*PrefSetWindowVisible)(uint32_t pref, uint32_t shown);
    void (*SoundPlayFile)(uint32_t fileId, uint32_t flags);
    uint32_t (*PostProcGetSetting)();
    void (*PostProcFadeIn)(float rate);
    void (*PostProcFadeOut)(float rate);
    void (*PostProcSetEffectA)(float a0, float a1);
    void (*PostProcSetDistortion)(float amplitude, float frequency, float speed);
    void (*PostProcSetEffectColor)(float tintAmount, uint32_t colour, float saturation);
    // The view's own operations (floating dialogs, show masks, selection, walking).
    FrameId (*DialogShow)(FrameId frame, uint32_t dialog, bool show, const void* param);
    FrameId (*DialogToggle)(FrameId frame, uint32_t dialog, const void* param);
    void (*DialogCloseAll)(FrameId frame);
    void (*DialogCloseNpcInteract)(FrameId frame);
    void (*GmViewShowGroup)(FrameId frame, uint32_t showType, bool show);
    void (*GmViewSetNameFilter)();
    void (*GmViewApplyOverlayFilter)();
    void (*GmViewShowSpeech)(FrameId frame, const GmViewSpeech& speech);
    void (*GmViewShowPartyTag)(FrameId frame, uint32_t player);
    void (*GmViewToggleWorldMap)(FrameId frame);
    bool (*GmViewIsWorldMapShown)(FrameId frame);
    void (*GmViewTogglePartyWindow)(FrameId frame);
    void (*GmViewShowPartyWindow)(FrameId frame, bool show);
    FrameId (*GmViewShowMessageDialog)(FrameId view, uint32_t code, uint32_t styles,
                                       const char16_t* text);
    void (*GmViewShowLeaveObserver)(FrameId frame);
    void (*GmViewInteract)(uint32_t agent, uint32_t interact, uint32_t selectFlags);
    void (*GmViewSelectAgent)(const UiMsgGameSelect& select);
    void (*GmViewSelectPlayer)(const UiMsgGameSelect& select);
    void (*WalkKeyDown)(uint32_t keyCommand, uint32_t* handled);
    void (*WalkKeyUp)(uint32_t keyCommand, uint32_t* handled);
    void (*WalkStop)();
    void (*WalkStopAutorun)();
    void (*WalkSetPlayer)(uint32_t player);
    void (*WalkSetDoubleTap)(bool on);
    void (*WalkDevGoToMapPoint)(uint32_t index);
    void (*WalkDevGoToScreenPoint)(const Vector2& pointer);
    // HUD: start menu, map label, match frame.
    // Start menu items bound to a key: the cursor-th of them, the cursor advanced; 17 when none.
    uint32_t (*StartMenuFindItemByKey)(uint32_t key, uint32_t* cursor);
    bool (*StartMenuIsItemAvailable)(uint32_t item);
    // The map label from a label request (the payload of UI message 0x10000029), or the map's
    // own name.
    void (*LabelShow)(FrameId frame, const void* request);
    void (*LabelShowMapName)(FrameId frame);
    void (*LabelRemoveAll)();
    void (*StartMenuBarToggle)(FrameId bar);
    void (*MatchCreate)(FrameId frame);
    // The flag preference that remembers a carried bag in the merchant's lists (93: none).
    uint32_t (*VnBagGetPrefFlag)(uint32_t bag);
    // An item's type (0 when unknown), a search party of the party client, the skill list and
    // the hero commanders following the party's heroes.
    uint32_t (*ItemCliGetType)(uint32_t item);
    const PartySearchEntry* (*PartyCliGetSearchParty)(uint32_t searchId);
    void (*GmSkillListRefresh)();
    void (*GmHeroCommanderAdd)(uint32_t hero);
};
const GmMsgsWorld& GmMsgsGetWorld();
void GmMsgsSetWorld(const GmMsgsWorld* world);   // null: the program's modules again

// The view's flags (GM_VIEW_FLAG_*), which the handlers read and change.
uint32_t& GmMsgsFlags();

// Joining hero: a reminder of many unspent attribute points (also at the view's creation).
void GmViewHeroActivated(uint32_t hero, uint32_t agent);
// The developer skill log: the skill activity messages reach the view only while it is on.
void GmViewSetSkillLog(FrameId frame, bool on);
// Screen effect preset index (< 9) at a strength: effect, colour and blend, then a fade-in.
void GmViewApplyScreenEffect(uint32_t index, float strength);
// Salvage of an item with the tool the inventory chose (UI message 0x100000fb).
void GmViewSalvage(FrameId frame, uint32_t item);
