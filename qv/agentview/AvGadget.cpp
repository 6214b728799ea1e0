// Gadgets and items lying on the ground. Gadgets open, close and launch projectiles at targets;
// items show their model with a marker and sounds, drop from their dropper or out of a gadget when
// it opens, and tell through their tag whether the focus agent may take them.
#include <algorithm>
#include <bit>
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "engine/gr/GrTexture.h"
#include "engine/map/Map.h"
#include "qv/agentview/AvInt.h"
#include "qv/const/Const.h"
#include "qv/const/ConstColor.h"
#include "qv/agentview/AvBroadcast.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {
// GADGET_OPENING and GADGET_UNTARGETABLE are bits of the view's m_flags, next to the shared
// AV_VIEW_ bits, so a new bit must not collide with those.
constexpr uint32_t GADGET_OPENING = 0x8000;
constexpr uint32_t GADGET_UNTARGETABLE = 0x20000;
// This is the same bit as GADGET_OPENING. The two cannot clash, because a view is either a gadget
// or an item. While it is clear, the item stays hidden and Collect draws nothing.
constexpr uint32_t ITEM_READY = 0x8000;
// The ITEM_FLAG_ values are tested against the flags of the item record, not against m_flags.
constexpr uint32_t ITEM_FLAG_COMPOSITE = 4;
constexpr uint32_t ITEM_FLAG_NOT_TAKEABLE = 8;
constexpr uint32_t ITEM_FLAG_NO_MARKER = 0x2000;
// Tested against the mask a caller passes to Match: with it set, items reserved for another agent
// are left out.
constexpr uint32_t MASK_TAKEABLE = 0x1000000;

constexpr uint32_t ANIM_IDLE = 0x36F05E31;
constexpr uint32_t ANIM_OPEN = 0x35E6AE29;
constexpr uint32_t ANIM_LAUNCH = 0x6EBF21C4;
constexpr uint32_t ANIM_ITEM = 0x303E5306;
constexpr uint32_t LINK_PROJECTILE = 0x884E;
constexpr uint32_t LINK_DROP_EFFECT = 0x8EBF;

// Trigger types given to AvTriggerCreate and told apart again in the OnTrigger methods. The EVENT_
// values below are the codes of the actions those triggers carry.
constexpr uint32_t TRIGGER_OPEN = 0;
constexpr uint32_t TRIGGER_IMPACT = 14;
constexpr uint32_t TRIGGER_LAUNCH = 15;
constexpr uint32_t TRIGGER_DROP_EFFECT = 20;
constexpr uint32_t EVENT_HIT = 11;
constexpr uint32_t EVENT_EFFECT = 12;

constexpr uint32_t ITEM_SOUND_ROWS = 46;

struct ItemSounds {
    uint32_t drop, pickUp;
};
// By the item record's type; rows without a drop sound use the default pair.
constexpr ItemSounds DEFAULT_ITEM_SOUNDS = {91607, 91614};
// The table is built once, on the first call, and lives in a static, so the returned pointer stays
// good. Rows not named below remain {0, 0}, which SoundsOf takes as having no sounds of their own.
const ItemSounds* ItemSoundTable() {
    static const auto table = [] {
        struct Table {
            ItemSounds rows[ITEM_SOUND_ROWS] = {};
        } t;
        // The type indexes the rows unchecked, so a type listed here must be below
        // ITEM_SOUND_ROWS.
        const auto set = [&t](std::initializer_list<uint32_t> types, ItemSounds sounds) {
            for (uint32_t type : types)
                t.rows[type] = sounds;
        };
        set({0, 19}, {91602, 91603});
        set({2, 15, 16, 24}, {91612, 91613});
        set({4, 13, 27, 32}, {91617, 91618});
        set({5, 26}, {91626, 91627});
        set({7}, {91604, 91605});
        set({10}, {91619, 91620});
        set({20}, {91606, 91611});
        return t;
    }();
    return table.rows;
}

// The second id depends on the list: the gadget in gadgetDrops, the agent picking up in pickUps.
struct AgentPair {
    uint32_t item, other;
};
// Module lists of the game thread: removal moves the last pair into the hole.
struct DropLists {
    // Item agents whose views are to start hidden. The ItemView constructor takes its own id out
    // again.
    TArray<uint32_t> expected;
    // Items waiting inside a gadget; AvGadgetReleaseDrops takes them out when that gadget opens.
    TArray<AgentPair> gadgetDrops;
    // Items being picked up, kept until AvItemPickupDone names the same picker or the view is
    // destroyed.
    TArray<AgentPair> pickUps;
};
DropLists s_drops;   // main context thread only

bool GadgetRecord(uint32_t gadgetId, AvGadgetRecord* out) {
    *out = {};
    return AvObjects().GadgetCliGetClass(gadgetId, out);
}

// The record is cleared before the query because ItemView::Record ignores the result and its
// callers go on to read the flags and type.
bool ItemRecord(uint32_t itemId, AvItemRecord* out) {
    *out = {};
    return AvObjects().ItemCliGetData(itemId, out);
}

// The caller owns the returned handle. The views release theirs after passing it to SetModel,
// while the ground marker and the drop effect are held in members and released later.
HModel CreateFromFile(uint32_t fileId, const Vector3& position) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    return ModelCreate(path, position, 2, nullptr);
}

void PlayFileSound(uint32_t fileId, const Vector3& position) {
    char16_t path[3];
    BuildArchiveFilePath(fileId, path);
    AvSoundPlayFile(path, position, false);
}

// A pair is replaced as a whole when its drop sound is zero. Type 7 gives 91604 and 91605; type 1
// has an empty row and gives 91607 and 91614, as does type 46, which is past the end of the table.
ItemSounds SoundsOf(uint32_t type) {
    const ItemSounds sounds = type < ITEM_SOUND_ROWS ? ItemSoundTable()[type] : ItemSounds{};
    return sounds.drop ? sounds : DEFAULT_ITEM_SOUNDS;
}

// Zero means no owner and is ruled out before AgentIsValid is asked.
bool ValidOwner(uint32_t owner) {
    return owner && AgentIsValid(owner);
}

// Gadgets and items ring alike: green, brighter when targeted.
void ObjectRingStyle(bool targeted, AgentSelectStyle* out) {
    *out = {targeted ? 0xFF00FF00u : 0x6000FF00u, 1};
}

// ---- Gadgets ----
class GadgetView : public AgentView {
public:
    GadgetView(uint32_t agentId, uint32_t gadgetId);
    ~GadgetView() override;
    void GetSelectStyle(bool targeted, AgentSelectStyle* out) override;
    void GetTagInfo(AgentTagInfo* primary, AgentTagInfo* secondary) override;
    void FlushPending() override;
    bool Collect(bool culled, float elapsedSeconds, TArray<HGrModel>* models) override;
    uint32_t Match(uint32_t mask, float* outPenalty) override;
    void OnTrigger(CTrigger* trigger) override;

    void PlayOpen(uint32_t flags);
    void PlayClose(uint32_t flags);
    void Launch();
    void QueueHit(const Vector3& target, float flightTime, uint32_t effect, uint32_t a);
    void QueueEffect(uint32_t a, uint32_t b);
    void SetTeamColor(uint32_t colorId);
    void SetParty(uint32_t teamToken);
    void SetUntargetable(bool on);
    void Release();

    TList<ActionChar> m_events{LIST_LINK_OFFSET(ActionChar, queueLink)};
    uint32_t m_gadgetId;
    uint32_t m_classWord = 0;
    TList<CTrigger> m_triggers{LIST_LINK_OFFSET(CTrigger, ownerLink)};

private:
    CTrigger* FindTrigger(uint32_t type);
    IAgentView::ActionChar* QueueEvent(uint32_t triggerType, uint32_t code, uint32_t a);
    void LaunchProjectile(CTrigger* trigger);
};

GadgetView::GadgetView(uint32_t agentId, uint32_t gadgetId)
    : AgentView(agentId, AGENTVIEW_KIND_GADGET), m_gadgetId(gadgetId) {
    // Both bits start clear, so a new gadget counts as closed and targetable.
    m_flags &= ~(GADGET_OPENING | GADGET_UNTARGETABLE);
    AvGadgetRecord record;
    // Without a record the view still exists, but with no model and a class word of 0, which Match
    // rejects. The other methods therefore test m_model before using it.
    if (!GadgetRecord(gadgetId, &record))
        return;
    m_classWord = record.classWord;
    HModel model = CreateFromFile(record.fileId, m_position);
    if (!model)
        return;
    SetModel(model);
    ModelSetRenderGroup(model, 3);
    // The local handle is given up once SetModel has the model; from here on the view works
    // through m_model.
    HandleRelease(model);
    // The record's scale is a percentage: 150 becomes 1.5, and 100 needs no call.
    if (record.scale != 100)
        SetScale(float(record.scale) * 0.01f, true);
    ModelSeqPlay(m_model, ANIM_IDLE, 7);
}

GadgetView::~GadgetView() {
    Release();
}

// Both loops fetch the head again on each pass, so they rely on AvActionFree and AvTriggerCancel
// taking the node off its list. Events go first, while the triggers that carry them still exist.
// Calling this again on empty lists does nothing, which lets FlushPending run it before the
// destructor does.
void GadgetView::Release() {
    while (ActionChar* event = m_events.Head())
        AvActionFree(event);
    while (CTrigger* trigger = m_triggers.Head())
        AvTriggerCancel(trigger);
}

void GadgetView::GetSelectStyle(bool targeted, AgentSelectStyle* out) {
    ObjectRingStyle(targeted, out);
}

// Either pointer may be null when the caller wants just one of the two tags. A gadget has no
// second tag, so that one is blanked.
void GadgetView::GetTagInfo(AgentTagInfo* primary, AgentTagInfo* secondary) {
    if (primary)
        *primary = {AvObjects().GadgetCliAgentGetName(m_agentId), 0, 0xFFFFFF00u, 0xC0FFFF00u, 0};
    if (secondary)
        *secondary = {};
}

uint32_t GadgetView::Match(uint32_t mask, float* outPenalty) {
    if (!AgentView::Match(mask, outPenalty))
        return 0;
    // Class bit 2 or 4 makes a gadget targetable: a class word of 4 matches, one of 8 does not.
    // SetUntargetable overrides both.
    return (m_classWord & 0x6) && !(m_flags & GADGET_UNTARGETABLE) ? 1 : 0;
}

bool GadgetView::Collect(bool culled, float elapsedSeconds, TArray<HGrModel>* models) {
    if (culled || !m_model)
        return false;
    UpdateFade();
    if (!m_opacity)
        return false;
    ModelUpdate(m_model, elapsedSeconds, models, 0);
    // This mark matters beyond the view: ghosts that follow an agent use its link points only if
    // it was drawn.
    m_flags |= AV_VIEW_DRAWN;
    return true;
}

// Triggers are linked at the tail, so with several of one type the one linked earliest is found.
CTrigger* GadgetView::FindTrigger(uint32_t type) {
    for (CTrigger* trigger = m_triggers.Head(); trigger; trigger = m_triggers.Next(trigger))
        if (trigger->GetType() == type)
            return trigger;
    return nullptr;
}

// Bit 8 of the request drops play flag 4, and the keep bit drops play flags 3. With a keep bit of
// 2, a request of 0 gives 7, 2 gives 4, 8 gives 3 and 10 gives 0.
static uint32_t PlayFlags(uint32_t flags, uint32_t keepBit) {
    return ((flags & 8) ? 0u : 4u) | ((flags & keepBit) ? 0u : 3u);
}

// Plays the opening sequence and sets a trigger for the moment its drops come out. The trigger is
// created even without a model or sequence, with a delay of 0, so the items inside are released in
// any case.
void GadgetView::PlayOpen(uint32_t flags) {
    float t = 0.0f;
    if (m_model) {
        const int32_t sequence = AvSeqPick(m_model, ANIM_OPEN, 0);
        if (sequence >= 0) {
            ModelSeqPlayIndex(m_model, uint32_t(sequence), PlayFlags(flags, 2));
            t = AvSeqTriggerTime(m_model, sequence, 1);
            // A sequence without a usable trigger time reports a non-finite value, which must not
            // become the delay.
            if (!std::isfinite(t))
                t = 0.0f;
        }
    }
    // The value ANIM_OPEN is what OnTrigger checks before it releases the drops. This trigger is
    // not linked into m_triggers, so FlushPending and Release do not touch it.
    AvTriggerCreate(TRIGGER_OPEN, t, ANIM_OPEN, 0, m_agentId);
    m_flags |= GADGET_OPENING;
}

void GadgetView::PlayClose(uint32_t flags) {
    int32_t sequence = m_model ? AvSeqPick(m_model, ANIM_IDLE, 0) : -1;
    // A model without an idle sequence falls back to whatever animation id 0 picks. If that fails
    // too, nothing is played, but the opening flag is still cleared.
    if (sequence < 0 && m_model)
        sequence = AvSeqPick(m_model, 0, 0);
    if (sequence >= 0)
        ModelSeqPlayIndex(m_model, uint32_t(sequence), PlayFlags(flags, 4));
    m_flags &= ~GADGET_OPENING;
}

// Plays the launch sequence and keeps a trigger for its launch moment. Call it before QueueHit:
// the hit is then attached to this trigger and waits for the animation, whereas without a kept
// launch trigger it is due at once.
void GadgetView::Launch() {
    int32_t sequence = m_model ? AvSeqPick(m_model, ANIM_LAUNCH, 0) : -1;
    if (sequence < 0) {
        AvLogf(2, u"Gadget lacks launch animation");
        // Index 0 stands in, so the first sequence plays instead.
        sequence = 0;
    }
    // Starting from infinity sends a gadget without a model through the same fallback as a missing
    // trigger time, which makes the launch due at once.
    float t = INFINITY;
    if (m_model) {
        ModelSeqPlayIndex(m_model, uint32_t(sequence), 4);
        t = AvSeqTriggerTime(m_model, sequence, 1);
    }
    if (!std::isfinite(t)) {
        AvLogf(2, u"Gadget launch animation lacks execute trigger");
        t = 0.0f;
    }
    CTrigger* existing = m_triggers.Tail();
    CTrigger* trigger = AvTriggerCreate(TRIGGER_LAUNCH, t, 0, 0, m_agentId);
    ASSERT_TEXT(trigger != existing, "node != existingNode");
    // Linking it here is what lets QueueEvent find it and FlushPending fire it early.
    m_triggers.LinkTail(trigger);
}

// An event for the view's trigger of the type, or for a new one due now that the view does not
// keep (the flush leaves it be).
ActionChar* GadgetView::QueueEvent(uint32_t triggerType, uint32_t code, uint32_t a) {
    CTrigger* trigger = FindTrigger(triggerType);
    if (!trigger)
        trigger = AvTriggerCreate(triggerType, 0.0f, 0, 0, m_agentId);
    ActionChar* event = AvActionAlloc();
    event->code = code;
    event->agent = m_agentId;
    event->params[0] = a;
    // The event sits on two lists at once: the view's, so that Release can free it even when the
    // view does not keep the trigger, and the trigger's, where OnTrigger picks it up.
    m_events.LinkTail(event);
    trigger->Actions().LinkTail(event);
    return event;
}

// Packs the hit into the event's integer parameters in the order LaunchProjectile unpacks them, so
// the two must change together. Floats are stored by their bits, not converted: a flight time of
// 1.0 is kept as 0x3F800000.
void GadgetView::QueueHit(const Vector3& target, float flightTime, uint32_t effect, uint32_t a) {
    ActionChar* event = QueueEvent(TRIGGER_LAUNCH, EVENT_HIT, a);
    event->params[1] = std::bit_cast<uint32_t>(flightTime);
    event->params[2] = effect;
    event->params[3] = std::bit_cast<uint32_t>(target.x);
    event->params[4] = std::bit_cast<uint32_t>(target.y);
    event->params[5] = std::bit_cast<uint32_t>(target.z);
}

// The effect shows when the launch's projectile lands: the null character view keeps it until then.
void GadgetView::QueueEffect(uint32_t a, uint32_t b) {
    // Waits on the impact trigger that LaunchProjectile linked, or on a new one due now if no
    // projectile is in flight. OnTrigger hands the event's first parameter, a, to
    // AvCharReleaseNullWait.
    QueueEvent(TRIGGER_IMPACT, EVENT_EFFECT, a);
    AvCharQueueAction(0, EVENT_EFFECT, {a, b});
}

// Takes one event off the fired launch trigger and turns it into one projectile plus an impact
// trigger. A launch that has no hit attached does nothing.
void GadgetView::LaunchProjectile(CTrigger* trigger) {
    ActionChar* event = trigger->actions ? trigger->Actions().Head() : nullptr;
    if (!event)
        return;
    const float flightTime = std::bit_cast<float>(event->params[1]);
    const uint32_t effect = event->params[2];
    const float x = std::bit_cast<float>(event->params[3]);
    const float y = std::bit_cast<float>(event->params[4]);
    // The target's z carries the map plane as a float, 2.0 meaning plane 2. The real height is
    // looked up from the map below.
    const int32_t plane = int32_t(std::bit_cast<float>(event->params[5]));
    // The parameters have been copied out by now, so the event can be freed before the early
    // return below.
    AvActionFree(event);
    // The effect and the target come from the server: an unknown effect or a point off the map
    // launches nothing.
    const ConstEffectData* row = effect < CONST_EFFECTS ? ConstEffectGetData(effect) : nullptr;
    if (!row || !row->fileId || !std::isfinite(x) || !std::isfinite(y))
        return;
    Vector3 start;
    GetAttachPoint(LINK_PROJECTILE, &start);
    const Vector3 end = {x, y, MapGetAltitude({x, y, uint32_t(plane), 0}, 5.0f)};
    char16_t path[3];
    BuildArchiveFilePath(row->fileId, path);
    AvProjCreate(path, start, end, flightTime, 0);
    // The impact falls due when the flight ends. It is linked to the view so that a later
    // QueueEffect can attach to it.
    m_triggers.LinkTail(AvTriggerCreate(TRIGGER_IMPACT, flightTime, 0, 0, m_agentId));
}

void GadgetView::OnTrigger(CTrigger* trigger) {
    switch (trigger->GetType()) {
        case TRIGGER_OPEN:
            // The value sets the trigger made by PlayOpen apart from others of type 0.
            if (trigger->value == ANIM_OPEN)
                AvGadgetReleaseDrops(m_agentId);
            break;
        case TRIGGER_IMPACT:
            if (ActionChar* event = trigger->actions ? trigger->Actions().Head() : nullptr) {
                // The parameter has to be read before the event is freed on the next line.
                AvCharReleaseNullWait(event->params[0]);
                AvActionFree(event);
            }
            break;
        case TRIGGER_LAUNCH:
            LaunchProjectile(trigger);
            break;
        default:
            break;
    }
}

// Impacts and launches still due happen now, so that what the server sent is shown; the rest
// goes with the view.
void GadgetView::FlushPending() {
    // Firing a launch links a new impact trigger at the tail. Remembering the old tail bounds the
    // walk to the triggers present at the start; impacts added meanwhile are cancelled by Release
    // below.
    CTrigger* last = m_triggers.Tail();
    for (CTrigger* trigger = m_triggers.Head(); trigger;) {
        // The next trigger is fetched first, because firing or cancelling may take the current one
        // off the list.
        CTrigger* next = trigger == last ? nullptr : m_triggers.Next(trigger);
        const uint32_t type = trigger->GetType();
        if (type == TRIGGER_IMPACT || type == TRIGGER_LAUNCH)
            AvTriggerFire(trigger);
        else
            AvTriggerCancel(trigger);
        trigger = next;
    }
    Release();
}

// A new handle of the model's texture of the blit slot, or null.
static HGrTexture SlotTexture(HModel model, uint32_t slot) {
    // ModelGetTexture hands out two handles. The second is not needed and is released here; the
    // caller must release the one returned.
    HGrTexture texture = nullptr, second = nullptr;
    ModelGetTexture(model, slot, &texture, &second);
    HandleReleaseSafe(second);
    return texture;
}

static void ShiftToTeam(HGrTexture texture, uint32_t colorId) {
    // Colour id 0 means no team colour, and the texture keeps its own colours.
    if (!colorId)
        return;
    const ConstColorShift& shift = ConstColorGetTeamShift(colorId);
    GrTextureAdjustColor(texture, shift.brightness, shift.contrast, shift.hue, shift.saturation,
                         shift.lightness);
}

void GadgetView::SetTeamColor(uint32_t colorId) {
    if (!m_model)
        return;
    // Slot 2 is preferred and slot 1 is the fallback. The assignment inside the call below keeps
    // slot in step with the texture found, so the blit uses the right one.
    uint32_t slot = 2;
    HGrTexture texture = SlotTexture(m_model, slot);
    if (!texture)
        texture = SlotTexture(m_model, slot = 1);
    if (!texture)
        return;
    ModelBlitTexture(m_model, slot);
    ShiftToTeam(texture, colorId);
    HandleRelease(texture);
}

void GadgetView::SetParty(uint32_t teamToken) {
    const AvObjectProcs& procs = AvObjects();
    // The token comes from the server: a team without a party leaves the colours as they are.
    const uint32_t partyId = procs.MissionCliTeamGetPartyId(teamToken);
    if (!partyId) {
        AvLogf(2, u"Gadget party of unknown team token %u", teamToken);
        return;
    }
    const uint32_t colorId = procs.MissionCliPartyGetTeamColor(partyId);
    // The emblem goes on slot 2. Without a texture there, SetTeamColor takes over, which can still
    // colour slot 1 and returns at once when there is no model.
    HGrTexture texture = m_model ? SlotTexture(m_model, 2) : nullptr;
    if (!texture) {
        SetTeamColor(colorId);
        return;
    }
    ModelBlitTexture(m_model, 2);
    // A party with a tabard gets its emblem drawn in the team colour; one without gets the plain
    // team shift.
    if (const void* tabard = procs.MissionCliPartyGetTabard(partyId))
        procs.CpsDrawEmblemTexture(texture, tabard, colorId);
    else
        ShiftToTeam(texture, colorId);
    HandleRelease(texture);
}

void GadgetView::SetUntargetable(bool on) {
    if (on) {
        m_flags |= GADGET_UNTARGETABLE;
        // The gadget may be targeted or marked at this moment, so both are dropped along with the
        // permission. Turning the flag off again does not bring them back.
        SetTargeted(false);
        SetManualMark(false);
    } else {
        m_flags &= ~GADGET_UNTARGETABLE;
    }
}

// ---- Items ----
class ItemView : public AgentView {
public:
    ItemView(uint32_t agentId, uint32_t itemId);
    ~ItemView() override;
    void GetSelectStyle(bool targeted, AgentSelectStyle* out) override;
    void GetTagInfo(AgentTagInfo* primary, AgentTagInfo* secondary) override;
    void Update(float elapsedSeconds) override;
    bool IntersectRay(const Vector3* origin, const Vector3* dir, float* inoutDistance) override;
    bool Collect(bool culled, float elapsedSeconds, TArray<HGrModel>* models) override;
    uint32_t Match(uint32_t mask, float* outPenalty) override;
    void OnTrigger(CTrigger* trigger) override;

    void LoadModel();
    void Appear();
    void Drop(bool withEffect);
    void PickUp(uint32_t picker);
    void SetOwner(uint32_t owner);
    void UpdateTakeable();

    // Zero when the item is free for anyone. GetTagInfo resets it once the owner is no longer
    // valid.
    uint32_t m_owner = 0;
    uint32_t m_itemId;
    // Set while the drop effect plays. Collect then updates the effect in place of the item's
    // model.
    HModel m_dropEffect = nullptr;
    HModel m_marker = nullptr;

    AvItemRecord Record() const {
        AvItemRecord record;
        ItemRecord(m_itemId, &record);
        return record;
    }
    // Reserved for an agent still there other than the focus: the focus may not take it.
    bool ReservedForOther() const {
        return ValidOwner(m_owner) && m_owner != AvManagerGetFocusAgent();
    }
};

// Loads the model and shows the item at once, unless its id is in the expected list. The id must
// therefore be recorded through AvItemExpectDrop before the view is created.
ItemView::ItemView(uint32_t agentId, uint32_t itemId)
    : AgentView(agentId, AGENTVIEW_KIND_ITEM), m_itemId(itemId) {
    LoadModel();
    for (uint32_t i = 0; i < s_drops.expected.Count(); ++i) {
        if (s_drops.expected[i] == agentId) {
            s_drops.expected.DeleteUnordered(i);
            return;   // hidden until its dropper drops it
        }
    }
    m_flags |= ITEM_READY;
    Appear();
}

ItemView::~ItemView() {
    // AvItemPickupDone clears this flag before it removes the view, so the search serves items
    // destroyed in some other way during a pick-up.
    if (m_flags & ITEM_PICKING_UP) {
        for (uint32_t i = 0; i < s_drops.pickUps.Count(); ++i) {
            if (s_drops.pickUps[i].item == m_agentId) {
                s_drops.pickUps.DeleteUnordered(i);
                break;
            }
        }
    }
    HandleReleaseSafe(m_marker);
    m_marker = nullptr;
    HandleReleaseSafe(m_dropEffect);
    m_dropEffect = nullptr;
}

void ItemView::LoadModel() {
    AvItemRecord record;
    const bool known = ItemRecord(m_itemId, &record);
    HModel model = nullptr;
    // Composite items have their model built from the item id; the others load the single file
    // named in the record. For an unknown item the model stays null and SetModel is given that
    // null.
    if (known && (record.flags & ITEM_FLAG_COMPOSITE))
        model = AvObjects().CpsCreateItemModel(m_itemId, m_position);
    else if (known)
        model = CreateFromFile(record.fileId, m_position);
    SetModel(model);
    if (!model)
        return;
    HandleRelease(model);
    ModelSeqPlay(m_model, ANIM_ITEM, 3);
    ModelSetPosition(m_model, m_position, {m_facing[0], m_facing[1], 0.0f});
}

void ItemView::Appear() {
    const AvItemRecord record = Record();
    // A marker that already exists is kept, so a second drop does not create another.
    if (!m_marker && !(record.flags & ITEM_FLAG_NO_MARKER))
        m_marker = CreateFromFile(ITEM_GROUND_MARKER_FILE, m_position);
    PlayFileSound(SoundsOf(record.type).drop, m_position);
    UpdateTakeable();
}

// Makes a hidden item visible, either at once or after the drop effect. With the effect, Appear is
// put off until its trigger fires, so the marker and the drop sound come at the end.
void ItemView::Drop(bool withEffect) {
    // Set before the effect starts, since Collect would otherwise not draw the effect either.
    m_flags |= ITEM_READY;
    if (withEffect) {
        HModel effect = CreateFromFile(ITEM_DROP_EFFECT_FILE, m_position);
        const int32_t sequence = effect ? AvSeqPick(effect, 0, 0) : -1;
        if (sequence >= 0) {
            HandleReleaseSafe(m_dropEffect);
            m_dropEffect = effect;
            // The item's model is linked to the effect while it plays; OnTrigger unlinks it before
            // releasing the effect.
            if (m_model)
                ModelLink(m_dropEffect, LINK_DROP_EFFECT, m_model, 0);
            AvTriggerCreate(TRIGGER_DROP_EFFECT, AvSeqDuration(effect, sequence), 0, 0, m_agentId);
            return;
        }
        // An effect without a sequence has no duration to wait for, so it is released and the item
        // appears at once.
        HandleReleaseSafe(effect);
    }
    Appear();
}

void ItemView::OnTrigger(CTrigger* trigger) {
    // When the effect is already gone there is nothing to finish, and Appear must not play the
    // drop sound again.
    if (trigger->GetType() != TRIGGER_DROP_EFFECT || !m_dropEffect)
        return;
    if (m_model)
        ModelUnlink(m_dropEffect, LINK_DROP_EFFECT, m_model);
    HandleRelease(m_dropEffect);
    m_dropEffect = nullptr;
    Appear();
}

// Removes nothing yet. The item stops updating and matching, and stays until AvItemPickupDone is
// called for this picker.
void ItemView::PickUp(uint32_t picker) {
    s_drops.pickUps.Add({m_agentId, picker});
    m_flags |= ITEM_PICKING_UP;
}

void ItemView::SetOwner(uint32_t owner) {
    if (owner == m_owner)
        return;
    m_owner = owner;
    AvSelectRefresh(m_agentId);
    // A hidden item is skipped here, because Appear works out the same flag when the item is
    // shown.
    if (m_flags & ITEM_READY)
        UpdateTakeable();
}

// Recomputes whether passive selection is barred: by the record's own flag, or by any non-zero
// owner other than the focus agent. The result depends on the focus agent, so it goes stale when
// that changes; see AvItemRefreshTakeable.
void ItemView::UpdateTakeable() {
    AvItemRecord record;
    const bool known = ItemRecord(m_itemId, &record);
    const bool notTakeable = (known && (record.flags & ITEM_FLAG_NOT_TAKEABLE)) ||
                             (m_owner && m_owner != AvManagerGetFocusAgent());
    SetFlag(AV_VIEW_NO_PASSIVE, notTakeable);
}

void ItemView::GetSelectStyle(bool targeted, AgentSelectStyle* out) {
    ObjectRingStyle(targeted, out);
}

void ItemView::GetTagInfo(AgentTagInfo* primary, AgentTagInfo* secondary) {
    AvItemRecord record;
    if (!ItemRecord(m_itemId, &record)) {
        AgentView::GetTagInfo(primary, secondary);
        return;
    }
    const bool ownerValid = ValidOwner(m_owner);
    const bool takeable = !ReservedForOther();
    if (primary) {
        // Colour 0 is passed for an item the focus agent may take, opaque grey for one reserved
        // for another agent.
        const uint32_t colour = takeable ? 0u : 0xFF808080u;
        *primary = {AvObjects().ItemCliGetName(m_itemId, takeable ? 255 : 254), 1, colour, colour,
                    0};
    }
    if (secondary) {
        uint32_t def = 0;
        uintptr_t ownerValue = 0;
        const bool character =
            ownerValid && AgentGetDefInfo(m_owner, &def, &ownerValue) && def == 1;
        // The owner is passed to the description only if it is a valid agent with definition kind
        // 1; otherwise 0 is passed.
        const uint32_t owner = character ? m_owner : 0;
        *secondary = {AvObjects().ItemCliGetDescription(m_itemId, 255, owner), 0, 0, 0, 0};
        // A stale id is forgotten here, so the item then counts as having no owner.
        if (!ownerValid)
            m_owner = 0;
    }
}

void ItemView::Update(float elapsedSeconds) {
    if (!(m_flags & ITEM_PICKING_UP))
        AgentView::Update(elapsedSeconds);
}

// Up is towards smaller z, so the cylinder reaches from the ground at m_position.z upwards. It is
// made generous for picking: half as wide again as the radius and at least 25 high. With z 100,
// height 10 and radius 20 it spans z 75 to 100 with radius 30.
bool ItemView::IntersectRay(const Vector3* origin, const Vector3* dir, float* inoutDistance) {
    return AvRayCylinder(*origin, *dir, m_position, 1.5f * Radius(),
                         m_position.z - std::max(Height(), 25.0f), m_position.z, inoutDistance);
}

uint32_t ItemView::Match(uint32_t mask, float* outPenalty) {
    if (!AgentView::Match(mask, outPenalty) || (m_flags & ITEM_PICKING_UP))
        return 0;
    // Reserved items are refused only when the mask asks for takeable ones; other searches still
    // find them.
    return (mask & MASK_TAKEABLE) && ReservedForOther() ? 0 : 1;
}

bool ItemView::Collect(bool culled, float elapsedSeconds, TArray<HGrModel>* models) {
    if (culled)
        return false;
    if (AvIsCinematic()) {
        const uint32_t type = Record().type;
        // During a cinematic, just these two item types stay visible.
        if (type != 6 && type != 21)
            return false;
    }
    UpdateFade();
    if (!(m_flags & ITEM_READY) || !m_opacity)
        return false;
    // While the effect plays, the item's model is linked to it and is not updated separately.
    if (m_dropEffect)
        ModelUpdate(m_dropEffect, elapsedSeconds, models, 0);
    else if (m_model)
        ModelUpdate(m_model, elapsedSeconds, models, 0);
    if (m_marker)
        ModelUpdate(m_marker, elapsedSeconds, models, 0);
    m_flags |= AV_VIEW_DRAWN;
    return true;
}

// The cast is unchecked and relies on AvManagerFindGadget returning gadget views or null.
// FindItemView has the same condition for items.
GadgetView* FindGadgetView(uint32_t agent) {
    return static_cast<GadgetView*>(AvManagerFindGadget(agent));
}

ItemView* FindItemView(uint32_t agent) {
    return static_cast<ItemView*>(AvManagerFindItem(agent));
}
}   // namespace

AgentView* AvGadgetViewNew(uint32_t agent, uint32_t gadgetId) {
    return new GadgetView(agent, gadgetId);
}

AgentView* AvItemViewNew(uint32_t agent, uint32_t itemId) {
    return new ItemView(agent, itemId);
}

// The gadget list is left to AvGadgetDropListShutdown, so both calls are needed to empty s_drops.
void AvItemDropListShutdown() {
    s_drops.expected.SetCapacity(0, 0);
    s_drops.pickUps.SetCapacity(0, 0);
}

void AvGadgetDropListShutdown() {
    s_drops.gadgetDrops.SetCapacity(0, 0);
}

void AvItemExpectDrop(uint32_t item) {
    s_drops.expected.Add(item);
}

void AvGadgetNoteDrop(uint32_t item, uint32_t gadget) {
    s_drops.gadgetDrops.Add({item, gadget});
}

// Drops the items recorded for the gadget. The index stays put after a removal because the last
// pair has moved into the hole. With items A and C in gadget 1 and B in gadget 2, removing A
// brings C to index 0, where it is examined next; B remains.
void AvGadgetReleaseDrops(uint32_t gadget) {
    for (uint32_t i = 0; i < s_drops.gadgetDrops.Count();) {
        if (s_drops.gadgetDrops[i].other != gadget) {
            ++i;
            continue;
        }
        const uint32_t item = s_drops.gadgetDrops[i].item;
        s_drops.gadgetDrops.DeleteUnordered(i);
        if (ItemView* view = FindItemView(item))
            view->Drop(true);
    }
}

void AvItemPickupDone(uint32_t picker) {
    for (uint32_t i = 0; i < s_drops.pickUps.Count();) {
        // Copied by value, since the slot is overwritten by the removal below.
        const AgentPair pair = s_drops.pickUps[i];
        if (pair.other != picker) {
            ++i;
            continue;
        }
        s_drops.pickUps.DeleteUnordered(i);
        ItemView* view = FindItemView(pair.item);
        if (!view)
            continue;
        // The pick-up sound and the interface message are for the focus agent's own pick-ups;
        // those of others end silently.
        if (picker == AvManagerGetFocusAgent()) {
            PlayFileSound(SoundsOf(view->Record().type).pickUp, view->m_position);
            AvUi::Send<AV_MSG_ITEM_PICKED_UP>(view->m_itemId);
        }
        // The list entry is already gone, so clearing the flag spares the destructor a search for
        // it. The view must not be used after the removal.
        view->m_flags &= ~ITEM_PICKING_UP;
        AvManagerRemove(view);
    }
}

// ---- The interface's gadget and item operations ----
void AvGadgetPlayOpen(uint32_t agent, uint32_t flags) {
    // An agent without a gadget view is ignored, here and in the calls that follow.
    if (GadgetView* view = FindGadgetView(agent))
        view->PlayOpen(flags);
}

void AvGadgetPlayClose(uint32_t agent, uint32_t flags) {
    if (GadgetView* view = FindGadgetView(agent))
        view->PlayClose(flags);
}

void AvGadgetLaunch(uint32_t agent) {
    if (GadgetView* view = FindGadgetView(agent))
        view->Launch();
}

void AvGadgetQueueHit(uint32_t agent, const Vector3& target, float flightTime, uint32_t effect,
                      uint32_t a) {
    if (GadgetView* view = FindGadgetView(agent))
        view->QueueHit(target, flightTime, effect, a);
}

void AvGadgetQueueEffect(uint32_t agent, uint32_t a, uint32_t b) {
    if (GadgetView* view = FindGadgetView(agent))
        view->QueueEffect(a, b);
}

void AvGadgetSetTeamColor(uint32_t agent, uint32_t colorId) {
    if (GadgetView* view = FindGadgetView(agent))
        view->SetTeamColor(colorId);
}

void AvGadgetSetParty(uint32_t agent, uint32_t teamToken) {
    if (GadgetView* view = FindGadgetView(agent))
        view->SetParty(teamToken);
}

void AvGadgetSetUntargetable(uint32_t agent, bool on) {
    if (GadgetView* view = FindGadgetView(agent))
        view->SetUntargetable(on);
}

uint32_t AvGadgetGetClass(uint32_t agent) {
    const GadgetView* view = FindGadgetView(agent);
    return view ? view->m_classWord : 0;
}

// Returns the class word from the gadget's record, not the view's m_flags.
uint32_t AvGadgetGetFlags(uint32_t agent) {
    return AvGadgetGetClass(agent);
}

// Must run before the item's view is created, as the constructor looks for the expected id. With
// an unknown dropper nothing is recorded, and the item appears as soon as it is created.
void AvItemDropFrom(uint32_t item, uint32_t dropper) {
    const AgentView* view = ManagerFindAgent(dropper);
    if (!view)
        return;
    AvItemExpectDrop(item);
    if (view->m_kind == AGENTVIEW_KIND_GADGET)
        AvGadgetNoteDrop(item, dropper);
}

void AvItemPickedUp(uint32_t item, uint32_t picker) {
    ItemView* view = FindItemView(item);
    if (!view)
        return;
    // A pick-up waits for the picker's character view to finish it. Without such a view nobody
    // would, so the item is destroyed now.
    if (AvManagerFindChar(picker))
        view->PickUp(picker);
    else
        AvItemDestroy(item);
}

uint32_t AvItemSetOwner(uint32_t agent, uint32_t owner) {
    ItemView* view = FindItemView(agent);
    if (!view)
        return 0;
    view->SetOwner(owner);
    return 1;
}

uint32_t AvItemGetId(uint32_t agent) {
    const ItemView* view = FindItemView(agent);
    return view ? view->m_itemId : 0;
}

void AvItemReload(uint32_t agent) {
    if (ItemView* view = FindItemView(agent)) {
        // Only the item's model is exchanged; its marker, owner and ready state stay.
        view->ReleaseModel();
        view->LoadModel();
    }
}

// Brings the takeable flag of the visible items up to date. The ids are gathered first and then
// looked up one by one; items still hidden are left to Appear.
void AvItemRefreshTakeable() {
    TArray<uint32_t> items;
    AvManagerFindMatching(AGENTVIEW_KIND_ITEM, &items);
    for (uint32_t id : items)
        if (ItemView* view = FindItemView(id); view && (view->m_flags & ITEM_READY))
            view->UpdateTakeable();
}
