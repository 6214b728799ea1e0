// qv/agentview/AvInt.h: the agent views' own classes and module calls: the base view and the
// character view, the view manager, the trigger queue with the action and effect pools, the
// character animation sets, the sequence helpers and the per-map state. Main context thread.
#pragma once
#include <cmath>
#include <cstdint>

#include "base/rtl/Array.h"
#include "base/rtl/List.h"
#include "engine/agent/Agent.h"
#include "engine/model/Model.h"
#include "engine/services/Partition.h"
#include "qv/agentview/Av.h"
#include "qv/agentview/AvBroadcast.h"

// ---- Flags and records ----
enum : uint32_t {
    AV_VIEW_NO_GROUND = 0x1,
    AV_VIEW_DRAWN = 0x2,
    AV_VIEW_TRANSLUCENT = 0x4,
    AV_VIEW_HOVER = 0x8,
    AV_VIEW_HIGHLIGHT = 0x10,
    AV_VIEW_NEAR = 0x20,
    AV_VIEW_ALIGN = 0x40,
    AV_VIEW_TARGET = 0x80,
    AV_VIEW_MANUAL = 0x100,
    AV_VIEW_OVERLAYS_HIDDEN = 0x200,
    AV_VIEW_SHOW_A = 0x400,
    AV_VIEW_NO_PASSIVE = 0x800,
    AV_VIEW_SHOW_B = 0x1000,
    AV_VIEW_TURN_LEFT = 0x2000,
    AV_VIEW_TURN_RIGHT = 0x4000,
};

enum : uint32_t {
    AV_MANAGER_CINEMATIC = 0x1,
    AV_MANAGER_SPECTATE = 0x4,
};

void AvBroadcast(uint32_t msgId, void* payload);

// Sends a broadcast of the agent views with its declared payload (AvBroadcast.h).
using AvUi = FrameBroadcastVia<AvBroadcast>;

struct AgentSelectStyle {
    uint32_t colour;
    uint32_t art;
};
struct AgentTagInfo {
    const char16_t* text;
    uint32_t alwaysFull;
    uint32_t colour;
    uint32_t passiveColour;
    uint32_t extra;
};
namespace IAgentView {
struct CTrigger;
}

// ---- The base view ----
class AgentView {
public:
    AgentView(uint32_t agentId, uint32_t kind);
    AgentView(const AgentView&) = delete;
    AgentView& operator=(const AgentView&) = delete;

    virtual void GetSelectStyle(bool targeted, AgentSelectStyle* out);
    virtual void GetTagInfo(AgentTagInfo* primary, AgentTagInfo* secondary);
    virtual ~AgentView();
    virtual void Update(float elapsedSeconds);
    virtual void FlushPending() {}
    virtual bool IntersectRay(const Vector3* origin, const Vector3* dir, float* inoutDistance);
    virtual bool Collect(bool culled, float elapsedSeconds, TArray<HGrModel>* models) = 0;
    virtual uint32_t Match(uint32_t mask, float* outPenalty);
    virtual void OnTrigger(IAgentView::CTrigger*) {}

    void SetModel(HModel model);
    void ReleaseModel();
    void SetScale(float scale, bool applyToModel);
    void SetBaseOpacity(uint8_t opacity) { m_baseOpacity = opacity; }
    void SetTranslucent(bool on);
    void SetManualMark(bool on) { SetFlag(AV_VIEW_MANUAL, on); }
    void SetAlignToGround(bool on);

    float GetGroundAltitude(const AgentPoint& key, Vector3* outNormal);
    void GetAttachPoint(uint32_t linkPointId, Vector3* out);
    Vector3* GetVelocity(Vector3* out);
    bool IsTagShown() const;
    static void AgentTagState(uint32_t flags, bool* shown, bool* passive);
    bool HitNear(const Vector3& origin, const Vector3& dir, float maxDistance, float tolerance);
    bool HitModel(HGrModel renderModel, const Vector3& origin, const Vector3& dir,
                  float* inoutDistance);

    void SetFlag(uint32_t mask, bool on);
    void UpdateTag(uint32_t oldFlags, uint32_t newFlags, bool force);
    void SetHighlighted(bool on);
    void SetTargeted(bool on);
    void CreateRing(bool targeted);
    void ReleaseRing();
    void UpdateFade();

    void TextAt(uint32_t kind, const char16_t* text, const uint32_t* colour, uint32_t a,
                uint32_t b);
    void NumberAt(int32_t amount, uint32_t sourceAgent, uint32_t extra);
    void SkillNumberAt(uint32_t skillId, int32_t amount, uint32_t sourceAgent, uint32_t extra);
    void EffectTextAt(const char16_t* text, uint32_t colour, uint32_t form, uint32_t extra);

    float Radius() const { return m_bounds[1].radius; }
    float Height() const { return m_bounds[1].height; }
    bool Turn(float elapsedSeconds);
    void ComputeFrame(const Vector3& normal);
    void PlaceModel();

    PartitionEntry m_partitionEntry;
    TLink m_managerLink;
    TLink m_selectLink;
    uint32_t m_agentId;
    float m_altitude = 0.0f;
    struct {
        float radius, height;
    } m_bounds[3] = {};
    float m_heading = 0.0f;
    float m_facing[2] = {1.0f, 0.0f};
    uint32_t m_flags = 0;
    int32_t m_plane = 0;
    HModel m_model = nullptr;
    Vector3 m_groundNormal = {0.0f, 0.0f, -1.0f};
    uint8_t m_opacity = 255;
    uint8_t m_baseOpacity = 255;
    AgentPoint m_altitudeKey;
    Vector3 m_position = {};
    uint16_t m_modelCount = 0;
    uint16_t m_modelFirst = 0;
    float m_scale = 1.0f;
    HHandle m_ring = nullptr;
    uint32_t m_kind;
    Vector3 m_velocity = {};
    Vector3 m_forward = {1.0f, 0.0f, 0.0f};
    Vector3 m_up = {0.0f, 0.0f, -1.0f};
};

// ---- The trigger queue and the action and effect records ----
namespace IAgentView {
struct ActionChar;
struct EffectChar {
    TLink queueLink;    // the target view's effect queue
    TLink effectLink;   // the effect list of the action it waits for
    ActionChar* waitsFor = nullptr;
    uint32_t code = 0;   // the effect type
    uint32_t agent = 0;
    uint32_t params[8] = {};
};
struct ActionChar {
    TLink queueLink;      // the owner's queue or sideline queue
    TLink triggerLink;    // the trigger that carries it
    TLink sequenceLink;   // the global sequence list
    TList<EffectChar> effects{LIST_LINK_OFFSET(EffectChar, effectLink)};
    uint32_t code = 0;
    uint32_t agent = 0;
    double queuedAt = 0.0;
    uint32_t params[8] = {};
    void (*callback)(void* arg) = nullptr;   // code 16
    void* callbackArg = nullptr;
};
// A trigger's place in the queue: whether it is queued, whether its record only waits in the
// heap to be freed (it left the queue early), whether its handler runs, and its fire time.
struct CTriggerPriority {
    bool queued = false;
    bool left = false;
    bool firing = false;
    float time = 0.0f;
    bool IsLinked() const { return queued; }
};
using ActionList = TList<ActionChar>;
// Kept small (64 bytes): tens of thousands wait at once, and every one is read when it comes due.
// Few carry actions, so their list is made when first asked for.
struct CTrigger {
    CTriggerPriority priority;
    TLink ownerLink;
    uint32_t agentId = 0;
    uint32_t fired = 0;
    uint32_t type = 0;
    void (*callback)(CTrigger*) = nullptr;
    uint32_t value = 0;
    uint32_t extra = 0;
    ActionList* actions = nullptr;

    uint32_t GetType() const { return type; }
    float GetTime() const;
    // The actions it carries, linked through their trigger links.
    ActionList& Actions();
};
static_assert(sizeof(CTrigger) <= 64);
}   // namespace IAgentView

IAgentView::CTrigger* AvTriggerCreate(uint32_t type, float delay, uint32_t value, uint32_t extra,
                                      uint32_t agentId);
IAgentView::CTrigger* AvTriggerCreateCallback(uint32_t type, float delay, uint32_t value,
                                              uint32_t extra,
                                              void (*callback)(IAgentView::CTrigger*));
void AvTriggerUpdate(double elapsedSeconds);
void AvTriggerFire(IAgentView::CTrigger* trigger);
void AvTriggerCancel(IAgentView::CTrigger* trigger);
void AvTriggerReset();
void AvTriggerShutdown();
// The view clock in seconds.
double AvTriggerGetTime();
uint32_t AvTriggerQueuedCount();
IAgentView::ActionChar* AvActionAlloc();
void AvActionFree(IAgentView::ActionChar* action);
IAgentView::EffectChar* AvEffectAlloc();
void AvEffectFree(IAgentView::EffectChar* effect);
void AvActionPoolsShutdown();

// ---- Per-map state and ground points ----
void AvMapInit();
void AvMapShutdown();
int32_t AvMapGetKind();
uint32_t AvMapGetMissionFlags();
// Tests: the flags of a map kind the mission data lacks (team maps).
void AvMapTestSetMissionFlags(uint32_t flags);
int32_t AvMapGetMissionColumn3();
Vector3* AvGroundPoint(Vector3* out, const AgentPoint& point, int32_t plane);
Vector3* AvGroundPoint2d(Vector3* out, const Vector2& xy);
float AvVecLengthSquared(const Vector3& v);

// ---- Animation fallbacks, sequence helpers, action points ----
constexpr uint32_t SEQ_FALLBACKS = 2;
constexpr uint32_t AV_SEQ_NONE = 0xFFFFFFFF;
void AvSeqRegisterVariants();
void AvSeqBuildFallbacks(uint32_t count, const uint32_t (*rows)[4]);
uint32_t AvSeqGetFallback(uint32_t id, uint32_t attempt);
// The id of a lettered variant (letters of "bhwsutpd").
uint32_t AvSeqVariantId(uint32_t base, char letter);
int32_t AvSeqPick(HModel model, uint32_t animId, uint32_t variant);
float AvSeqTriggerTime(HModel model, int32_t sequence, uint32_t key);
float AvSeqDuration(HModel model, int32_t sequence);
bool AvGetActionPoint(HModel model, uint32_t pointId, Vector3* out);
bool AvGetActionPoints(HModel model, uint32_t pointId, uint32_t count, Vector3 out[]);
void AvActionPointsShutdown();
void AvWrapAngle(float* angle);
// The ray against the vertical cylinder standing at base (z the feet) up to base.z - height,
// checked against *inoutDistance (which a hit lowers to the nearer crossing).
bool AvRayCylinder(const Vector3& origin, const Vector3& dir, const Vector3& base, float radius,
                   float topZ, float bottomZ, float* inoutDistance);
void AvLogf(uint32_t severity, const char16_t* format, ...);
// The same line after the agent's name (decoded, so logged once the name's strings are in).
void AvLogAgentf(uint32_t severity, uint32_t agent, const char16_t* format, ...);

// Equipment slots 0 to 8: 0 and 1 the held items, the others pieces of the body.
constexpr uint32_t AV_CHAR_EQUIP_SLOTS = 9;

// ---- Character animation sets ----
constexpr uint32_t CHAR_ANIMATIONS = 63;
constexpr uint32_t CHAR_WEAPON_SETS = 12;
class CharAnimSet {
public:
    CharAnimSet(HModel model, const char16_t* name, bool idleOption);
    uint32_t Find(uint32_t weaponSet, uint32_t row, uint32_t* sequenceId, uint32_t* sequenceIndex);
    uint32_t FindSkill(uint32_t weaponSet, uint32_t baseId, uint32_t* sequenceIndex) const;
    uint32_t HasLinkPoint(uint32_t id) const;
    int32_t PickIdle() const;
    uint32_t GetRefCount() const { return m_refCount; }

    struct Entry {
        uint32_t id, first, count;
    };
    uint32_t m_refCount = 0;
    char16_t m_name[260] = {};
    TArray<Entry> m_dataArray;
    // One slot per (weapon set, row), slot = set + row x 12: 0 not looked up yet, 0xFFFF looked up
    // and not found, else the entry's index + 1 (so that entries 0 and 255 are kept like others).
    uint16_t m_cache[CHAR_WEAPON_SETS * CHAR_ANIMATIONS] = {};
    TArray<uint32_t> m_linkPoints;
    TArray<uint32_t> m_idleVariations;
    uint32_t m_idleSince = 0;
    TLink m_hashLink;
    TLink m_idleLink;

private:
    int32_t FindEntry(uint32_t id) const;
};
constexpr uint16_t CHAR_ANIM_NOT_FOUND = 0xFFFF;
uint32_t AvCharAnimSequenceId(uint32_t base, uint32_t weaponSet);
CharAnimSet* AvCharAnimAcquire(HModel model, bool idleOption);
void AvCharAnimRelease(CharAnimSet* set);
void AvCharAnimPurge();
void AvCharAnimShutdown();
uint32_t AvCharAnimSetCount();

// ---- Character data and the character view ----
enum : uint32_t {
    AV_CHAR_STAT_ENERGY = 0,
    AV_CHAR_STAT_HEALTH = 1,
    AV_CHAR_STATUS_DEAD = 0x10,
};
namespace IAgentView {
struct CCharStat {
    float rate, rate2, value, value2;
    uint32_t maximum;
};
struct CCharData {
    uint16_t guildId;
    uint8_t primary, secondary, level, teamColor, poseVariant;
    CCharStat stats[2];
    uint32_t status;
};
}   // namespace IAgentView
IAgentView::CCharData* AvCharDataGet(uint32_t agent);
IAgentView::CCharData* AvCharDataFind(uint32_t agent);
void AvCharDataReset(uint32_t agent);
void AvCharDataTick(float dt);
bool AvCharIsStale();
void AvCharFlushNullView();
void AvCharCreateNullView();
void AvCharShutdown();

// View flags of a character view.
enum : uint32_t {
    CHAR_VIEW_COMBAT = 0x1,
    CHAR_VIEW_NPC_ICON = 0x2,
    CHAR_VIEW_OWN = 0x4,
    CHAR_VIEW_DEAD = 0x8,
    CHAR_VIEW_EMOTE_PROP = 0x40,
    CHAR_VIEW_DANCE_GHOST = 0x80,
    CHAR_VIEW_ALT_MODEL = 0x200,
    CHAR_VIEW_TEAM_EFFECT = 0x400,
    CHAR_VIEW_GLOW = 0x800,   // the music counts such a hostile character as a boss
    CHAR_VIEW_TEAM_HIDDEN = 0x1000,
    CHAR_VIEW_HIT_FLASH = 0x2000,
    CHAR_VIEW_IN_WATER = 0x4000,
    CHAR_VIEW_SHOW_DEATH = 0x10000,
    CHAR_VIEW_PARTY = 0x20000,
    CHAR_VIEW_POSE = 0x40000,
    CHAR_VIEW_SEQ_RESTART = 0x100000,
    CHAR_VIEW_SEQ_START = 0x200000,
    CHAR_VIEW_FOCUS = 0x400000,
};

// A model attached to a character's body: an aura, a prop, a marker, a weapon shown apart.
struct CharLinkObject {
    uint32_t kind;
    uint32_t key;
    uint32_t fading;
    HModel models[2];
};
// What a character view keeps of its fights, its equipment and its attachments.
struct CharFightState {
    uint8_t attackSoundKind = 0;
    uint8_t itemKind[2] = {46, 46};
    uint32_t items[2] = {};
    TArray<CharLinkObject> linkObjects;
};

class CharView : public AgentView {
public:
    CharView(uint32_t agentId, uint32_t kind, uint32_t classId, uint32_t allegiance,
             uint32_t playerId);
    ~CharView() override;
    void GetSelectStyle(bool targeted, AgentSelectStyle* out) override;
    void GetTagInfo(AgentTagInfo* primary, AgentTagInfo* secondary) override;
    void Update(float dt) override;
    void FlushPending() override;
    bool IntersectRay(const Vector3* origin, const Vector3* dir, float* inoutDistance) override;
    bool Collect(bool culled, float elapsedSeconds, TArray<HGrModel>* models) override;
    uint32_t Match(uint32_t mask, float* outPenalty) override;
    void OnTrigger(IAgentView::CTrigger* trigger) override;

    void BuildBody();
    void SetFade(float target, uint32_t ms);
    void SetFocus(bool on);
    void UpdatePartyState();
    uint32_t GetNameColor(bool light) const;
    const char16_t* GetDisplayName() const;
    CharAnimSet* AnimSet() const { return m_animSetOverride ? m_animSetOverride : m_animSet; }

    TList<IAgentView::ActionChar> m_actionQueue{
        LIST_LINK_OFFSET(IAgentView::ActionChar, queueLink)};
    TList<IAgentView::ActionChar> m_actionSidelineQueue{
        LIST_LINK_OFFSET(IAgentView::ActionChar, queueLink)};
    uint32_t m_animRow = 63;
    float m_animSpeed = 1.0f;
    CharAnimSet* m_animSet = nullptr;
    CharAnimSet* m_animSetOverride = nullptr;
    float m_attackInterval = 0.0f;
    float m_attackModifier = 1.0f;
    uint32_t m_classId;
    uint32_t m_costume = 0;
    HHandle m_composite = nullptr;
    HHandle m_costumeComposite = nullptr;
    HHandle m_shadow = nullptr;
    IAgentView::CCharData* m_data = nullptr;
    IAgentView::CCharData m_dataVisible;
    float m_fade = 1.0f, m_fadeRate = 0.0f, m_fadeTarget = 1.0f;
    uint32_t m_animFlags = 0;
    uint32_t m_viewFlags = 0;
    uint32_t m_playerId;
    int32_t m_sequenceIndex = -1;
    TList<IAgentView::CTrigger> m_triggerList{LIST_LINK_OFFSET(IAgentView::CTrigger, ownerLink)};
    uint8_t m_stance = 0;
    uint8_t m_allegiance;
    uint8_t m_weaponSet = 0;

    // ---- Lip sync (AvCharLayers.cpp) ----
    // A duplicate of the voice's handle while its level moves the mouth.
    HHandle m_lipSyncSound = nullptr;
    void StartLipSync(HHandle sound);
    void StopLipSync();
    void UpdateLipSync();

    // ---- Animation rows, the action queue, effects and triggers ----
    void PlayRow(uint32_t row);
    void PlayRowTimed(uint32_t row, float seconds);
    void SetRow(uint32_t row, uint32_t sequenceId, int32_t sequenceIndex, float targetTime);
    void PlaySequence(uint32_t sequenceId, int32_t sequenceIndex, float targetTime);
    void StartSequence();
    uint32_t GetMovementRow() const;
    uint32_t GetIdleRow() const;
    uint32_t GetRestRow() const;
    void OnRowEnd(uint32_t row);
    void EnterCombat();
    void LeaveCombat(bool keepTrigger);
    void ScheduleFidget();
    void Fidget();
    uint32_t PlayScripted(uint32_t animId, bool alternate, uint32_t variant);
    void EndScripted();
    void SetPose();
    void UpdateLocomotion();

    IAgentView::ActionChar* QueueAction(uint32_t code);
    void SidelineAction(IAgentView::ActionChar* action, bool leaveGlobal);
    void DiscardAction(IAgentView::ActionChar* action);
    void UpdateActions();
    void PumpActions();
    void FlushActions();

    IAgentView::EffectChar* QueueEffect(uint32_t type);
    // syncStats: the shown stats take up the data's once nothing waits (not while shutting down).
    void PumpEffects(bool syncStats = true);
    void PlayEffect(IAgentView::EffectChar* effect);
    void FreeEffect(IAgentView::EffectChar* effect);
    static void FireActionEffects(IAgentView::ActionChar* action);

    IAgentView::CTrigger* AddTrigger(float delay, uint32_t kind, uint32_t a, uint32_t b);
    IAgentView::CTrigger* FindTrigger(uint32_t kind) const;
    IAgentView::CTrigger* FindPendingTrigger(uint32_t kind) const;
    void RemoveTriggers(uint32_t kind);
    void RemoveTrigger(uint32_t kind);
    void FireDueTriggers(bool all);
    void HandleTrigger(IAgentView::CTrigger* trigger);

    TList<IAgentView::EffectChar> m_effectQueue{
        LIST_LINK_OFFSET(IAgentView::EffectChar, queueLink)};
    uint32_t m_sequenceId = 0xFFFFFFFF;
    float m_sequenceDuration = 1.0f;
    CharFightState m_fight;
    float m_nextCastOverride = INFINITY;
    uint16_t m_currentSkill = 0;
    uint8_t m_streakClass = 0;
};
void CharDataDefaults(IAgentView::CCharData* data);
// The class's record (all 0 for a class the client does not know).
AvClassInfo AvCharClassInfo(uint32_t classId);

// ---- The view manager ----
void AvManagerInit();
void AvManagerShutdown();
void AvManagerAdd(AgentView* view);
void AvManagerRemove(AgentView* view);
AgentView* ManagerFindAgent(uint32_t agentId);
CharView* AvManagerFindChar(uint32_t agentId);
AgentView* AvManagerFindGadget(uint32_t agentId);
AgentView* AvManagerFindItem(uint32_t agentId);
void AvManagerFindMatching(uint32_t mask, TArray<uint32_t>* out);
void AvManagerFindInRect(const RectF& rect, uint32_t mask, TArray<uint32_t>* out);
AgentView* AvManagerPick(uint32_t mask, const Vector2& screenPoint);
// The pick along a ray from the near plane (d unit length).
AgentView* AvManagerPickRay(uint32_t mask, const Vector3& nearPoint, const Vector3& d);
void AvManagerUpdate(float elapsed);
void AvManagerCollect(float elapsed, TArray<HGrModel>* out);
bool AvManagerIsUp();
// The length of the views table, which is indexed by agent id and has gaps.
uint32_t AvManagerTableCount();
void AvSetFocusAgent(uint32_t agentId);
void AvManagerSetFocusMarker(uint32_t markerId, const Vector3& position);
void AvSetFocusPosition(const Vector3& position);
const Vector3* AvGetFocusPosition();
uint32_t AvManagerGetFocusAgent();
void AvManagerSetFlags(uint32_t flags);
void AvManagerClearFlags(uint32_t flags);
uint32_t AvManagerTestFlags(uint32_t flags);
bool AvIsSpectating();
int32_t AvOverlayCounter();
void AvRefreshNameMasks(AgentView* view);
void AvAlertAddRef();
void AvAlertRelease();
bool AvAlertActive();
void* AvGetDamageDisplay();
void AvManagerDeferRelease(HModel model);
const Vector3* AvGetCameraEye();
const Vector2* AvGetCameraDir2D();
float AvCameraDistance(const Vector3& point);
AgentView* AvTargetNearest(uint32_t mask);
AgentView* AvTargetNext(uint32_t mask);
AgentView* AvTargetPrev(uint32_t mask);
// By screen position: the nearest to the right (left) of the current target, wrapping round.
AgentView* AvTargetScreenNext(uint32_t mask);
AgentView* AvTargetScreenPrev(uint32_t mask);
void AvTargetReset();
void AvTargetForget(AgentView* view);
bool AvTargetScore(AgentView* view, float* out);

// ---- Selection, rings and the target cursor ----
void AvSelectInit();
void AvSelectShutdown();
void AvSelectUpdate(float elapsed);
// The central operation: marks, server, broadcast. Both ids need views (or are 0).
void AvSelectSet(uint32_t manual, uint32_t autoTarget);
// A view leaves: the selection lets it go; a manual character target is remembered for when its
// view comes back (AvSelectRestore).
void AvSelectForget(AgentView* view, bool wasChar);
void AvSelectRestore(uint32_t agent);
// The agent's look changed: its marks are made again.
void AvSelectRefresh(uint32_t agent);
// Before the overlays hide (false) and after they show again (true).
void AvSelectStash(bool restore);
uint32_t AvSelectBestScored();
// A map overlay of the ring art (0 dashed, 1 pulsing, 2 plain) round a radius.
HHandle AvSelectCreateRing(float radius, uint32_t art);
void AvRingCreate(AgentView* view, const AgentSelectStyle& style);
void AvRingRelease(HHandle ring);
void AvRingPlace(HHandle ring, const AgentPoint& point, const float facing[2]);

// ---- Gadget and item views ----
constexpr uint32_t ITEM_PICKING_UP = 0x10000;   // an item view's flag while its picker takes it
// The item's drop is announced before its view exists: the view stays hidden until dropped.
void AvItemExpectDrop(uint32_t item);
// The item drops when the gadget's open animation reaches its moment.
void AvGadgetNoteDrop(uint32_t item, uint32_t gadget);
void AvGadgetReleaseDrops(uint32_t gadget);
// The picker's pick-up moment: its items go.
void AvItemPickupDone(uint32_t picker);
// The focus changed: which items the focus agent may take.
void AvItemRefreshTakeable();
AgentView* AvGadgetViewNew(uint32_t agent, uint32_t gadgetId);
AgentView* AvItemViewNew(uint32_t agent, uint32_t itemId);
void AvItemDropListShutdown();
void AvGadgetDropListShutdown();

// ---- Mannequins and flags ----
// The mannequins near the eye (within 5000 units) add their models.
void AvMannequinCollect(const Vector3& eye, TArray<HGrModel>* out);
void AvMannequinShutdown();
// World markers, each a ghost at a point; set again moves it, hidden overlays show none.
constexpr uint32_t AV_FLAGS = 8;
void AvFlagSet(uint32_t flag, const AgentPoint& point);
// The flag's ghost that was (destroyed now), or null.
struct AvGhost;
AvGhost* AvFlagClear(uint32_t flag);
void AvFlagShutdown();

// ---- The character view's stats, rows, queues, team colour and body as the API calls them ----
void AvCharStatTick(IAgentView::CCharData* data, float dt);
// Row 16 is the pose the shown data names.
void AvCharRowPlay(CharView* view, uint32_t row);
void AvCharQueueEffect(uint32_t agent, uint32_t code, std::initializer_list<uint32_t> params);
void AvCharQueueAction(uint32_t agent, uint32_t code, std::initializer_list<uint32_t> params);
void AvCharTeamColorApply(CharView* view);
void AvCharReleaseBody(CharView* view);

// ---- Animation rows, the action queue, effects and triggers ----
// Animation flags of a character view.
enum : uint32_t {
    CHAR_ANIM_CASTING = 0x1,
    CHAR_ANIM_EXPLICIT = 0x2,
    CHAR_ANIM_LOOPING = 0x4,
    CHAR_ANIM_MOVING = 0x8,
    CHAR_ANIM_KNOCKED_DOWN = 0x10,
    CHAR_ANIM_ATTACK = 0x20,
    CHAR_ANIM_ROW_PENDING = 0x40,
    CHAR_ANIM_STEP_PENDING = 0x80,
    CHAR_ANIM_SWING_PENDING = 0x100,
    CHAR_ANIM_CAST_PENDING = 0x200,
    CHAR_ANIM_BLOCKED = 0x400,
};
// Trigger kinds of a character view.
enum : uint32_t {
    CHAR_TRIGGER_COMBAT_END = 1,
    CHAR_TRIGGER_RELEASE = 2,
    CHAR_TRIGGER_ROW_END = 3,
    CHAR_TRIGGER_SWING = 4,
    CHAR_TRIGGER_CAST = 5,
    CHAR_TRIGGER_DONE = 6,
    CHAR_TRIGGER_SECOND_BLOW = 7,
    CHAR_TRIGGER_BLOW = 8,
    CHAR_TRIGGER_FIDGET = 9,
    CHAR_TRIGGER_FOOTSTEP = 10,
    CHAR_TRIGGER_HIT_FLASH_END = 13,
    CHAR_TRIGGER_IMPACT = 14,
    CHAR_TRIGGER_PICKUP = 16,
    CHAR_TRIGGER_SWING_SOUND = 18,
    CHAR_TRIGGER_KNOCKDOWN_END = 19,
    CHAR_TRIGGER_LINK_FADE_END = 21,
    CHAR_TRIGGER_KINDS = 22,
};
struct CharRowInfo {
    uint32_t priority;
    uint32_t setMask;
    bool keeps20;   // keeps animation flag 0x20 (attack) set
    uint32_t playFlags;
};
const CharRowInfo& AvCharRowInfo(uint32_t row);   // row 63 (none): all 0
void AvCharAnimRowMasks(uint32_t from, uint32_t to, uint32_t* set, uint32_t* clear);
// The animation flags a pending trigger of the kind holds.
uint32_t AvCharTriggerKindBits(uint32_t kind);
CharView* AvCharGetNullView();
void AvCharRunGlobalCallbacks();
void AvCharReleaseNullWait(uint32_t key);
// Plays a row with a sequence found for it, lasting targetSeconds (0: its own length).
void AvCharRowPlaySequence(CharView* view, uint32_t row, uint32_t sequenceId, int32_t sequenceIndex,
                           float targetSeconds);
// Tests: forgets the current action for effects and the alternate mark.
void AvCharActionsReset();
// Once the views are gone: drops the global sequence list.
void AvCharActionsShutdown();
// The first action of the code recorded by the last queuing of 0, 1, 11, 12, 17, 18 or 22 in
// that agent's queue: the one that effects queued now wait for.
IAgentView::ActionChar* AvCharEffectAction();

// Calls of the rows, actions and effects into the character view's later parts (stats, body,
// attacks, ghosts, sounds, shadows, item views). The bars' colours, the shadow's fade and the
// item pick-ups are stand-ins still (AvLaterStub.cpp).
void AvCharAttack(CharView* view, const IAgentView::ActionChar* action);
void AvCharPlayEmote(CharView* view, const IAgentView::ActionChar* action);
void AvCharPlayProfessionEmote(CharView* view, const IAgentView::ActionChar* action);
void AvCharPlayLevelAnim(CharView* view, const IAgentView::ActionChar* action);
void AvCharUseSkill(CharView* view, const IAgentView::ActionChar* action);
void AvCharCastSkill(CharView* view, const IAgentView::ActionChar* action);
void AvCharLaunchProjectile(CharView* view, const IAgentView::ActionChar* action);
void AvCharOnHit(CharView* view, IAgentView::CTrigger* trigger);
void AvCharOnSwingTrigger(CharView* view, IAgentView::CTrigger* trigger);
void AvCharPlayHitReaction(CharView* view, uint32_t target, uint32_t flags);
void AvCharSpawnHitGhost(CharView* view, uint32_t target, uint32_t kind);
void AvCharEquip(CharView* view, uint32_t slot, uint32_t itemId);
void AvCharUnequip(CharView* view, uint32_t slot);
void AvCharHeldOnComposites(CharView* view, uint32_t slot, uint32_t item);
void AvCharRefreshBody(CharView* view);
void AvCharRemoveLinkObjects(CharView* view, uint32_t kind, uint32_t key, bool anyKey);
void AvCharAttachLinkObject(CharView* view, uint32_t kind, uint32_t key, uint32_t fileId,
                            float scale, uint32_t flags);
void AvCharLinkFadeEnd(CharView* view, uint32_t kind, uint32_t key);
void AvCharFootstep(CharView* view, uint32_t foot);
void AvCharRecolourBars(CharView* view);
uint32_t AvCharAttackSoundKind(CharView* view);
uint32_t AvCharArmourBits(CharView* view, uint32_t slot);
// Effects 2, 11, 14, 16, 17, 18 and 19 with their parameter words (floats as their bits) and
// the action they waited for (or null); the knock-down's end and the death shown.
void AvCharPlayStatEffect(CharView* view, uint32_t type, const uint32_t* params,
                          const IAgentView::ActionChar* waitedFor);
void AvCharKnockDownEnd(CharView* view, uint32_t getUpTime);
void AvCharShowDeath(CharView* view);
void AvCharShadowFadeOut(CharView* view, float seconds);
// A ghost of an archive file: on an agent (attached to another when attachAgent is set), or at
// a point when at is given.
void AvCharGhostFile(uint32_t fileId, uint32_t agent, uint32_t attachAgent, const Vector3* at,
                     uint32_t scale, uint32_t flags);

// ---- Agent sounds, music intensity, shadows and footprints ----
// Sounds: positioned, of sound type 1; priority adds the priority flag (the focus character's).
constexpr uint32_t AV_SOUND_EFFECTS = 1;
void AvSoundInit();
void AvSoundShutdown();
// One of the model's files for the sound id (null when it lists none); the name lives with the
// model.
const char16_t* AvSoundPickModelSound(HModel model, uint32_t soundId);
void AvSoundPlayFile(const char16_t* file, const Vector3& position, bool priority);
void AvSoundPlayEffect(uint32_t effect, const Vector3& position, bool priority);
// index 0 projectile impact, 2..4 damage reactions of rising severity, 5 another reaction.
void AvSoundPlayModelSound(HModel model, uint32_t index, const Vector3& position, bool priority);
// The model sound id of a footstep: foot 0 or 1, step kind 1..10 (0 counts as 2), tile type 1..12;
// 0 beyond the tables.
uint32_t AvSoundFootstepId(uint32_t foot, uint32_t stepKind, uint32_t tileType);
void AvSoundPlayFootstep(HModel model, uint32_t foot, uint32_t stepKind, uint32_t tileType,
                         const Vector3& position, bool priority);
void AvSoundPlayArmorStep(uint32_t kind, uint32_t armorBits, const Vector3& position,
                          bool priority);
// The incoming sound's lead time in milliseconds for a flight time in seconds.
int32_t AvSoundIncomingDelayMs(float flightTime);
void AvSoundPlayIncoming(float flightTime, const Vector3& from, const Vector3& to, bool priority);
void AvSoundPlayImpact(HModel model, uint32_t impactClass, uint32_t armorBits,
                       const Vector3& position, float rangeScale, bool flagA, bool flagB,
                       bool priority);
void AvSoundPlayMaterial(uint32_t a, uint32_t armorBits, uint32_t c, const Vector3& position,
                         bool priority);
uint32_t AvSoundImpactClass(uint32_t itemType);

// Music intensity.
void AvMusicInit();
void AvMusicShutdown();
void AvMusicUpdate(float elapsedSeconds);
void AvMusicCombatEvent();
void AvMusicPlayCue(uint32_t cue, uint32_t value);
void AvMusicCallback(uint32_t user);
float AvMusicGetIntensity();

// Shadows: per map between AvShadowInit and AvShadowShutdown; detail 0..4 outlives maps.
using HShadow = HHandle;
void AvShadowInit();
void AvShadowShutdown();
void AvShadowSetDetail(uint32_t detail);
uint32_t AvShadowGetDetail();
HShadow AvShadowCreate(HModel model, const Vector3& position, uint32_t pinned);
// Where shadows end: 2500 units with the far shadow preference, else 1500. The character view
// releases its shadow there and hands the same distance to its updates.
float AvShadowDistanceMax();
// True when it drew the silhouette (the caller then updates the model with no time). The shadow
// fades out from a camera distance of 1000 to distanceMax.
bool AvShadowUpdate(HShadow shadow, HModel model, const Vector3& position, int32_t plane,
                    float seconds, float speed, float cameraDistance, float distanceMax);
void AvShadowFadeOut(HShadow shadow, float seconds);
void AvShadowProximity(uint32_t focusAgent);
void AvShadowFinishTransition();
// -1 for a blob, else the silhouette texture group.
int32_t AvShadowGetGroup(HShadow shadow);

// Footprints: per map between AvFootprintInit and AvFootprintShutdown.
struct AvPrintVertex {
    float x, y, z, u, v;
};
void AvFootprintInit();
void AvFootprintShutdown();
// kind 0/1 left/right foot of the right half of the art, 2/3 of the left half.
void AvFootprintAdd(const AgentPoint& mapPosition, const Vector3& foot, const Vector2& facing,
                    float scale, uint32_t kind);
void AvFootprintCollect(TArray<HGrModel>* out);
// Cuts the quad of four corners along the terrain's 96-unit squares and their diagonals, puts the
// new vertices on the ground (groundZ), and appends the pieces as triangle fans numbered from
// baseVertex.
void AvFootprintCut(const AvPrintVertex corners[4], float (*groundZ)(float x, float y),
                    uint16_t baseVertex, TArray<AvPrintVertex>* vertices,
                    TArray<uint16_t>* indices);
uint32_t AvFootprintCellCount();
// The cell (floor(x / 3072), floor(y / 3072)): its vertices, indices and footprints kept.
void AvFootprintCellState(int32_t x, int32_t y, uint32_t* vertexCount, uint32_t* indexCount,
                          uint32_t* prints);
// ---- Ghosts (free-standing effect models), streaks (motion trails) and projectiles ----
enum : uint32_t {
    GHOST_FLAG_CENTER_ON_BODY = 0x1,
    GHOST_FLAG_NO_PRELOAD = 0x2,
    GHOST_FLAG_MODEL_OPTION = 0x4,
    GHOST_FLAG_WATER_EFFECT = 0x8,
    GHOST_FLAG_ENDING = 0x10,
    GHOST_FLAG_BEAM = 0x20,
    GHOST_FLAG_MOVED = 0x40,
    GHOST_FLAG_FOLLOW_AGENT = 0x80,
    GHOST_FLAG_FACE_TARGET = 0x100,
};
enum : uint32_t {
    TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11,
    TRIGGER_TYPE_GHOST_DESTROY_START = 12,
};
struct AvGhost {
    uint32_t m_agentId = 0;
    uint32_t m_linkPoint = 0;
    void (*m_destroyCallback)(AvGhost*) = nullptr;
    float m_facing[2] = {1.0f, 0.0f};
    uint32_t m_flags = 0;
    HModel m_model = nullptr;
    uint32_t m_target = 0;
    Vector3 m_position = {};
    TList<IAgentView::CTrigger> m_triggers{LIST_LINK_OFFSET(IAgentView::CTrigger, ownerLink)};
    TLink m_ghostLink;
    // The record's number, which its triggers carry as their value (a word, not a pointer).
    uint32_t m_record = 0;
};
AvGhost* AvGhostCreateAtPoint(HModel model, uint32_t animId, float duration,
                              const Vector3& position, uint32_t flags);
AvGhost* AvGhostCreateAtAgent(HModel model, uint32_t animId, float duration, uint32_t agentId,
                              uint32_t flags);
AvGhost* AvGhostCreateFromFile(const char16_t* fileName, uint32_t animId, float duration,
                               const Vector3& position, uint32_t flags);
void AvGhostFollowAgent(AvGhost* ghost, uint32_t agentId);
void AvGhostSetBeamTarget(AvGhost* ghost, uint32_t agentId);
void AvGhostFaceAgent(AvGhost* ghost, uint32_t agentId);
void AvGhostSetFacing(AvGhost* ghost, const Vector2& facing);
void AvGhostPlaySequence(AvGhost* ghost, uint32_t animId);
void AvGhostSetTeamColor(AvGhost* ghost, uint32_t colorId);
void AvGhostSetScale(AvGhost* ghost, float scale);
void AvGhostSetDestroyCallback(AvGhost* ghost, void (*callback)(AvGhost*));
void AvGhostDestroyAfter(AvGhost* ghost, float delay);
void AvGhostDestroy(AvGhost* ghost);
AvGhost* AvGhostFindWaterEffect(uint32_t agentId);
void AvGhostUpdate(float elapsed, TArray<HGrModel>* out);
void AvGhostShutdown();
// The ghosts drawn now (active and ending) and the newest of them, for diagnostics.
uint32_t AvGhostCount();
AvGhost* AvGhostNewest();

constexpr uint32_t STREAK_CLASSES = 12;
constexpr uint32_t STREAK_POINT_ID = 0x5D820664;
using HStreak = HHandle;
// Fire-and-forget: no handle comes back; the streak ends by itself.
constexpr uint32_t STREAK_CREATE_DETACHED = 0x1;
struct ConstStreakClass;
// A fading ribbon behind two action points of a source model. Its vertex buffer holds six
// vertices per segment of STREAK_VERTEX_BYTES each: x, y, z, a colour of which only the alpha
// (the fourth byte) is written, u, v.
constexpr uint32_t STREAK_VERTEX_BYTES = 24;
constexpr uint32_t STREAK_VERTEX_ALPHA = 15;
class AvStreak : public CRefObject {
public:
    AvStreak(const ConstStreakClass* row, HModel model, float duration, const Vector3& a,
             const Vector3& b);
    ~AvStreak() override;
    // One frame: fades the segments, adds the ones due; true when the streak is done.
    bool Update(float dt);

    float m_age = 0.0f;
    const ConstStreakClass* m_class;
    uint8_t m_alpha;
    float m_createRate;
    HHandle m_dynaset = nullptr;
    float m_fadeRate;
    float m_fadeTime;
    HGrModel m_renderModel = nullptr;
    Vector3 m_history[4];   // A0, B0 (older sample), A1, B1 (newer)
    int32_t m_lastSegment = -1;
    Vector3 m_bounds[2];   // maximum, minimum
    uint32_t m_allocated = 0;
    HModel m_source;
    uint32_t m_created = 0;
    TLink m_link;

private:
    void WriteSegment(uint8_t* vertices, uint32_t segment, float t, const Vector3& a,
                      const Vector3& b);
    void AddBounds(const Vector3& point);
};
HStreak AvStreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags);
bool AvStreakUpdateAll(float elapsedSeconds, TArray<HGrModel>* models);
void AvStreakShutdown();
// Live streaks, the detached ones included.
uint32_t AvStreakCount();

constexpr uint32_t PROJ_FLAG_BACKWARDS = 0x1;
// The solved arc: horizontal velocity, initial vertical velocity and vertical acceleration
// (z grows downward).
struct AvProjFlight {
    float vx = 0.0f, vy = 0.0f, vz = 0.0f, accel = 0.0f;
};
struct AvProjectile {
    HModel model = nullptr;
    Vector3 start = {}, end = {};
    float duration = 0.0f;
    AvProjFlight flight;
    uint32_t flags = 0;
    float age = 0.0f;
    uint32_t streakClass = 0;
    TLink link;
};
AvProjectile* AvProjCreate(const char16_t* modelFile, const Vector3& start, const Vector3& end,
                           float duration, uint32_t flags);
void AvProjSetStreak(AvProjectile* projectile, uint32_t streakClass);
uint32_t AvProjUpdateAll(float elapsedSeconds, TArray<HGrModel>* models);
void AvProjShutdown();
// Projectiles in flight.
uint32_t AvProjCount();
// The arc through start and end over a ground profile of (horizontal distance from start, 0,
// z - start.z) points, the ends included; false when no arc within the limits clears it.
bool AvProjSolveArc(const TArray<Vector3>& profile, const Vector3& start, const Vector3& end,
                    float duration, AvProjFlight* out);

// Pending ghosts of the character views: effect models whose files are still on their way.
enum : uint32_t {
    PENDING_GHOST_LINK = 0x1,     // linked to the owner's body when the model has a link point
    PENDING_GHOST_SCALE = 0x2,    // scaled by the owner's radius / 14
    PENDING_GHOST_FOLLOW = 0x4,   // follows the owner
    PENDING_GHOST_AT_POINT = 0x8,
};
namespace IAgentView {
struct PendingGhost {
    CharView* owner = nullptr;
    float duration = 0.0f;
    uint32_t fileId = 0;
    char16_t fileName[260] = {};
    TLink link;
    uint32_t mode = 0;
    uint32_t animId = 0;
    uint32_t teamColor = 0;
    uint32_t ghostFlags = 0;
    uint32_t modelFlags = 0;
    Vector3 position = {};
    uint32_t target = 0;   // the agent to beam to or face
};
}   // namespace IAgentView
IAgentView::PendingGhost* AvCharNewPendingGhost(CharView* owner, const char16_t* fileName,
                                                uint32_t animId, float duration, uint32_t mode);
void AvCharQueuePendingGhost(IAgentView::PendingGhost* pending);
void AvCharCreateGhost(IAgentView::PendingGhost* pending);
void AvCharUpdatePendingGhosts();
// The owner's view goes: its waiting records with it.
void AvCharForgetPendingGhosts(CharView* owner);
void AvCharPendingGhostsShutdown();
uint32_t AvCharPendingGhostCount();

// ---- Character stats, damage, status and death; body, equipment and attachments; attacks,
// skills and emotes ----
// Stat records: fractions of the maximum that drift with their rates.
void CharStatAdd(float start, float amount, float* result, float* applied);
void CharStatAdjust(IAgentView::CCharStat* stat, float amount);
void CharStatTick(IAgentView::CCharStat* stat, float dt);
void CharStatSetMax(IAgentView::CCharStat* stat, uint32_t maximum);
void CharStatRescale(uint32_t m, uint32_t M, float* fraction, float* rate);
// The queued effect types, with the parameter words the API queued (floats as their bits). The
// stats play 2, 11 and 14 to 19 (AvCharPlayStatEffect, waitedFor the action the effect waited
// for, or null); the view plays the rest.
enum : uint32_t {
    CHAR_EFFECT_AURA = 0,
    CHAR_EFFECT_SHAKE = 1,
    CHAR_EFFECT_DAMAGE = 2,
    CHAR_EFFECT_STANCE = 3,
    CHAR_EFFECT_ENERGY_GAIN = 4,
    CHAR_EFFECT_COLOURED_NUMBER = 5,
    CHAR_EFFECT_LEVEL = 6,
    CHAR_EFFECT_ATTACK_RESULT = 7,
    CHAR_EFFECT_ALLEGIANCE = 8,
    CHAR_EFFECT_GHOST = 9,
    CHAR_EFFECT_GLOBAL_GHOST = 10,   // on the null view
    CHAR_EFFECT_STAT_CHANGE = 11,
    CHAR_EFFECT_NUMBER = 13,
    CHAR_EFFECT_STAT_VALUE = 12,
    CHAR_EFFECT_STAT_MAX = 14,
    CHAR_EFFECT_STAT_RATE2 = 15,
    CHAR_EFFECT_STAT_ADJUST = 16,
    CHAR_EFFECT_STATUS = 17,
    CHAR_EFFECT_STATUS_LATER = 18,
    CHAR_EFFECT_KNOCK_DOWN = 19,
};
// Tests: sees what the stats, the attacks and the ghosts play: the call's name and its words
// (the view's agent and the parameters).
using FAvCharPlayObserver = void (*)(const char* call, const uint32_t* words, uint32_t count);
void AvCharSetPlayObserver(FAvCharPlayObserver observer);
void AvCharNotePlay(const char* call, std::initializer_list<uint32_t> words);
void AvCharShowDamage(CharView* view, uint32_t source, float fraction, float change,
                      uint32_t skillId, uint32_t flags);
void AvCharSetDead(CharView* view, uint32_t status);
void AvCharHitFlash(CharView* view);
void AvCharHitFlashEnd(CharView* view);

// Equipment and attachments. The weapon animation set of the held items' kinds (46: none).
uint32_t AvCharWeaponSet(uint32_t kind0, uint32_t kind1, uint32_t* soundKind);
void AvCharSetEquipment(CharView* view, uint32_t item0, uint32_t item1);
void AvCharAttachLinkModel(CharView* view, uint32_t kind, uint32_t key, const char16_t* file,
                           float scale, uint32_t flags);
// Body scales come with the body's files: one out of reason is brought back within (0.05, 20).
float AvCharCheckScale(uint32_t agent, float scale);
// Players on maps of type 3 or 19 carry their marker (link object kind 2).
void AvCharMarkPlayer(CharView* view);
// Costumes: the body of another class in place of the own, and back.
void AvCharWearCostume(CharView* view, uint32_t value);
void AvCharRemoveCostume(CharView* view);
// Weapons shown apart from the body for costume and holster states.
void AvCharApplyCostumeWeapons(CharView* view);
void AvCharApplyHolsteredWeapon(CharView* view);
constexpr uint32_t CHAR_LINK_NO_KIND = 0xFFFFFFFF;
// The body's link points in the hands.
constexpr uint32_t CHAR_LINK_HAND = 0x932b878;
constexpr uint32_t CHAR_LINK_OFF_HAND = 0x5f19ea9b;
// Every link object of another kind than keep, at once or fading.
void AvCharRemoveAllLinkObjects(CharView* view, bool atOnce, uint32_t keepKind);
uint32_t AvCharCountLinkObjects(CharView* view, uint32_t kind);

// Attacks, skills and emotes: the action queue plays them; triggers 4, 5 and 8 come back.
enum : uint32_t {
    CHAR_ACTION_ATTACK = 3,
    CHAR_ACTION_EMOTE = 5,
    CHAR_ACTION_PROFESSION_EMOTE = 6,
    CHAR_ACTION_LEVEL_EMOTE = 7,
    CHAR_ACTION_RANK_EMOTE = 8,
    CHAR_ACTION_USE_SKILL = 21,
    CHAR_ACTION_CAST_SKILL = 25,
};
// The ends of the flight of action 11 (false when its target or flight time is not finite).
bool AvCharProjectileEnds(CharView* view, const IAgentView::ActionChar* action, Vector3* start,
                          Vector3* end);
void AvCharStartStreak(CharView* view, uint32_t streakClass, float seconds);
