// The character view and the character data: the record kept for every character agent with or
// without a view, the view's shown copy of it, its body, fade, party state, name colour, tag and
// filter, and the per-frame update and draw.
#include <cmath>
#include <new>

#include "base/rtl/Assert.h"
#include "base/rtl/BTree.h"
#include "base/rtl/Log.h"
#include "base/rtl/Str.h"
#include "engine/text/Text.h"
#include "qv/agentview/AvInt.h"

using IAgentView::ActionChar;
using IAgentView::CCharData;
using IAgentView::CTrigger;

namespace {
// Upper bound for the time Collect hands to the model in one call, already multiplied by the
// animation speed.
constexpr float MAX_MODEL_TIME = 10000.0f;
// The table is indexed by agent id and holds null for ids without a record. It only points at
// records that live in dataPool, so a record keeps its address when the table grows.
struct CharState {
    TArray<CCharData*> store;
    CBlockPool dataPool;
    CharView* nullView = nullptr;
};
CharState s_char;   // main context thread only

// Clearing the pointer is what makes Collect create a new shadow the next time the view is drawn
// close enough.
void ReleaseShadow(CharView* view) {
    HandleReleaseSafe(view->m_shadow);
    view->m_shadow = nullptr;
}
}   // namespace

// The struct starts zeroed, so whatever the client call leaves unfilled reads as 0.
AvClassInfo AvCharClassInfo(uint32_t classId) {
    AvClassInfo info{};
    AvOuter().CharCliClassGet(classId, &info);
    return info;
}

void AvCharShadowFadeOut(CharView* view, float seconds) {
    if (view->m_shadow)
        AvShadowFadeOut(view->m_shadow, seconds);
}

void CharDataDefaults(CCharData* data) {
    *data = {};
    // Level 255 marks a level nobody has set yet; the CharView constructor replaces it with the
    // level of the class.
    data->level = 255;
    for (auto& stat : data->stats) {
        stat.value = 1.0f;
        stat.value2 = 1.0f;
    }
}

// Pure lookup: it never creates a record and returns null for an id past the table or an empty
// slot.
CCharData* AvCharDataFind(uint32_t agent) {
    return agent < s_char.store.Count() ? s_char.store[agent] : nullptr;
}

// Creates the record on first use, so the result is never null. Refused ids share one static
// record that is reset on each call, so nothing written to it lasts.
CCharData* AvCharDataGet(uint32_t agent) {
    if (agent >= AGENT_MAX_ID) {
        // The server names the agent; no agent has such an id, and a table that long would not
        // fit in memory. Its values go to a record nobody reads.
        LogMsgW(2, u"(AgentId=%u) character data refused", agent);
        static CCharData s_discarded;
        CharDataDefaults(&s_discarded);
        return &s_discarded;
    }
    if (s_char.store.Count() <= agent) {
        const uint32_t old = s_char.store.Count();
        // New slots are zeroed because the null test below decides by them whether a record
        // exists. With 10 slots and agent 14 the count becomes 15 and slots 10 to 14 are cleared.
        s_char.store.SetCount(agent + 1);
        s_char.store.Zero(old, agent + 1 - old);
    }
    // A reference to the slot, so that the allocation below lands in the table itself.
    CCharData*& data = s_char.store[agent];
    if (!data) {
        data = static_cast<CCharData*>(s_char.dataPool.Alloc(sizeof(CCharData), "CCharData"));
        CharDataDefaults(data);
    }
    return data;
}

// The record is reset in place and not freed, so a pointer to it stays valid. An agent without a
// record gets one here.
void AvCharDataReset(uint32_t agent) {
    CharDataDefaults(AvCharDataGet(agent));
}

void AvCharDataTick(float dt) {
    for (CCharData* data : s_char.store)
        if (data)
            AvCharStatTick(data, dt);
}

void AvCharFlushNullView() {
    if (s_char.nullView)
        s_char.nullView->FlushPending();
}

CharView* AvCharGetNullView() {
    return s_char.nullView;
}

// Agent id 0 makes the constructor stop after the default values, so this view gets no body and no
// record in the table.
void AvCharCreateNullView() {
    ASSERT(!s_char.nullView);
    s_char.nullView = new CharView(0, AGENTVIEW_KIND_CHAR, 0, 0, 0);
}

// Views of real agents must be gone before this runs: their destructor calls AvCharDataReset,
// which would allocate a record again from the emptied pool.
void AvCharShutdown() {
    AvCharPendingGhostsShutdown();
    delete s_char.nullView;
    s_char.nullView = nullptr;
    s_char.store.Release();
    s_char.dataPool.FreeAll("CCharData");
}

// ---- The view ----
CharView::CharView(uint32_t agentId, uint32_t kind, uint32_t classId, uint32_t allegiance,
                   uint32_t playerId)
    : AgentView(agentId, kind),
      m_classId(classId),
      m_playerId(playerId),
      m_allegiance(uint8_t(allegiance)) {
    CharDataDefaults(&m_dataVisible);
    if (!agentId)
        return;
    // Must be set before BuildBody, which passes the flag on when it asks for the body.
    if (playerId && playerId == AvOuter().MissionCliGetPlayerId())
        m_viewFlags |= CHAR_VIEW_OWN;
    const AvClassInfo info = AvCharClassInfo(classId);
    BuildBody();
    if (info.appearance6 == 1)
        m_viewFlags |= CHAR_VIEW_ALT_MODEL;
    // The record may be older than the view and already hold values. Only an unset level is filled
    // from the class, and that happens before the copy below so that the shown data has it too.
    m_data = AvCharDataGet(agentId);
    if (m_data->level == 255)
        m_data->level = uint8_t(info.level);
    m_dataVisible = *m_data;
    if ((m_dataVisible.status & 0x4) && m_model)
        ModelAddEffect(m_model, 3);
    // An agent already dead when its view appears is put straight into the dead state.
    if (m_dataVisible.status & AV_CHAR_STATUS_DEAD) {
        m_viewFlags |= CHAR_VIEW_DEAD;
        SetAlignToGround(true);
    }
    ScheduleFidget();
    if (m_dataVisible.status & 0x1000)
        SetPose();
    else
        PlayRow(GetIdleRow());
    UpdatePartyState();
}

CharView::~CharView() {
    if (m_agentId && !(m_viewFlags & CHAR_VIEW_PARTY))
        AvCharDataReset(m_agentId);   // a party member keeps its data
    // These loops take the head until the queue is empty, so each call must unlink the entry it is
    // given or the loop would not end.
    while (IAgentView::EffectChar* effect = m_effectQueue.Head())
        FreeEffect(effect);
    for (auto* queue : {&m_actionQueue, &m_actionSidelineQueue})
        while (ActionChar* action = queue->Head())
            AvActionFree(action);
    while (CTrigger* trigger = m_triggerList.Head())
        AvTriggerCancel(trigger);
    AvCharForgetPendingGhosts(this);
    if (m_lipSyncSound)
        HandleRelease(m_lipSyncSound);   // the voice's owner stops it
    AvCharReleaseBody(this);
    // An alert reference is held only while both flags are set, the same rule that
    // UpdatePartyState keeps.
    if ((m_viewFlags & CHAR_VIEW_COMBAT) && (m_viewFlags & CHAR_VIEW_PARTY))
        AvAlertRelease();
    if (m_animSet)
        AvCharAnimRelease(m_animSet);
    if (m_animSetOverride)
        AvCharAnimRelease(m_animSetOverride);
    if (m_composite)
        HandleRelease(m_composite);
    if (m_costumeComposite)
        HandleRelease(m_costumeComposite);
    ReleaseShadow(this);
}

void CharView::BuildBody() {
    AvCharRemoveAllLinkObjects(this, true, CHAR_LINK_NO_KIND);
    if (m_animSet)
        AvCharAnimRelease(m_animSet);
    // Nulled at once because the function can return early without a new set, and the destructor
    // would then release the old one a second time.
    m_animSet = nullptr;
    if (m_composite)
        HandleRelease(m_composite);
    m_composite = nullptr;
    const bool own = (m_viewFlags & CHAR_VIEW_OWN) != 0;
    HModel model = nullptr;
    float scale = 1.0f;
    m_composite =
        AvOuter().CpsCreateBody(m_agentId, m_classId, m_playerId, own, m_position, &model, &scale);
    if (!model)
        return;
    // While a costume is worn the visible model stays, but the animation set and the scale still
    // come from the new body.
    if (!m_costume)
        SetModel(model);
    m_animSet = AvCharAnimAcquire(model, (AvCharClassInfo(m_classId).flags & 0x200) != 0);
    // Drops the reference received from CpsCreateBody, after the last use of the model here.
    HandleRelease(model);
    AvCharMarkPlayer(this);
    SetScale(AvCharCheckScale(m_agentId, scale), true);
}

// Update moves m_fade by m_fadeRate per second. Going from 1.0 to 0.0 in 500 ms gives a rate of
// -2.0. A time of 0 sets the value directly and avoids dividing by zero.
void CharView::SetFade(float target, uint32_t ms) {
    m_fadeTarget = target;
    if (!ms) {
        m_fade = target;
        m_fadeRate = 0.0f;
    } else {
        m_fadeRate = (target - m_fade) / (float(ms) / 1000.0f);
    }
}

void CharView::SetFocus(bool on) {
    m_viewFlags = on ? m_viewFlags | CHAR_VIEW_FOCUS : m_viewFlags & ~CHAR_VIEW_FOCUS;
}

// On maps of kind 1 the party client decides who is a member; elsewhere every player counts, and
// so does a class with flag 0x10.
void CharView::UpdatePartyState() {
    const uint32_t classFlags = AvCharClassInfo(m_classId).flags;
    bool member = false;
    if (AvMapGetKind() == 1)
        member = AvOuter().PartyCliIsOwnMember(m_playerId, m_agentId, classFlags) != 0;
    else
        member = m_playerId != 0 || (classFlags & 0x10);
    // Leaving when nothing changed keeps the alert count balanced, however often this is called.
    if (member == ((m_viewFlags & CHAR_VIEW_PARTY) != 0))
        return;
    m_viewFlags ^= CHAR_VIEW_PARTY;
    // Joining in combat takes the alert reference and leaving in combat gives it back. Out of
    // combat none is held, so none is touched.
    if (m_viewFlags & CHAR_VIEW_COMBAT) {
        if (member)
            AvAlertAddRef();
        else
            AvAlertRelease();
    }
}

namespace {
constexpr uint32_t NAME_GREY = 0xffa0a0a0;
constexpr uint32_t TEXT_NAME_WITH_TAG = 2067;
constexpr uint32_t TEXT_NAME_WITH_OWN_TAG = 2068;
constexpr uint32_t TEXT_NAME_WITH_ALLIED_TAG = 32577;
constexpr uint32_t TEXT_NAME_DEAD = 2027;
constexpr uint32_t GUILD_TAG_CHARS = 32;

// Scales each colour channel to three quarters, rounding down, and keeps the alpha byte:
// 0xffa0ff00 becomes 0xff78bf00.
uint32_t Darken(uint32_t colour) {
    uint32_t out = colour & 0xff000000;
    for (uint32_t shift = 0; shift < 24; shift += 8)
        out |= (((colour >> shift) & 0xff) * 3 / 4) << shift;
    return out;
}
}   // namespace

// The rules are tried in order: team colour, death, player colours on maps of kind 0, then
// allegiance. The light argument only affects team colours.
uint32_t CharView::GetNameColor(bool light) const {
    const bool dead = (m_viewFlags & CHAR_VIEW_DEAD) != 0;
    const bool grouped = m_playerId && AvOuter().CharCliPlayerGetGroupSize(m_playerId) >= 2;
    if (AvMapGetKind() == 1 && (AvMapGetMissionFlags() & 0x40000)) {
        // Team maps: the team's colour, else hostile groups all alike.
        const uint32_t team = m_data ? m_data->teamColor : 0;
        // A team without a colour of its own falls through to the general rules below and skips
        // the grey for hostile groups.
        if (team) {
            if (const uint32_t colour = AvOuter().TeamColorGet(team, light))
                return dead ? Darken(colour) : colour;
        } else if (m_allegiance == 3 && grouped) {
            return NAME_GREY;
        }
    }
    if (dead)
        return NAME_GREY;
    if (m_playerId && AvMapGetKind() == 0) {
        if (m_viewFlags & CHAR_VIEW_OWN)
            return 0xff40ff40;
        return grouped ? 0xff6060ff : 0xff9bbeff;
    }
    if (m_allegiance == 3)
        return 0xffff0000;
    return m_allegiance == 6 ? 0xffa0ff00 : 0xff00ff00;
}

const char16_t* CharView::GetDisplayName() const {
    const char16_t* name = AvOuter().CharCliAgentGetName(m_agentId);
    if (!name)
        return nullptr;
    const uint32_t guild = m_dataVisible.guildId;
    const char16_t* tag = m_playerId && guild ? AvOuter().GuildCliGetTag(guild) : nullptr;
    if (tag && !((m_viewFlags & CHAR_VIEW_OWN) && AvOuter().CharCliIsOwnTagHidden())) {
        // The tag comes from the server: what a literal cannot hold is dropped.
        char16_t text[GUILD_TAG_CHARS];
        // Copied first because the cleaning works on the buffer in place.
        StrCopy(text, tag, GUILD_TAG_CHARS);
        TextCleanLiteral(text, "CharView::GetDisplayName");
        uint32_t id = TEXT_NAME_WITH_TAG;
        // On maps of kind 1 the plain tag form is used whatever the relation to the guild.
        if (AvMapGetKind() != 1) {
            const uint32_t relation = AvOuter().GuildCliGetRelation(guild);
            if (relation == AV_GUILD_OWN)
                id = TEXT_NAME_WITH_OWN_TAG;
            else if (relation == AV_GUILD_ALLIED)
                id = TEXT_NAME_WITH_ALLIED_TAG;
        }
        return TextEncodeParams(id, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_STR_FIRST + 1, text,
                                0);
    }
    // Only non-players get the dead form of the name; a dead player keeps the usual one.
    if (!m_playerId && (m_viewFlags & CHAR_VIEW_DEAD))
        return TextEncodeParams(TEXT_NAME_DEAD, TEXT_PARAM_CODED_FIRST, name, 0);
    return name;
}

void CharView::GetSelectStyle(bool targeted, AgentSelectStyle* out) {
    // The alpha replaces the one in the name colour: 0xffff0000 becomes 0xc0ff0000 when targeted
    // and 0x60ff0000 otherwise.
    const uint32_t alpha = targeted ? 192u : 96u;
    out->colour = (GetNameColor(false) & 0x00ffffff) | (alpha << 24);
    out->art = (m_allegiance == 3 && (AvMapGetMissionFlags() & 0x40000)) ? 0 : 1;
}

// Either pointer may be null. The secondary tag is always cleared, since a character fills only
// the primary one.
void CharView::GetTagInfo(AgentTagInfo* primary, AgentTagInfo* secondary) {
    const uint32_t colour = GetNameColor(true);
    if (primary)
        *primary = {GetDisplayName(), 0, colour, (colour & 0x00ffffff) | 0xc0000000u, 0};
    if (secondary)
        *secondary = {};
}

void CharView::Update(float dt) {
    AgentView::Update(dt);
    if (m_viewFlags & CHAR_VIEW_FOCUS)
        AvSetFocusPosition(m_position);
    PumpEffects();
    UpdateActions();
    UpdateLocomotion();
    UpdateLipSync();
    if (m_fade != m_fadeTarget) {
        m_fade += m_fadeRate * dt;
        // Stops an overshoot at the target. From 0.02 towards 0.0 at -2.0 per second, a 0.016 s
        // frame gives -0.012, which becomes 0.0. Without this the exact comparison above might
        // never match and the value would run on.
        if ((m_fadeRate >= 0.0f && m_fade > m_fadeTarget) ||
            (m_fadeRate <= 0.0f && m_fade < m_fadeTarget))
            m_fade = m_fadeTarget;
        SetBaseOpacity(uint8_t(std::lround(std::fmin(1.0f, std::fmax(0.0f, m_fade)) * 255.0f)));
    }
    // The shown stats stand still while the character is dead, whereas AvCharDataTick goes on
    // ticking the stored record.
    if (!(m_viewFlags & CHAR_VIEW_DEAD))
        AvCharStatTick(&m_dataVisible, dt);
}

void CharView::FlushPending() {
    FlushActions();
}

void CharView::OnTrigger(CTrigger* trigger) {
    HandleTrigger(trigger);
}

// Advances the model and, when not culled, passes the list for it to be drawn. Returns true only
// in that second case.
bool CharView::Collect(bool culled, float elapsedSeconds, TArray<HGrModel>* models) {
    // Pending sequences start before the model advances, so this frame's time already counts for
    // them.
    if (m_viewFlags & (CHAR_VIEW_SEQ_RESTART | CHAR_VIEW_SEQ_START))
        StartSequence();
    // A speed of 0 means unset and plays at normal rate; it does not pause the model.
    const float speed = m_animSpeed == 0.0f ? 1.0f : m_animSpeed;
    float modelTime = elapsedSeconds * speed;
    // A runaway speed or frame time must not spin the model's clock out of reach.
    if (!(modelTime >= 0.0f && modelTime <= MAX_MODEL_TIME)) {
        LogMsgW(2, u"scale=%g elapsed=%g", double(speed), double(elapsedSeconds));
        // Only a value that is too large is capped. A negative one or a NaN fails this comparison
        // and becomes 0.
        modelTime = modelTime > MAX_MODEL_TIME ? MAX_MODEL_TIME : 0.0f;
    }
    if (!m_model)
        return false;
    if (culled) {
        ReleaseShadow(this);
        // A culled model is still advanced, without a draw list, so its animation is at the right
        // point when it comes back into view.
        ModelUpdate(m_model, modelTime, nullptr, 0);
        return false;
    }
    UpdateFade();
    const float distanceMax = AvShadowDistanceMax();
    const float distance = AvCameraDistance(m_position);
    // The negated test also drops the shadow at exactly the maximum distance and for a NaN
    // distance.
    if ((ModelGetFileFlags(m_model) & 0x20) || !(distance < distanceMax) ||
        (m_dataVisible.status & 0x1000)) {
        ReleaseShadow(this);
    } else {
        if (!m_shadow)
            m_shadow = AvShadowCreate(m_model, m_position, (m_viewFlags & CHAR_VIEW_FOCUS) ? 1 : 0);
        // A drawn silhouette has already advanced the model by this frame's time.
        if (AvShadowUpdate(m_shadow, m_model, m_position, m_plane, modelTime, 1.0f, distance,
                           distanceMax))
            modelTime = 0.0f;
    }
    ModelUpdate(m_model, modelTime, models, 0);
    if (!(m_flags & AV_VIEW_DRAWN)) {
        m_flags |= AV_VIEW_DRAWN;
        AvCharTeamColorApply(this);
    }
    return true;
}

// Some mask bits ask for a kind of character and others rule one out. The result is 1 for a match
// and 0 otherwise; the penalty marks a match as less wanted without rejecting it.
uint32_t CharView::Match(uint32_t mask, float* outPenalty) {
    if (outPenalty)
        *outPenalty = 0.0f;
    const uint32_t classFlags = AvCharClassInfo(m_classId).flags;
    if (classFlags & 0x10000)
        return 0;
    // Any of these three requests accepts the character without the kind and allegiance tests, but
    // the exclusions further down still apply.
    const bool skipAllegiance = ((mask & 0x100) && m_playerId) ||
                                ((mask & 0x20) && (classFlags & 0x10)) ||
                                ((mask & 0x4) && (m_viewFlags & CHAR_VIEW_NPC_ICON));
    const uint32_t a = m_allegiance;
    if (!skipAllegiance) {
        if (!(mask & m_kind))
            return 0;
        // Indexed by allegiance, 1 to 6; slot 0 is a filler.
        static const uint32_t allegianceBits[] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
        if (a < 1 || a > 6 || !(mask & allegianceBits[a]))
            return 0;
    }
    const bool dead = (m_viewFlags & CHAR_VIEW_DEAD) != 0;
    if (dead) {
        if (!(classFlags & 0x8))
            return 0;
        // One exclusion bit per allegiance, counted up from 0x800 for the dead and from 0x40000
        // for the living. Allegiance 3 is ruled out by 0x2000 when dead and by 0x100000 when
        // alive.
        if (a >= 1 && a <= 6 && (mask & (0x800u << (a - 1))))
            return 0;
        if ((mask & 0x20000) && (m_dataVisible.status & 0x4))
            return 0;
    } else if (a >= 1 && a <= 6 && (mask & (0x40000u << (a - 1)))) {
        return 0;
    }
    if ((mask & 0x2000000) && (m_viewFlags & CHAR_VIEW_FOCUS))
        return 0;
    if (outPenalty && ((dead && (mask & 0x4000000)) || (a == 6 && (mask & 0x8000000))))
        *outPenalty = 1.0f;
    return 1;
}

bool CharView::IntersectRay(const Vector3* origin, const Vector3* dir, float* inoutDistance) {
    // A fully transparent character cannot be hit.
    if (!m_opacity)
        return false;
    const bool dead = (m_viewFlags & CHAR_VIEW_DEAD) != 0;
    const float z = m_position.z;
    // Height runs towards smaller z. A living character of height 100 standing at z = 0 is tested
    // from -80 to 0.
    const float top = z - (dead ? 0.2f : 0.8f) * Height();
    const float bottom = dead ? z - 0.2f * Height() : z;
    return AvRayCylinder(*origin, *dir, m_position, Radius(), top, bottom, inoutDistance);
}
