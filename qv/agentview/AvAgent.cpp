// The base of every agent view: follows its agent's position and facing, places its model on the
// ground, fades it with distance, tests rays against it, and tells the name-tag and text frames
// about changes.
#include <cmath>

#include "base/rtl/Assert.h"
#include "engine/frame/Frame.h"
#include "engine/gr/GrModel.h"
#include "engine/map/Map.h"
#include "engine/text/Text.h"
#include "qv/agentview/AvInt.h"
#include "qv/const/ConstSkill.h"
#include "qv/agentview/AvBroadcast.h"

namespace {
// While this is null, AvBroadcast sends through FrameMsgBroadcast instead.
FAvBroadcast s_broadcast;   // main context thread only
constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;
// Squared so that Update can compare it with a squared distance and skip the root.
constexpr float NEAR_DISTANCE_SQ = 1500.0f * 1500.0f;
// Views keep their full opacity up to here and lose it evenly until FADE_END. UpdateFade divides
// by a literal 250, the width of this band, so the three numbers must change together.
constexpr float FADE_START = 4750.0f;
constexpr float FADE_END = 5000.0f;
}   // namespace

// Replaces the route of every later AvBroadcast; passing null brings back FrameMsgBroadcast.
void AvSetBroadcast(FAvBroadcast broadcast) {
    s_broadcast = broadcast;
}

void AvBroadcast(uint32_t msgId, void* payload) {
    if (s_broadcast)
        s_broadcast(msgId, payload);
    else
        FrameMsgBroadcast(msgId, payload, nullptr);
}

AgentView::AgentView(uint32_t agentId, uint32_t kind) : m_agentId(agentId), m_kind(kind) {
    // No real position equals infinity, so the first GetGroundAltitude call cannot match this key
    // and has to ask the map.
    m_altitudeKey = {INFINITY, INFINITY, -1, 0};
    // Agent 0 stands for no agent: such a view reads nothing from the agent and keeps its members'
    // initial values.
    if (!agentId)
        return;
    AgentPoint point{};
    AgentGetPosition(&point, agentId);
    // The height stays 0 here; SetModel or the first Update that counts as a move puts the view on
    // the ground.
    m_position = {point.x, point.y, 0.0f};
    m_plane = point.plane;
    float velocity[2] = {};
    AgentGetVelocity(velocity, agentId);
    m_velocity = {velocity[0], velocity[1], 0.0f};
    float facing[2] = {};
    AgentGetFacing(facing, agentId);
    // A zero vector has no direction, so it becomes the x axis. ComputeFrame divides by the
    // squared length of the facing and relies on this. Turn makes the same substitution.
    if (facing[0] == 0.0f && facing[1] == 0.0f) {
        facing[0] = 1.0f;
    }
    m_facing[0] = facing[0];
    m_facing[1] = facing[1];
    m_heading = std::atan2(facing[1], facing[0]);
    m_forward = {facing[0], facing[1], 0.0f};
    if (AvOverlayCounter() < 0)
        m_flags |= AV_VIEW_OVERLAYS_HIDDEN;
}

// The view must already be off the selection list when it is deleted. A tag that its flags still
// show is withdrawn here, so that no tag outlives its agent's view.
AgentView::~AgentView() {
    ASSERT(!m_selectLink.IsLinked() && "!m_selectLink.IsLinked()");
    if (m_model)
        HandleRelease(m_model);
    m_model = nullptr;
    ReleaseRing();
    if (IsTagShown())
        AvUi::Send<AV_MSG_TAG_REMOVED>(m_agentId);
    m_managerLink.Unlink();
    m_partitionEntry.tags.UnlinkAll();
}

void AgentView::GetSelectStyle(bool, AgentSelectStyle* out) {
    *out = {0, 2};
}

// Gives blank records. UpdateTag sends no added or changed message for a primary record without
// text, so a view that answers with these gets no tag.
void AgentView::GetTagInfo(AgentTagInfo* primary, AgentTagInfo* secondary) {
    if (primary)
        *primary = {};
    if (secondary)
        *secondary = {};
}

// Returns the bits that the mask shares with the view's kind, zero meaning no match. The penalty
// is optional and is 0 here.
uint32_t AgentView::Match(uint32_t mask, float* outPenalty) {
    if (outPenalty)
        *outPenalty = 0.0f;
    return mask & m_kind;
}

// Turns the heading towards the agent's facing by one frame's step and returns whether the facing
// still differed at the start of the call, which tells Update to place the model again.
bool AgentView::Turn(float elapsedSeconds) {
    float target[2] = {};
    AgentGetFacing(target, m_agentId);
    if (target[0] == 0.0f && target[1] == 0.0f)
        target[0] = 1.0f;
    // This exact comparison can succeed because the last step of a turn copies the target itself;
    // a facing rebuilt from cosine and sine might never equal it.
    if (target[0] == m_facing[0] && target[1] == m_facing[1]) {
        m_flags &= ~(AV_VIEW_TURN_LEFT | AV_VIEW_TURN_RIGHT);
        return false;
    }
    const float a = std::atan2(target[1], target[0]);
    float diff = a - m_heading;
    // Takes the short way round. From heading 3.0 to -3.0 the plain difference is -6.0; adding a
    // full turn gives about 0.28, a small step the other way.
    if (diff > PI)
        diff -= TWO_PI;
    else if (diff < -PI)
        diff += TWO_PI;
    // Within one degree the view snaps to the target, which ends the turn on the next call.
    if (std::fabs(diff) < 0.017453292f) {
        m_facing[0] = target[0];
        m_facing[1] = target[1];
        m_heading = a;
    } else {
        // The speed grows with the remaining angle but is at least 5 radians a second, so the turn
        // does not crawl at its end. With 1 radian left the rate is about 6.37, which makes a 0.05
        // second frame turn 0.32. Limiting the step to diff prevents overshooting.
        float rate = diff * 6.3661976f;
        if (diff > 0.0f) {
            rate = std::fmax(rate, 5.0f);
            m_heading += std::fmin(diff, rate * elapsedSeconds);
        } else {
            rate = std::fmin(rate, -5.0f);
            m_heading += std::fmax(diff, rate * elapsedSeconds);
        }
        AvWrapAngle(&m_heading);
        m_facing[0] = std::cos(m_heading);
        m_facing[1] = std::sin(m_heading);
    }
    m_flags |= diff > 0.0f ? AV_VIEW_TURN_LEFT : AV_VIEW_TURN_RIGHT;
    return true;
}

// Returns the cached altitude while the position and plane stay the same, and asks the map
// otherwise. If the map has no answer, the last altitude and normal are kept and handed out.
float AgentView::GetGroundAltitude(const AgentPoint& key, Vector3* outNormal) {
    // The key is stored only on success. After a failed query elsewhere, a return to the last good
    // position would match the old key; off plane 0 the flag forces a new query in that case.
    const bool retry = key.plane != 0 && (m_flags & AV_VIEW_NO_GROUND);
    if (key.x != m_altitudeKey.x || key.y != m_altitudeKey.y || key.plane != m_altitudeKey.plane ||
        retry) {
        float altitude = 0.0f;
        Vector3 normal{};
        // Before any map is open (character creation's player stands in the pregame scene) there
        // is no ground to ask: the view keeps its altitude.
        if (MapIsCreated() && MapQueryAltitude(PathPoint{key.x, key.y, uint32_t(key.plane), 0},
                                               Radius() * 0.25f, &altitude, &normal)) {
            m_altitudeKey = key;
            m_flags &= ~AV_VIEW_NO_GROUND;
            m_groundNormal = normal;
            // Up is negative z, so subtracting 1 lifts the view one unit above the ground.
            m_altitude = altitude - 1.0f;
        } else {
            m_flags |= AV_VIEW_NO_GROUND;
        }
    }
    if (outNormal)
        *outNormal = m_groundNormal;
    return m_altitude;
}

// Works out the forward and up vectors for PlaceModel. Models stand upright unless AV_VIEW_ALIGN
// is set or their skeleton class has bit 0x8; ModelGetSkeletonClassFlags is asked first, so
// callers check for a model beforehand.
void AgentView::ComputeFrame(const Vector3& normal) {
    const Vector2 f{m_facing[0], m_facing[1]};
    m_forward = {f.x, f.y, 0.0f};
    m_up = {0.0f, 0.0f, -1.0f};
    if (!(ModelGetSkeletonClassFlags(m_model) & 0x8) && !(m_flags & AV_VIEW_ALIGN))
        return;
    if (m_flags & AV_VIEW_ALIGN) {
        m_up = normal;
    } else {
        // Keeps only the part of the slope that lies along the facing, so the model pitches but
        // does not lean sideways. Facing (1, 0) on normal (0.6, 0, -0.8) gives that same vector as
        // up, while normal (0, 0.6, -0.8) gives plain upright.
        const float lengthSq = f.x * f.x + f.y * f.y;
        const float dot = (f.x * normal.x + f.y * normal.y) / lengthSq;
        const Vector2 p{dot * f.x, dot * f.y};
        m_up = {p.x, p.y, -std::sqrt(std::fmax(0.0f, 1.0f - (p.x * p.x + p.y * p.y)))};
    }
    // Tilts the facing until it is at right angles to up. With facing (1, 0) and up (0.6, 0, -0.8)
    // the result is (0.8, 0, 0.6), whose dot product with up is 0.
    Vector3 forward{-m_up.z * f.x, -m_up.z * f.y, m_up.x * f.x + m_up.y * f.y};
    const float length =
        std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    if (length > 0.0f)
        m_forward = {forward.x / length, forward.y / length, forward.z / length};
}

void AgentView::PlaceModel() {
    if (!m_model)
        return;
    ModelSetPositionUp(m_model, m_position, m_forward, m_up);
}

// Follows the agent for one frame. Turning comes first so that the frame vectors and the ring use
// the new facing.
void AgentView::Update(float elapsedSeconds) {
    const bool turned = Turn(elapsedSeconds);
    AgentPoint point{};
    AgentGetPosition(&point, m_agentId);
    bool moved = false;
    // A view that turns on the spot asks for no altitude, so it starts from the last known normal.
    Vector3 normal = m_groundNormal;
    if (point.x != m_position.x || point.y != m_position.y) {
        float velocity[2] = {};
        AgentGetVelocity(velocity, m_agentId);
        // Averages the old and new velocity to smooth jumps: a change from 100 to 200 shows 150,
        // then 175.
        m_velocity.x = (m_velocity.x + velocity[0]) * 0.5f;
        m_velocity.y = (m_velocity.y + velocity[1]) * 0.5f;
        moved = true;
    } else if (m_velocity.x != 0.0f || m_velocity.y != 0.0f || m_velocity.z != 0.0f ||
               point.plane != 0) {
        // The agent has stopped, so the smoothed velocity is dropped at once. Off plane 0 a
        // standing view also comes through here each frame, which keeps asking for the ground
        // until it is found.
        m_velocity = {};
        moved = true;
    }
    if (moved) {
        m_plane = point.plane;
        m_position.x = point.x;
        m_position.y = point.y;
        m_position.z = GetGroundAltitude({point.x, point.y, point.plane, 0}, &normal);
    }
    if ((turned || moved) && m_model) {
        ComputeFrame(normal);
        PlaceModel();
    }
    const Vector3* focus = AvGetFocusPosition();
    const float dx = m_position.x - focus->x;
    const float dy = m_position.y - focus->y;
    const float dz = m_position.z - focus->z;
    const bool isNear = dx * dx + dy * dy + dz * dz < NEAR_DISTANCE_SQ;
    // Goes through SetFlag because nearness decides whether a passive tag shows.
    if (isNear != ((m_flags & AV_VIEW_NEAR) != 0))
        SetFlag(AV_VIEW_NEAR, isNear);
    if (m_ring)
        AvRingPlace(m_ring, {m_position.x, m_position.y, m_plane, 0.0f}, m_facing);
}

// The view holds its own duplicate of the handle; the caller keeps the one passed in. Null just
// drops the current model.
void AgentView::SetModel(HModel model) {
    if (m_model)
        HandleRelease(m_model);
    m_model = model ? HandleDuplicate(model) : nullptr;
    if (!m_model)
        return;
    for (uint32_t i = 0; i < 3; ++i) {
        float radius = 0.0f, top = 0.0f, bottom = 0.0f;
        ModelGetBounds(m_model, i, &radius, &top, &bottom);
        // Bounds are stored already scaled, which is why SetScale multiplies them by a ratio.
        m_bounds[i] = {radius * m_scale, (top - bottom) * m_scale};
    }
    m_position.z = GetGroundAltitude({m_position.x, m_position.y, m_plane, 0}, nullptr);
    PlaceModel();
    if (m_opacity != 255)
        ModelSetOpacity(m_model, m_opacity);
}

// Passes the view's handle to the manager's deferred release instead of freeing it now. A model
// must be present.
void AgentView::ReleaseModel() {
    ASSERT(m_model && "m_model");
    AvManagerDeferRelease(m_model);
    m_model = nullptr;
}

void AgentView::SetScale(float scale, bool applyToModel) {
    if (scale == 0.0f)
        scale = 1.0f;
    // The bounds already contain the old scale, so only the ratio is applied. Going from 2 to 3
    // gives 1.5 and turns a radius of 80 into 120. Zero is read as 1 above because the stored
    // scale is the next call's divisor.
    const float factor = scale / m_scale;
    for (auto& bounds : m_bounds) {
        bounds.radius *= factor;
        bounds.height *= factor;
    }
    m_scale = scale;
    if (applyToModel && m_model)
        ModelSetScale(m_model, scale);
}

// Changes the flag without a tag update. UpdateFade reads it to leave the view's base opacity
// alone during a cinematic.
void AgentView::SetTranslucent(bool on) {
    m_flags = on ? m_flags | AV_VIEW_TRANSLUCENT : m_flags & ~AV_VIEW_TRANSLUCENT;
}

void AgentView::SetAlignToGround(bool on) {
    if (on == ((m_flags & AV_VIEW_ALIGN) != 0))
        return;
    m_flags ^= AV_VIEW_ALIGN;
    // Spoils the key so that the altitude and normal are asked for again although the view has not
    // moved.
    m_altitudeKey = {INFINITY, INFINITY, -1, 0};
    Vector3 normal{};
    m_position.z = GetGroundAltitude({m_position.x, m_position.y, m_plane, 0}, &normal);
    if (m_model) {
        ComputeFrame(normal);
        PlaceModel();
    }
}

// Uses the model's link point when the view is drawn and has it, and otherwise a point halfway up
// the view. Feet at z -100 and height 80 give -140.
void AgentView::GetAttachPoint(uint32_t linkPointId, Vector3* out) {
    if ((m_flags & AV_VIEW_DRAWN) && m_model && AvGetActionPoint(m_model, linkPointId, out))
        return;
    *out = {m_position.x, m_position.y, m_position.z - Height() * 0.5f};
}

// Also updates the stored velocity: z becomes the gap to the ground as if it were crossed in a
// tenth of a second, so a gap of 5 reads as 50.
Vector3* AgentView::GetVelocity(Vector3* out) {
    AgentPoint key{m_position.x, m_position.y, m_plane, 0.0f};
    m_velocity.z = (m_position.z - GetGroundAltitude(key, nullptr)) / 0.1f;
    *out = m_velocity;
    return out;
}

// Derives the tag's state from flags alone, which lets UpdateTag compare old with new. Hidden
// overlays win over everything, then any bit of 0x598 gives an active tag, and only then can
// nearness give a passive one.
void AgentView::AgentTagState(uint32_t flags, bool* shown, bool* passive) {
    if (flags & AV_VIEW_OVERLAYS_HIDDEN) {
        *shown = *passive = false;
    } else if (flags & 0x598) {
        *shown = true;
        *passive = false;
    } else {
        *shown = *passive =
            (flags & AV_VIEW_NEAR) && (flags & AV_VIEW_SHOW_B) && !(flags & AV_VIEW_NO_PASSIVE);
    }
}

bool AgentView::IsTagShown() const {
    bool shown = false, passive = false;
    AgentTagState(m_flags, &shown, &passive);
    return shown;
}

// Flags that affect the tag are changed through here so that the tag frames hear of it; setting a
// flag to the value it has sends nothing.
void AgentView::SetFlag(uint32_t mask, bool on) {
    const uint32_t old = m_flags;
    m_flags = on ? old | mask : old & ~mask;
    if (m_flags != old)
        UpdateTag(old, m_flags, false);
}

// Highlight takes precedence over target when both are set.
static int32_t TagStyle(uint32_t flags) {
    if (flags & AV_VIEW_HIGHLIGHT)
        return -4;
    return flags & AV_VIEW_TARGET ? -5 : -6;
}

// Compares the tag before and after a flag change and sends at most one message: removed, added or
// changed. With force, a shown tag is sent again even if nothing differs.
void AgentView::UpdateTag(uint32_t oldFlags, uint32_t newFlags, bool force) {
    bool oldShown = false, oldPassive = false, shown = false, passive = false;
    AgentTagState(oldFlags, &oldShown, &oldPassive);
    AgentTagState(newFlags, &shown, &passive);
    if (oldShown && !shown) {
        AvUi::Send<AV_MSG_TAG_REMOVED>(m_agentId);
        return;
    }
    const int32_t style = TagStyle(newFlags);
    if (!force && style == TagStyle(oldFlags) && shown == oldShown && passive == oldPassive)
        return;
    if (!shown)
        return;
    const bool highlighted = (newFlags & AV_VIEW_HIGHLIGHT) != 0;
    const bool targeted = (newFlags & AV_VIEW_TARGET) != 0;
    AgentTagInfo primary{}, secondary{};
    // The secondary record is fetched only for a highlighted view and otherwise stays blank in the
    // message.
    GetTagInfo(&primary, highlighted ? &secondary : nullptr);
    if (!primary.text)
        return;
    // A passive tag is shown in full only if its record demands it or the view is targeted; active
    // tags always are.
    const uint32_t full = (primary.alwaysFull || !passive || targeted) ? 1 : 0;
    AgentTagMsg msg{m_agentId,
                    {full, full},
                    primary.text,
                    style,
                    passive && !targeted ? primary.passiveColour : primary.colour,
                    primary.extra,
                    highlighted ? 0x100u : 0u,
                    secondary.text,
                    secondary.colour,
                    secondary.extra};
    if (shown != oldShown)
        AvUi::Send<AV_MSG_TAG_ADDED>(msg);
    else
        AvUi::Send<AV_MSG_TAG_CHANGED>(msg);
}

void AgentView::CreateRing(bool targeted) {
    if (AvOverlayCounter() < 0)
        return;
    AgentSelectStyle style{};
    GetSelectStyle(targeted, &style);
    AvRingCreate(this, style);
}

void AgentView::ReleaseRing() {
    if (m_ring)
        AvRingRelease(m_ring);
    m_ring = nullptr;
}

// A targeted view already has its ring, so highlighting neither adds nor removes one there. The
// focus agent's model does not get the highlight effect.
void AgentView::SetHighlighted(bool on) {
    if (on == ((m_flags & AV_VIEW_HIGHLIGHT) != 0))
        return;
    const bool focus = m_agentId == AvManagerGetFocusAgent();
    const bool targeted = (m_flags & AV_VIEW_TARGET) != 0;
    if (on) {
        if (!focus && m_model)
            ModelAddEffect(m_model, 5);
        if (!targeted)
            CreateRing(false);
    } else {
        if (!focus && m_model)
            ModelRemoveEffect(m_model, 5);
        if (!targeted)
            ReleaseRing();
    }
    SetFlag(AV_VIEW_HIGHLIGHT, on);
}

void AgentView::SetTargeted(bool on) {
    if (on == ((m_flags & AV_VIEW_TARGET) != 0))
        return;
    if (on) {
        // The highlight ring goes first because a view holds one ring at a time; when targeting
        // ends, the highlight ring is made again if the highlight is still on.
        if (m_flags & AV_VIEW_HIGHLIGHT)
            ReleaseRing();
        CreateRing(true);
        SetFlag(AV_VIEW_TARGET, true);
    } else {
        SetFlag(AV_VIEW_TARGET, false);
        ReleaseRing();
        if (m_flags & AV_VIEW_HIGHLIGHT)
            CreateRing(false);
    }
}

void AgentView::UpdateFade() {
    const float x = AvCameraDistance(m_position);
    uint8_t opacity = 0;
    if (x <= FADE_END) {
        uint32_t b = m_baseOpacity;
        // A cinematic shows views at full opacity, except those marked translucent.
        if (AvManagerTestFlags(AV_MANAGER_CINEMATIC) && !(m_flags & AV_VIEW_TRANSLUCENT))
            b = 255;
        opacity = uint8_t(b);
        if (x > FADE_START) {
            // Takes off a share of the base opacity that grows with distance. At 4875 with base
            // 200, d is 125 * 200 / 250 = 100, leaving 100. Comparing d with b first keeps the
            // subtraction from wrapping below zero.
            const uint32_t d = uint32_t(std::lround((x - FADE_START) * float(b) / 250.0f));
            opacity = d >= b ? 0 : uint8_t(b - d);
        }
    }
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    if (m_model)
        ModelSetOpacity(m_model, opacity);
}

// Tests an upright cylinder from the feet to Height() above them, the top being the smaller z. A
// fully faded view cannot be hit.
bool AgentView::IntersectRay(const Vector3* origin, const Vector3* dir, float* inoutDistance) {
    if (!m_opacity)
        return false;
    return AvRayCylinder(*origin, *dir, m_position, Radius(), m_position.z - Height(), m_position.z,
                         inoutDistance);
}

bool AgentView::HitNear(const Vector3& origin, const Vector3& dir, float maxDistance,
                        float tolerance) {
    if (!m_opacity)
        return false;
    // A ray straight up or down has no nearest point to the axis: it cannot pass near it.
    const float e = dir.x * dir.x + dir.y * dir.y;
    // Written as a negated comparison, this also turns away a NaN.
    if (!(e > 0.0f))
        return false;
    const float ox = m_position.x - origin.x;
    const float oy = m_position.y - origin.y;
    const float t = (dir.x * ox + dir.y * oy) / e;
    if (t > maxDistance)
        return false;
    // The slack grows along the ray: with tolerance 0.05 it is 5 units at t = 100. It widens the
    // cylinder and extends both its ends.
    const float g = t * tolerance;
    if (std::fabs(dir.x * oy - dir.y * ox) / e > Radius() + g)
        return false;
    const float z = origin.z + t * dir.z;
    return z >= m_position.z - Height() - g && z <= m_position.z + g;
}

bool AgentView::HitModel(HGrModel renderModel, const Vector3& origin, const Vector3& dir,
                         float* inoutDistance) {
    if (!m_opacity || !(m_flags & AV_VIEW_DRAWN))
        return false;
    return GrModelIntersectRay(renderModel, &origin, &dir, 0.01f, inoutDistance, 0) != 0;
}

static bool FloatingTextAllowed(const AgentView* view) {
    // Tests the base opacity and not the faded one, so text still appears over a view that
    // distance has partly faded.
    return AvOverlayCounter() >= 0 && AvCameraDistance(view->m_position) <= 5000.0f &&
           view->m_baseOpacity >= 2;
}

void AgentView::TextAt(uint32_t kind, const char16_t* text, const uint32_t* colour, uint32_t a,
                       uint32_t b) {
    // The text is required even when nothing will be shown; the colour is read only after the
    // check below.
    ASSERT(text && "text");
    if (!FloatingTextAllowed(this))
        return;
    AvUi::Send<AV_MSG_TEXT>({m_agentId, kind, text, *colour, a, b});
}

void AgentView::NumberAt(int32_t amount, uint32_t sourceAgent, uint32_t extra) {
    if (!FloatingTextAllowed(this))
        return;
    AgentFloatText msg{m_agentId, extra, nullptr, 0, 0, 0, 0, 0, sourceAgent, amount};
    AvUi::Send<AV_MSG_NUMBER>(msg);
}

void AgentView::SkillNumberAt(uint32_t skillId, int32_t amount, uint32_t sourceAgent,
                              uint32_t extra) {
    if (!FloatingTextAllowed(this))
        return;
    // An unknown skill id gives a message without a name, but the number is still sent.
    const ConstSkillData* skill = skillId < CONST_SKILLS ? ConstSkillGetData(skillId) : nullptr;
    const char16_t* text = skill ? TextEncode(skill->nameTextId) : nullptr;
    AgentFloatText msg{m_agentId,   extra, text, 0, 7, 0, skillId, AvGetDamageDisplay() ? 2u : 1u,
                       sourceAgent, amount};
    AvUi::Send<AV_MSG_NUMBER>(msg);
}

void AgentView::EffectTextAt(const char16_t* text, uint32_t colour, uint32_t form, uint32_t extra) {
    if (!FloatingTextAllowed(this))
        return;
    AgentFloatText msg{m_agentId, extra, text, colour, form, 0, 0, 0, 0, 0};
    AvUi::Send<AV_MSG_EFFECT_TEXT>(msg);
}
