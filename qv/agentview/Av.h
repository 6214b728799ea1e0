// qv/agentview/Av.h: the agent views, the visual side of the agents, as the client modules and
// the UI call them. Main event context thread. Every call that concerns one agent takes its id
// and looks its view up; what happens without a view is part of each call.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/rtl/Array.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Math.h"

using HGrModel = HHandle;
struct AgentPoint;

// ---- What the views ask of the modules above them ----
// The character, mission and party clients sit above the views (they create and drive them), so
// their answers come as a table that the upper layer hands over; until then stand-ins answer (no
// map, no player, nothing known).
struct AvClassInfo {
    uint32_t flags;         // the class record's flags
    uint32_t profession;    // its profession, 0 for none
    uint32_t level;         // its level byte
    uint32_t appearance6;   // appearance value 6 (1: the alternate model variant)
};
enum : uint32_t {
    AV_GUILD_OTHER = 0,
    AV_GUILD_OWN = 1,
    AV_GUILD_ALLIED = 2,   // an allied guild (its alliance beyond the first step)
};
// An upcall, so a table: the views call the client modules above them.
struct AvOuterProcs {
    uint32_t (*MissionCliGetMap)();   // map kind: 0 outpost, 1 game map, 2 none
    uint32_t (*MissionCliGetMapId)();
    uint32_t (*MissionCliGetPlayerId)();
    bool (*MissionCliIsObserver)();
    uint32_t (*CharCliPlayerGetAgent)(uint32_t playerId);
    // The marker's position and its four words; false when there is no such marker.
    bool (*CharCliMarkerGet)(uint32_t markerId, float xy[2], uint32_t words[4]);
    uint32_t (*CharCliAgentGetAllegiance)(uint32_t agent);
    // The class record of a character class; false when there is none.
    bool (*CharCliClassGet)(uint32_t classId, AvClassInfo* out);
    const char16_t* (*CharCliAgentGetName)(uint32_t agent);
    // 1 when the character is in the player's own party.
    uint32_t (*PartyCliIsOwnMember)(uint32_t playerId, uint32_t agent, uint32_t classFlags);
    // The body of a character: the composite of its appearance (players) or of its class, with
    // its model (a new handle) and scale; null when none can be made.
    HHandle (*CpsCreateBody)(uint32_t agent, uint32_t classId, uint32_t playerId, bool own,
                             const Vector3& position, HHandle* model, float* scale);
    // The item the character holds in weapon slot 0 or 1; 0 for none.
    uint32_t (*CharCliAgentGetHeldItem)(uint32_t agent, uint32_t slot);
    // How many players the player's group holds (below 2: alone).
    uint32_t (*CharCliPlayerGetGroupSize)(uint32_t playerId);
    // Nonzero hides the player's own guild tag.
    uint32_t (*CharCliIsOwnTagHidden)();
    // A guild's tag (null when it has none) and what it is to the player.
    const char16_t* (*GuildCliGetTag)(uint32_t guildId);
    uint32_t (*GuildCliGetRelation)(uint32_t guildId);   // AV_GUILD_*
    // The colour of team colour 1 to 7 (ARGB), or its light variant; 0 when unknown.
    uint32_t (*TeamColorGet)(uint32_t colorId, bool light);
    // The item in an equipment slot (0 to 8) of a body's composite, 0 for none; an item put into
    // such a slot (0 empties it) with a dye (0: the item's own).
    uint32_t (*CpsGetSlotItem)(HHandle composite, uint32_t slot);
    void (*CpsResolveSlot)(HHandle composite, uint32_t slot, uint32_t itemId, uint32_t dye);
    // The emblem of a player's body composite: dropped, or drawn in a team colour (1 and up).
    void (*CpsInvalidate)(HHandle composite);
    void (*CpsSetTeamColor)(HHandle composite, uint32_t teamColorId);
};
void AvSetOuterProcs(const AvOuterProcs* procs);   // null: the stand-ins again
const AvOuterProcs& AvOuter();
// Where the views' broadcasts go: the frame system, or a test's recorder (null: the frames).
using FAvBroadcast = void (*)(uint32_t msgId, void* payload);
void AvSetBroadcast(FAvBroadcast broadcast);

// What the selection, the gadget and item views and the mannequins ask of the modules above,
// handed over like AvOuterProcs (null: stand-ins that tell nobody and know nothing).
struct AvGadgetRecord {
    uint32_t fileId;      // the model's archive file
    uint32_t classWord;   // bits 0x6: selectable
    uint32_t scale;       // percent
};
struct AvItemRecord {
    uint32_t type;   // the item kind byte
    uint32_t fileId;
    uint32_t flags;   // 4 composite, 8 not takeable, 0x2000 no marker
};
// An upcall, so a table: the views call the client modules above them.
struct AvObjectProcs {
    // Tells the server the effective target and the agent with the manual mark (0 for none).
    void (*CharCliSendSelection)(uint32_t effectiveTarget, uint32_t manualMark);
    // False for a gadget class or item the client does not know.
    bool (*GadgetCliGetClass)(uint32_t gadgetId, AvGadgetRecord* out);
    const char16_t* (*GadgetCliAgentGetName)(uint32_t agent);
    bool (*ItemCliGetData)(uint32_t itemId, AvItemRecord* out);
    const char16_t* (*ItemCliGetName)(uint32_t itemId, uint32_t flags);
    // The description, followed by the line naming the character it is reserved for (owner 0:
    // none).
    const char16_t* (*ItemCliGetDescription)(uint32_t itemId, uint32_t flags, uint32_t owner);
    HHandle (*CpsCreateItemModel)(uint32_t itemId, const Vector3& position);
    // A mannequin's composite from its two words of appearance data, with its model (a new
    // handle); its items; and the request of the files its items still need.
    HHandle (*CpsMannequinCreate)(const uint32_t data[2], const Vector3& position, HHandle* model);
    void (*CpsSetItem)(HHandle composite, uint32_t itemId, uint32_t dye, uint32_t flags);
    void (*CpsRequestItemFiles)(uint32_t count, const uint32_t* itemIds);
    // The party of a team token (0: none), its team colour id and its tabard (null: none), and the
    // emblem drawn into a gadget's texture.
    uint32_t (*MissionCliTeamGetPartyId)(uint32_t teamToken);
    uint32_t (*MissionCliPartyGetTeamColor)(uint32_t partyId);
    const void* (*MissionCliPartyGetTabard)(uint32_t partyId);
    void (*CpsDrawEmblemTexture)(HHandle texture, const void* tabard, uint32_t colorId);
};
void AvSetObjectProcs(const AvObjectProcs* procs);
const AvObjectProcs& AvObjects();

// ---- Start-up, shut-down and the frame passes ----
// Up when the game UI state is created (once a map exists), down when it goes.
void AvInitialize();
void AvShutdown();
// Per map: down when up, then up again when a map exists.
void AvResetViews();
bool AvIsInitialized();
void AvLogSaved();
void AvUpdate(float elapsedSeconds);
void AvCollect(float elapsed, TArray<HGrModel>* out, uint32_t* outFirst, uint32_t* outCount);

// ---- Views: creation and removal ----
// A view over an existing one replaces it (logged).
void AvCharCreate(uint32_t agent, uint32_t classId);
void AvCharCreatePlayer(uint32_t agent, uint32_t classId, uint32_t playerId);
void AvDestroy(uint32_t agent);
void AvGadgetCreate(uint32_t agent, uint32_t gadgetId);
void AvGadgetDestroy(uint32_t agent);
void AvItemCreate(uint32_t agent, uint32_t itemId);
void AvItemDestroy(uint32_t agent);

// ---- Views of any kind ----
// The kinds AvGetType reports (0: no view).
enum : uint32_t {
    AGENTVIEW_KIND_CHAR = 219,
    AGENTVIEW_KIND_GADGET = 512,
    AGENTVIEW_KIND_ITEM = 1024,
};
uint32_t AvValidate(uint32_t agent);
uint32_t AvGetType(uint32_t agent);
void AvGetPosition(Vector3* out, uint32_t agent);
void AvGetFacing(Vector2* out, uint32_t agent);
float AvGetHeight(uint32_t agent);
void AvGetVelocity(Vector3* out, uint32_t agent);
uint32_t AvMatches(uint32_t agent, uint32_t mask);
void AvSetBaseOpacity(uint32_t agent, uint8_t opacity);
void AvFindAgents(uint32_t mask, TArray<uint32_t>* out);
void AvFindAgentsInRect(const RectF& rect, uint32_t mask, TArray<uint32_t>* out);
// screenPoint in -1..1.
uint32_t AvPick(uint32_t mask, const Vector2& screenPoint);
uint32_t AvGetFocusAgent();
uint32_t AvGetFocusMarker();

// ---- Focus, camera, modes, masks ----
void AvSetFocus(uint32_t agent);
void AvSetFocusToMarker(uint32_t markerId);
void AvSetCamera(const Vector3& eye, const Vector3& target);
void AvSetDamageDisplay(void* display);
// How the automatic target is picked (by a score of nearness and the camera's direction, or the
// closest within 200 units) and the name option; which agents always show their names (mask A)
// and which show them when near (mask B).
void AvSelectSetAutoNearest(uint32_t on);
void AvSelectSetAutoClosest(uint32_t on);
void AvSetNameOption(uint32_t on);
void AvSetNameMaskA(uint32_t mask);
void AvSetNameMaskB(uint32_t mask);
void AvCinematicBegin();
void AvCinematicEnd();
bool AvIsCinematic();
// The floating overlays over agents (names, bars), hidden with the interface; counted.
void AvOverlaysHide();
void AvOverlaysShow();
bool AvOverlaysShown();
void AvMusicCue(uint32_t cue, uint32_t value);
// Target cycling: the found agent (0 for none) becomes the manual target.
uint32_t AvTargetSelectNearest(uint32_t mask);
uint32_t AvTargetSelectNext(uint32_t mask);
uint32_t AvTargetSelectPrev(uint32_t mask);
// By screen position: the nearest to the right (left) of the current target, wrapping round.
uint32_t AvTargetSelectScreenNext(uint32_t mask);
uint32_t AvTargetSelectScreenPrev(uint32_t mask);
void AvTargetClear();
// The manually selected agent, 0 for none; setting 0 clears it. An agent without a view is
// ignored (logged).
void AvSelectSetManual(uint32_t agent);
uint32_t AvSelectGetManual();
// The effective target: the manual one, else the automatic one.
uint32_t AvSelectGetTarget();
// The automatically selected agent (the one the player faces or fights), 0 for none.
uint32_t AvSelectGetAuto();
// The ground target cursor at a point, and the hover highlight under the pointer (0 for none).
void AvSetTargetCursor(const AgentPoint& point);
uint32_t AvSelectGetHighlight();
void AvSelectSetHighlight(uint32_t agent);
// A gadget's flags (0x4: it accepts dropped things); 0 for other agents.
uint32_t AvGadgetGetFlags(uint32_t agent);
// Gadgets: the open (flags 2: keep playing, 8: no blend), close (4: keep playing) and launch
// animations, a projectile queued for the launch and an effect shown where it lands, the team
// colour, whether it may be targeted, and
// the class word of its record (0 without a view).
void AvGadgetPlayOpen(uint32_t agent, uint32_t flags);
void AvGadgetPlayClose(uint32_t agent, uint32_t flags);
void AvGadgetLaunch(uint32_t agent);
// target: x, y, and the plane in z.
void AvGadgetQueueHit(uint32_t agent, const Vector3& target, float flightTime, uint32_t effect,
                      uint32_t a);
void AvGadgetQueueEffect(uint32_t agent, uint32_t a, uint32_t b);
void AvGadgetSetTeamColor(uint32_t agent, uint32_t colorId);
// The colours of the party of a team token; an unknown token is logged and changes nothing.
void AvGadgetSetParty(uint32_t agent, uint32_t teamToken);
void AvGadgetSetUntargetable(uint32_t agent, bool on);
uint32_t AvGadgetGetClass(uint32_t agent);
// Items: dropped by an agent with a view (shown when the dropper drops it), picked up by a
// character (gone at its pick-up moment), reserved for an owner agent (0: anyone; 1 when the item
// has a view), its item id, its model loaded again.
void AvItemDropFrom(uint32_t item, uint32_t dropper);
void AvItemPickedUp(uint32_t item, uint32_t picker);
uint32_t AvItemSetOwner(uint32_t agent, uint32_t owner);
uint32_t AvItemGetId(uint32_t agent);
void AvItemReload(uint32_t agent);
// The item's view plays its effect toward an agent, or stops it when that agent has no view.
void AvItemPlayEffect(uint32_t agent, uint32_t toward);
// Agent-view preferences (0 shadows).
void AvPrefSet(uint32_t pref, uint32_t value);
uint32_t AvPrefGet(uint32_t pref);
// The display mannequins by number (below 64; others are logged and refused): built from
// composite data with count items (their dyes and flags) at the place set before, cleared, or
// placed at a position facing a direction.
void AvMannequinSet(uint32_t number, const uint32_t composite[2], uint32_t count,
                    const uint32_t* itemIds, const uint32_t* dyes, const uint32_t* itemFlags);
void AvMannequinClear(uint32_t number);
void AvMannequinPlace(uint32_t number, const float position[3], const float facing[2]);

// ---- Characters ----
struct AvCharStat {
    float fraction;
    uint32_t maximum;
    float rate2;
    float value;
    uint32_t status;
};
void AvCharGetEnergy(uint32_t agent, AvCharStat* stat);
void AvCharGetStat(uint32_t agent, AvCharStat* stat);
uint32_t AvCharGetLevel(uint32_t agent);
uint32_t AvCharGetPlayerId(uint32_t agent);
void AvCharGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary);
uint32_t AvCharGetAllegiance(uint32_t agent);
uint32_t AvCharGetFlags(uint32_t agent);
// 0 to 3, the last AV_MSG_STANCE of the view; 0 without a character view.
uint32_t AvCharGetComboState(uint32_t agent);
uint32_t AvCharGetNameColor(uint32_t agent, bool light);
// A body of the character's own for a doll, dressed as its view is (both null without a view);
// the caller releases both.
void AvCharCloneModel(uint32_t agent, HHandle* model, HHandle* composite);
// Bit 0x10 of the character's class flags (0 without a view): one the player may talk to.
uint32_t AvCharTestClassFlag(uint32_t agent);
uint32_t AvCharIsPlayer(uint32_t agent);
uint32_t AvCharExists(uint32_t agent);
// The team colour id of a character's data and the combo stance its view shows (both assert a
// character view).
uint32_t AvCharGetTeamColor(uint32_t agent);
uint32_t AvCharGetStance(uint32_t agent);
void AvCharSetTeamColor(uint32_t agent, uint8_t colour);
void AvCharSetGuild(uint32_t agent, uint16_t guildId);
void AvCharSetLevel(uint32_t agent, uint8_t level);
void AvCharSetPoseVariant(uint32_t agent, uint8_t variant);
void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);
void AvCharSetFade(uint32_t agent, float target, uint32_t milliseconds);
// Non-finite or non-positive timing from the server is logged and ignored.
void AvCharSetAttackTiming(uint32_t agent, float interval, float modifier);
void AvCharUpdateParty(uint32_t agent);
void AvCharUpdatePartyAll();
// Resets the stored character data of an agent (a player who left).
void AvCharResetData(uint32_t agent);
void AvCharPlaySound(uint32_t agent, const char16_t* path, uint32_t flags);
// Runs fn(arg) once the queued character sequences have played, or at once while none wait.
void AvRunAfterSequences(void (*fn)(void* arg), void* arg);
// The body built again from the agent's appearance (the second word is not read).
void AvCharRebuildBody(uint32_t agent, uint32_t unused);
// A custom animation (row 60 when alternate, else 59; variant 0 picks at random): 0 when it
// plays or the model lacks it, else the priority of the row that keeps playing.
uint32_t AvCharPlayCustomAnim(uint32_t agent, uint32_t animId, bool alternate, uint32_t variant);
// Back from the alternate custom animation (row 60) to what the character does.
void AvCharEndCustomAnim(uint32_t agent);
// Sequences laid over what the character plays, on the body's deformers: played once and then
// dropped (dropAtEnd) or held at their end, stopped, or set to a fraction of their length. 1 when
// the character has a view, else 0 and nothing happens.
uint32_t AvCharModelSeqPlay(uint32_t agent, uint32_t sequenceId, bool dropAtEnd);
uint32_t AvCharModelSeqStop(uint32_t agent, uint32_t sequenceId);
void AvCharModelSeqSetTime(uint32_t agent, uint32_t sequenceId, float fraction);
// Lip sync: while the sound plays its level moves the character's mouth; the view keeps its own
// handle of the sound. A new sound ends the old lip sync first; stopping stops the sound.
void AvCharSetLipSyncSound(uint32_t agent, HHandle sound);
void AvCharStopLipSync(uint32_t agent);
// The two held weapons taken off (clear) or taken up again from what the character client says
// is equipped; nothing without a character view.
void AvCharRefreshWeapons(uint32_t agent, bool clear);
// The next attack or skill use queued carries the alternate mark.
void AvCharMarkNextAction();
// The costume class the view shows in place of the agent's own, and back.
void AvCharSetCostume(uint32_t agent, uint32_t value);
void AvCharClearCostume(uint32_t agent);
// Queued actions and effects by code, their words in the order of the action and effect tables;
// nothing happens without a character view, except for the two that require one (9, 27). The
// alternate mark rides on actions 3 and 21; action 11 launches a projectile at its completion.
void AvCharAction0(uint32_t agent);
void AvCharAction1(uint32_t agent);
void AvCharAction2(uint32_t agent);
void AvCharAction3(uint32_t agent, uint32_t target, uint32_t value);
void AvCharAction5(uint32_t agent, uint32_t animId, uint32_t flags, uint32_t variant);
void AvCharAction6(uint32_t agent, uint32_t a, uint32_t b);
void AvCharAction7(uint32_t agent, uint32_t a, uint32_t b);
void AvCharAction8(uint32_t agent, uint32_t a, uint32_t b);
void AvCharAction9(uint32_t agent, uint32_t slot, uint32_t itemId);
void AvCharAction11(uint32_t agent, const AgentPoint& target, float flightSeconds,
                    uint32_t effectId, uint32_t targetAgent);
void AvCharAction12(uint32_t agent, uint32_t key);
void AvCharAction13(uint32_t agent);
void AvCharAction15(uint32_t agent);
void AvCharAction17(uint32_t agent);
void AvCharAction18(uint32_t agent);
void AvCharAction19(uint32_t agent);
void AvCharAction21(uint32_t agent, uint32_t target, uint32_t word, uint32_t skillId);
void AvCharAction22(uint32_t agent);
void AvCharAction23(uint32_t agent);
void AvCharAction24(uint32_t agent, float seconds);
void AvCharAction25(uint32_t agent, uint32_t target, uint32_t skillId);
void AvCharAction27(uint32_t agent, uint32_t slot);
void AvCharEffect0(uint32_t agent, uint32_t auraId, uint32_t on);
void AvCharEffect1(uint32_t agent);
void AvCharEffect3(uint32_t agent, uint32_t stance);
void AvCharEffect4(uint32_t agent, uint32_t number);
void AvCharEffect5(uint32_t agent, uint32_t colour, uint32_t number);
// Effect 6: a level reached, shown with the level-up ghost.
void AvCharQueueLevel(uint32_t agent, uint8_t level);
void AvCharEffect7(uint32_t agent, uint32_t attacker, uint32_t result);
// Effect 8: the allegiance the character is shown with (its selection and bars) once it plays.
void AvCharEffect8(uint32_t agent, uint32_t category);
void AvCharEffect9(uint32_t agent, uint32_t attachTo, uint32_t effectId);
void AvCharEffect13(uint32_t agent, uint32_t word, uint32_t value);
// A ghost of an effect on the ground at a point (effect 10 of the null view); the scale is at
// most 255, 0 for none.
void AvQueueGlobalEffect(const AgentPoint& at, uint32_t word, uint32_t effectId, uint32_t scale,
                         uint32_t flags);
// Stats and status from the server. With a view the stored data changes at once and the shown
// data when the queued effect plays; without one only the stored data changes. Stat 0 is energy,
// 1 health; amounts are fractions of the maximum (damage at most 0: a positive one shows as 0).
void AvCharDamage(uint32_t agent, uint32_t source, float amount, uint32_t skillId, uint32_t flags);
void AvCharStatChange(uint32_t agent, uint32_t source, uint32_t stat, float amount,
                      uint32_t skillId, uint32_t flags);
void AvCharSetStatValueRate(uint32_t agent, uint32_t stat, float value, float rate);
void AvCharSetStatValue2(uint32_t agent, uint32_t stat, float value);
void AvCharSetStatMax(uint32_t agent, uint32_t stat, uint32_t maximum);
void AvCharSetStatRate2(uint32_t agent, uint32_t stat, float rate);
void AvCharAdjustEnergy(uint32_t agent, uint32_t stat, float amount);
void AvCharSetStatus(uint32_t agent, uint32_t status);
void AvCharSetStatusLater(uint32_t agent, uint32_t status);
void AvCharKnockDown(uint32_t agent, float seconds);
// The team colour shown or hidden, a glow from the glow table, the NPC icon of a row of the icon
// table over the head (ids past the tables show nothing).
void AvCharSetTeamColorHidden(uint32_t agent, bool show);
void AvCharSetGlow(uint32_t agent, uint32_t glowId);
void AvCharShowNpcIcon(uint32_t agent, uint32_t icon);
void AvCharHideNpcIcon(uint32_t agent);
// Shows a statistic gain on the controlled agent: the first display, and the second with its kind
// (0 to 3).
void AvCharShowGain(uint32_t agent, uint32_t delta);
void AvCharShowGainKind(uint32_t agent, uint32_t kind, uint32_t delta);

// ---- The places the player has been ----
// Squares of 1152 units from the map rectangle's minimum corner, row by row: 0 unvisited, else
// 0x8000 | sy << 6 | sx, the recorded point at (column + sx / 63, row + sy / 63) squares.
struct AvMapGrid {
    RectF rect = {};
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> cells;
};
void AvMarkVisited(float x, float y);
const AvMapGrid* AvGetMapGrid();
