// The agent views' interface: start-up and shut-down of the view modules, the frame passes, the
// creation and removal of views, and the per-agent queries and settings of the client modules.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/map/Map.h"
#include "qv/agentview/AvInt.h"
#include "qv/agentview/AvBroadcast.h"

using IAgentView::CCharData;

// ---- The modules above ----
namespace {
// Answers used until AvSetOuterProcs installs a table, so callers of AvOuter need no null test.
// Entries match the fields of AvOuterProcs by position; several share a signature, so two swapped
// entries could still compile.
const AvOuterProcs s_standIns = {
    [] { return 2u; },
    [] { return 0u; },
    [] { return 0u; },
    [] { return false; },
    [](uint32_t) { return 0u; },
    [](uint32_t, float*, uint32_t*) { return false; },
    [](uint32_t) { return 0u; },
    [](uint32_t, AvClassInfo*) { return false; },
    [](uint32_t) -> const char16_t* { return nullptr; },
    [](uint32_t, uint32_t, uint32_t) { return 0u; },
    [](uint32_t, uint32_t, uint32_t, bool, const Vector3&, HHandle* model, float*) -> HHandle {
        *model = nullptr;
        // The output handle is cleared as well as the result, so the caller does not read an unset
        // model.
        return nullptr;
    },
    [](uint32_t, uint32_t) { return 0u; },
    [](uint32_t) { return 1u; },
    [] { return 0u; },
    [](uint32_t) -> const char16_t* { return nullptr; },
    [](uint32_t) { return uint32_t(AV_GUILD_OTHER); },
    [](uint32_t, bool) { return 0u; },
    [](HHandle, uint32_t) { return 0u; },
    [](HHandle, uint32_t, uint32_t, uint32_t) {},
    [](HHandle) {},
    [](HHandle, uint32_t) {},
};
const AvOuterProcs* s_outer = &s_standIns;   // main context thread only
bool s_initialized = false;
// Holds the shadow detail from AvCinematicBegin until AvCinematicEnd restores it.
uint32_t s_cinematicShadowDetail = 0;
}   // namespace

// Only the pointer is kept, so the table must live for as long as it is installed.
void AvSetOuterProcs(const AvOuterProcs* procs) {
    s_outer = procs ? procs : &s_standIns;
}

const AvOuterProcs& AvOuter() {
    return *s_outer;
}

namespace {
// Does for item and gadget calls what s_standIns does for the outer ones, with the same matching
// by position.
const AvObjectProcs s_objectStandIns = {
    [](uint32_t, uint32_t) {},
    [](uint32_t, AvGadgetRecord*) { return false; },
    [](uint32_t) -> const char16_t* { return nullptr; },
    [](uint32_t, AvItemRecord*) { return false; },
    [](uint32_t, uint32_t) -> const char16_t* { return nullptr; },
    [](uint32_t, uint32_t, uint32_t) -> const char16_t* { return nullptr; },
    [](uint32_t, const Vector3&) -> HHandle { return nullptr; },
    [](const uint32_t*, const Vector3&, HHandle* model) -> HHandle {
        *model = nullptr;
        // As in the other table, both the returned handle and the output handle are null.
        return nullptr;
    },
    [](HHandle, uint32_t, uint32_t, uint32_t) {},
    [](uint32_t, const uint32_t*) {},
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
    [](uint32_t) -> const void* { return nullptr; },
    [](HHandle, const void*, uint32_t) {},
};
const AvObjectProcs* s_objects = &s_objectStandIns;   // main context thread only
}   // namespace

void AvSetObjectProcs(const AvObjectProcs* procs) {
    s_objects = procs ? procs : &s_objectStandIns;
}

const AvObjectProcs& AvObjects() {
    return *s_objects;
}

// ---- Start-up and shut-down ----
void AvInitialize() {
    // A repeated call does nothing, so the modules are not started twice.
    if (s_initialized)
        return;
    AvSeqRegisterVariants();
    AvManagerInit();
    AvMapInit();
    AvFootprintInit();
    AvShadowInit();
    AvCharCreateNullView();
    AvSelectInit();
    AvSoundInit();
    AvMusicInit();
    AvTriggerReset();
    // Set last, so functions that test it treat the modules as down until all of them have
    // started.
    s_initialized = true;
}

// Undoes AvInitialize and does nothing when the modules are not up. The flag is cleared at the
// end, so it still reads true while the modules close.
void AvShutdown() {
    if (!s_initialized)
        return;
    // The agents are cleared while every view module is still running.
    AgentClearAll(1);
    AvActionPointsShutdown();
    AvGhostShutdown();
    AvStreakShutdown();
    AvProjShutdown();
    AvMusicShutdown();
    AvSoundShutdown();
    AvTriggerShutdown();
    AvSelectShutdown();
    AvFlagShutdown();
    AvItemDropListShutdown();
    AvCharShutdown();
    AvMannequinShutdown();
    AvGadgetDropListShutdown();
    AvShadowShutdown();
    AvFootprintShutdown();
    AvMapShutdown();
    // The views go before the animation sets they hold and the pools of their records.
    AvManagerShutdown();
    AvCharAnimShutdown();
    AvCharActionsShutdown();
    AvActionPoolsShutdown();
    s_initialized = false;
}

bool AvIsInitialized() {
    return s_initialized;
}

// Starts the view modules afresh. Without a map they stay down, and the creation calls then do
// nothing.
void AvResetViews() {
    AvShutdown();
    if (MapIsCreated())
        AvInitialize();
}

void AvLogSaved() {
    LogMsgW(2, u"AgentView log saved to disk");
}

void AvUpdate(float elapsedSeconds) {
    if (elapsedSeconds == 0.0f || !s_initialized)
        return;
    // The agent step takes whole milliseconds, so 0.0166 seconds becomes 17. Agents move before
    // the managers run because a view's Update reads its position and facing from its agent.
    AgentUpdate(int32_t(std::lround(elapsedSeconds * 1000.0f)));
    AvCharUpdatePendingGhosts();
    AvMusicUpdate(elapsedSeconds);
    AvTriggerUpdate(elapsedSeconds);
    AvManagerUpdate(elapsedSeconds);
    AvSelectUpdate(elapsedSeconds);
    AvShadowFinishTransition();
}

// Gathers the frame's models and reports which stretch of the list came from the view manager.
// Models already in the list are kept.
void AvCollect(float elapsed, TArray<HGrModel>* out, uint32_t* outFirst, uint32_t* outCount) {
    if (!s_initialized) {
        *outFirst = out->Count();
        *outCount = 0;
        return;
    }
    // Runs before anything is collected and works from the current focus agent.
    AvShadowProximity(AvManagerGetFocusAgent());
    AvFootprintCollect(out);
    AvGhostUpdate(elapsed, out);
    *outFirst = out->Count();
    // The range is measured around this call alone. If the list holds 6 models before it and 16
    // after, first is 6 and count is 10; projectiles and streaks must follow so that they stay
    // outside.
    AvManagerCollect(elapsed, out);
    *outCount = out->Count() - *outFirst;
    AvProjUpdateAll(elapsed, out);
    AvStreakUpdateAll(elapsed, out);
}

// ---- Creation and removal ----
// Views live only while the view modules are up (a map is there); the server may also name an
// agent that already has a view, which then gives way (logged).
static bool MakeRoom(uint32_t agent, const char* what) {
    // False means that nothing may be created now; the callers return at once.
    if (!s_initialized)
        return false;
    if (AgentView* old = ManagerFindAgent(agent)) {
        // Logged before the removal because the old view's kind is still needed here.
        LogMsg(2, "Agentview type %u of agent %u replaced by %s", old->m_kind, agent, what);
        AvManagerRemove(old);
    }
    return true;
}

static void CharCreate(uint32_t agent, uint32_t classId, uint32_t playerId) {
    if (!MakeRoom(agent, "character"))
        return;
    // Checked after MakeRoom, so an old view is gone even if its agent turns out to be absent.
    if (!AgentIsValid(agent)) {
        LogMsg(2, "Agentview character for absent agent %u", agent);
        return;
    }
    // The new view is handed to the manager, and nothing here keeps or deletes it.
    AvManagerAdd(new CharView(agent, AGENTVIEW_KIND_CHAR, classId,
                              AvOuter().CharCliAgentGetAllegiance(agent), playerId));
    AvSelectRestore(agent);
    // Sent once the view has been added and the selection restored, so that receivers hear of a
    // finished view.
    AvUi::Send<AV_MSG_VIEW_CREATED>(agent);
}

// Player id 0 marks a character that is not a player, which is what AvCharIsPlayer tests.
void AvCharCreate(uint32_t agent, uint32_t classId) {
    CharCreate(agent, classId, 0);
}

void AvCharCreatePlayer(uint32_t agent, uint32_t classId, uint32_t playerId) {
    CharCreate(agent, classId, playerId);
}

// The message goes out even if the agent had no view, so listeners should accept agents they do
// not know.
void AvDestroy(uint32_t agent) {
    if (AgentView* view = ManagerFindAgent(agent))
        AvManagerRemove(view);
    AvUi::Send<AV_MSG_VIEW_DESTROYED>(agent);
}

void AvGadgetCreate(uint32_t agent, uint32_t gadgetId) {
    // MakeRoom has to stand first: it removes an old view before the agent is checked, and nothing
    // else happens while the modules are down.
    if (!MakeRoom(agent, "gadget") || !AgentIsValid(agent))
        return;
    AvManagerAdd(AvGadgetViewNew(agent, gadgetId));
}

// The server names the gadget: one without a view is nothing to remove.
void AvGadgetDestroy(uint32_t agent) {
    if (AgentView* view = AvManagerFindGadget(agent))
        AvManagerRemove(view);
}

void AvItemCreate(uint32_t agent, uint32_t itemId) {
    // Unlike the character and gadget calls, this checks the agent before touching the old view,
    // so an absent agent leaves that view in place.
    if (!s_initialized || !AgentIsValid(agent))
        return;
    if (AgentView* old = ManagerFindAgent(agent)) {
        LogMsgW(2, u"Agentview type %d replaced by item", int32_t(old->m_kind));
        AvManagerRemove(old);
    }
    AvManagerAdd(AvItemViewNew(agent, itemId));
}

// An item that a character is picking up goes at the pick-up moment instead.
void AvItemDestroy(uint32_t agent) {
    AgentView* view = AvManagerFindItem(agent);
    if (view && !(view->m_flags & ITEM_PICKING_UP))
        AvManagerRemove(view);
}

// ---- Views of any kind ----
static AgentView* MustFind(uint32_t agent) {
    AgentView* view = ManagerFindAgent(agent);
    // For callers that need a view to exist. Queries that may be asked about any agent use
    // ManagerFindAgent themselves and answer 0 on a miss.
    ASSERT(view && "ptr");
    return view;
}

// Needs both the view and its agent, since either can be there without the other.
uint32_t AvValidate(uint32_t agent) {
    return ManagerFindAgent(agent) && AgentIsValid(agent) ? 1 : 0;
}

// Returns 0 for an agent without a view.
uint32_t AvGetType(uint32_t agent) {
    AgentView* view = ManagerFindAgent(agent);
    return view ? view->m_kind : 0;
}

void AvGetPosition(Vector3* out, uint32_t agent) {
    *out = MustFind(agent)->m_position;
}

void AvGetFacing(Vector2* out, uint32_t agent) {
    AgentView* view = MustFind(agent);
    *out = {view->m_facing[0], view->m_facing[1]};
}

float AvGetHeight(uint32_t agent) {
    return MustFind(agent)->Height();
}

// Not a plain read: the view recalculates and stores its vertical velocity on the way.
void AvGetVelocity(Vector3* out, uint32_t agent) {
    MustFind(agent)->GetVelocity(out);
}

// Turns the matching bits into 0 or 1; a missing view matches nothing.
uint32_t AvMatches(uint32_t agent, uint32_t mask) {
    AgentView* view = ManagerFindAgent(agent);
    return view && view->Match(mask, nullptr) ? 1 : 0;
}

void AvSetBaseOpacity(uint32_t agent, uint8_t opacity) {
    MustFind(agent)->SetBaseOpacity(opacity);
}

void AvFindAgents(uint32_t mask, TArray<uint32_t>* out) {
    AvManagerFindMatching(mask, out);
}

void AvFindAgentsInRect(const RectF& rect, uint32_t mask, TArray<uint32_t>* out) {
    AvManagerFindInRect(rect, mask, out);
}

// Returns 0 when no view is under the point or the modules are down.
uint32_t AvPick(uint32_t mask, const Vector2& screenPoint) {
    AgentView* view = s_initialized ? AvManagerPick(mask, screenPoint) : nullptr;
    return view ? view->m_agentId : 0;
}

uint32_t AvGetFocusAgent() {
    return AvManagerGetFocusAgent();
}

// ---- Focus, modes ----
void AvSetFocus(uint32_t agent) {
    // The focus is changed before it is announced.
    AvSetFocusAgent(agent);
    AvUi::Send<AV_MSG_FOCUS>(agent);
}

void AvSetFocusToMarker(uint32_t markerId) {
    float xy[2] = {};
    uint32_t words[4] = {};
    // The marker comes from the server: one the character client does not know is refused.
    if (!AvOuter().CharCliMarkerGet(markerId, xy, words)) {
        LogMsg(2, "Agentview focus on unknown marker %u", markerId);
        return;
    }
    // The marker gives only x and y, so the height comes from the map on plane 0, or is 0 when
    // there is no map.
    const float z = MapIsCreated() ? MapGetAltitude(PathPoint{xy[0], xy[1], 0, 0}, 0.0f) : 0.0f;
    AvManagerSetFocusMarker(markerId, {xy[0], xy[1], z});
    AvUi::Send<AV_MSG_FOCUS_MARKER>({markerId, {words[0], words[1], words[2], words[3]}});
}

// Must be paired with AvCinematicEnd, which undoes each step. The manager flag also makes
// UpdateFade raise views to full opacity unless they are translucent.
void AvCinematicBegin() {
    AvManagerSetFlags(AV_MANAGER_CINEMATIC);
    AvOverlaysHide();
    // Read before the next line overwrites it, since AvCinematicEnd has to put this value back.
    s_cinematicShadowDetail = AvShadowGetDetail();
    AvShadowSetDetail(1);
}

void AvCinematicEnd() {
    AvManagerClearFlags(AV_MANAGER_CINEMATIC);
    AvOverlaysShow();
    // The cinematic may have moved the characters' weapons: each takes up again what it holds.
    TArray<uint32_t> chars;
    // The ids are copied into a list first, and each view is then looked up again by its id.
    AvManagerFindMatching(AGENTVIEW_KIND_CHAR, &chars);
    for (uint32_t agent : chars) {
        CharView* view = AvManagerFindChar(agent);
        ASSERT(view && "charAgent");
        // The custom animation ends before the weapons are refreshed.
        AvCharEndCustomAnim(view->m_agentId);
        AvCharRefreshWeapons(agent, false);
    }
    // Brings back the detail that AvCinematicBegin saved.
    AvShadowSetDetail(s_cinematicShadowDetail);
}

bool AvIsCinematic() {
    return AvManagerTestFlags(AV_MANAGER_CINEMATIC) != 0;
}

void AvMusicCue(uint32_t cue, uint32_t value) {
    AvMusicPlayCue(cue, value);
}

// Makes the result of a target search the manual selection. A search without a result passes 0, so
// the old selection does not stay.
static uint32_t SelectFound(AgentView* view) {
    const uint32_t agent = view ? view->m_agentId : 0;
    AvSelectSetManual(agent);
    return agent;
}

// While the modules are down no search runs, but the manual selection is still set to 0. The other
// four searches below work the same way.
uint32_t AvTargetSelectNearest(uint32_t mask) {
    return SelectFound(s_initialized ? AvTargetNearest(mask) : nullptr);
}

uint32_t AvTargetSelectNext(uint32_t mask) {
    return SelectFound(s_initialized ? AvTargetNext(mask) : nullptr);
}

uint32_t AvTargetSelectPrev(uint32_t mask) {
    return SelectFound(s_initialized ? AvTargetPrev(mask) : nullptr);
}

uint32_t AvTargetSelectScreenNext(uint32_t mask) {
    return SelectFound(s_initialized ? AvTargetScreenNext(mask) : nullptr);
}

uint32_t AvTargetSelectScreenPrev(uint32_t mask) {
    return SelectFound(s_initialized ? AvTargetScreenPrev(mask) : nullptr);
}

// Resets the target search as well as the manual selection.
void AvTargetClear() {
    AvTargetReset();
    AvSelectSetManual(0);
}

// ---- Characters ----
static void StatOut(const CCharData& data, uint32_t index, bool fromView, AvCharStat* stat) {
    ASSERT(stat && "stat");
    const IAgentView::CCharStat& s = data.stats[index];
    *stat = {std::fmin(s.value, s.value2), s.maximum, s.rate2, s.value, data.status};
    // Stored data goes out as it is; only a view's visible copy is limited to a displayable range.
    if (!fromView)
        return;
    // Limits the fraction to 0 to 1, so 1.2 becomes 1 and -0.1 becomes 0. The value has a lower
    // limit only.
    stat->fraction = std::fmin(1.0f, std::fmax(0.0f, stat->fraction));
    stat->value = std::fmax(0.0f, stat->value);
    // Comes after the limits so that the settings for a dead character have the last word.
    if (data.status & AV_CHAR_STATUS_DEAD) {
        stat->fraction = 0.0f;
        stat->rate2 = 0.0f;
        stat->value = 1.0f;
    }
}

// Prefers the view's visible copy, which can differ from the stored data, and falls back on the
// stored record when the agent has no character view.
static void CharStat(uint32_t agent, uint32_t index, AvCharStat* stat) {
    if (CharView* view = AvManagerFindChar(agent))
        StatOut(view->m_dataVisible, index, true, stat);
    else
        StatOut(*AvCharDataGet(agent), index, false, stat);
}

void AvCharGetEnergy(uint32_t agent, AvCharStat* stat) {
    CharStat(agent, AV_CHAR_STAT_ENERGY, stat);
}

void AvCharGetStat(uint32_t agent, AvCharStat* stat) {
    CharStat(agent, AV_CHAR_STAT_HEALTH, stat);
}

// Returns 255 when there is neither a view nor stored data. AvCharExists reads the same number in
// a stored record as no character.
uint32_t AvCharGetLevel(uint32_t agent) {
    if (CharView* view = AvManagerFindChar(agent))
        return view->m_dataVisible.level;
    const CCharData* data = AvCharDataFind(agent);
    return data ? data->level : 255;
}

uint32_t AvCharGetPlayerId(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    return view ? view->m_playerId : 0;
}

void AvCharGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) {
    if (CharView* view = AvManagerFindChar(agent)) {
        *primary = view->m_dataVisible.primary;
        *secondary = view->m_dataVisible.secondary;
        AvClassInfo info{};
        // A character without a primary profession takes that of its class, provided the class is
        // known and has at least one of the bits in 0x2030.
        if (!*primary && AvOuter().CharCliClassGet(view->m_classId, &info) && (info.flags & 0x2030))
            *primary = info.profession;
        return;
    }
    // Without a view there is no class id to fall back on, so the stored values are used as they
    // are, or 0 without a record.
    const CCharData* data = AvCharDataFind(agent);
    *primary = data ? data->primary : 0;
    *secondary = data ? data->secondary : 0;
}

// An agent without a character view reports 7.
uint32_t AvCharGetAllegiance(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    return view ? view->m_allegiance : 7;
}

uint32_t AvCharGetFlags(uint32_t agent) {
    if (CharView* view = AvManagerFindChar(agent))
        return view->m_dataVisible.status;
    const CCharData* data = AvCharDataFind(agent);
    return data ? data->status : 0;
}

// Reads the same member as AvCharGetStance but accepts an agent without a view and returns 0 for
// it.
uint32_t AvCharGetComboState(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    return view ? view->m_stance : 0;
}

uint32_t AvCharGetNameColor(uint32_t agent, bool light) {
    CharView* view = AvManagerFindChar(agent);
    ASSERT(view && "agent");
    return view->GetNameColor(light);
}

uint32_t AvCharIsPlayer(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    return view && view->m_playerId ? 1 : 0;
}

// A view is proof enough. Without one, a stored record counts only once its level is something
// other than 255.
uint32_t AvCharExists(uint32_t agent) {
    if (AvManagerFindChar(agent))
        return 1;
    const CCharData* data = AvCharDataFind(agent);
    return data && data->level != 255 ? 1 : 0;
}

uint32_t AvCharGetTeamColor(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    ASSERT_TEXT(view, "agent");
    // Reads the view's m_data and not the visible copy that the setter compares against.
    return view->m_data->teamColor;
}

uint32_t AvCharGetStance(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    ASSERT_TEXT(view, "agent");
    return view->m_stance;
}

void AvCharSetTeamColor(uint32_t agent, uint8_t colour) {
    CharView* view = AvManagerFindChar(agent);
    // The stored record is written whether or not there is a view, so the colour is not lost for
    // an agent that has none.
    AvCharDataGet(agent)->teamColor = colour;
    if (!view) {
        AvSelectRefresh(agent);
        return;
    }
    // The colour is applied again only when the visible copy really changes, which spares repeated
    // work for a repeated value.
    if (view->m_dataVisible.teamColor != colour) {
        view->m_dataVisible.teamColor = colour;
        AvCharTeamColorApply(view);
    }
}

// Writes the stored record first and then the visible copy. A change of guild runs the team colour
// routine again; an unchanged id does not.
void AvCharSetGuild(uint32_t agent, uint16_t guildId) {
    AvCharDataGet(agent)->guildId = guildId;
    if (CharView* view = AvManagerFindChar(agent)) {
        if (view->m_dataVisible.guildId != guildId) {
            view->m_dataVisible.guildId = guildId;
            AvCharTeamColorApply(view);
        }
    }
}

// Updates the stored and visible levels together, because AvCharGetLevel reads whichever is
// available. The message is sent even without a view.
void AvCharSetLevel(uint32_t agent, uint8_t level) {
    AvCharDataGet(agent)->level = level;
    if (CharView* view = AvManagerFindChar(agent))
        view->m_dataVisible.level = level;
    AvUi::Send<AV_MSG_LEVEL>({agent, level});
}

void AvCharSetPoseVariant(uint32_t agent, uint8_t variant) {
    AvCharDataGet(agent)->poseVariant = variant;
    if (CharView* view = AvManagerFindChar(agent))
        view->m_dataVisible.poseVariant = variant;
}

// Both copies are updated before the message, so a listener that calls AvCharGetProfessions gets
// the new values.
void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
    CCharData* data = AvCharDataGet(agent);
    data->primary = uint8_t(primary);
    data->secondary = uint8_t(secondary);
    if (CharView* view = AvManagerFindChar(agent)) {
        view->m_dataVisible.primary = uint8_t(primary);
        view->m_dataVisible.secondary = uint8_t(secondary);
    }
    AvUi::Send<AV_MSG_PROFESSIONS>({agent, primary, secondary});
}

// Acts on an existing view only. Nothing is stored, so a view created later does not take up this
// fade.
void AvCharSetFade(uint32_t agent, float target, uint32_t milliseconds) {
    if (CharView* view = AvManagerFindChar(agent))
        view->SetFade(target, milliseconds);
}

void AvCharSetAttackTiming(uint32_t agent, float interval, float modifier) {
    // All three come from the server: a character without a view or a timing that is not a
    // finite positive number is refused.
    CharView* view = AvManagerFindChar(agent);
    if (!view)
        return;
    // A test for greater than zero alone would let infinity through, hence isfinite. Both numbers
    // must pass, so a bad one leaves the old pair untouched.
    if (!(std::isfinite(interval) && std::isfinite(modifier) && interval > 0.0f &&
          modifier > 0.0f)) {
        LogMsg(2, "Agentview attack timing %g x %g of agent %u ignored", double(interval),
               double(modifier), agent);
        return;
    }
    view->m_attackInterval = interval;
    view->m_attackModifier = modifier;
}

// Does nothing without a character view or while the map kind is 0.
void AvCharUpdateParty(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    if (view && AvMapGetKind() != 0)
        view->UpdatePartyState();
}

void AvCharUpdatePartyAll() {
    // Table positions serve as agent ids here; positions without a character view give null and
    // are passed over.
    for (uint32_t i = 0; i < AvManagerTableCount(); ++i)
        if (CharView* view = AvManagerFindChar(i))
            view->UpdatePartyState();
}

void AvCharResetData(uint32_t agent) {
    AvCharDataReset(agent);
}
