// The cinematic camera: three time lines of keys (camera angle around the look-at point, field of
// view, look-at point). The head of each list is its current key; a key that has passed is freed.
// Values move from the current key toward the next one when the next one asks for it.
#include <cmath>
#include <numbers>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "qv/cinematic/CineCli.h"
#include "qv/cinematic/CineCliInt.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float FOV_MIN = 0.5235988f;          // 30 degrees
constexpr float FOV_OUTPUT_MAX = 2.3561945f;   // 135 degrees
constexpr float LOOK_HEIGHT_SHARE = 0.75f;     // a character is looked at below its top

// The start types take their values from what Capture stored. An angle or field of view start key
// is turned into the plain type once it is filled in; a look-at key keeps its type, because
// ResolveLookAt can run on it again.
enum : uint32_t {
    KEY_ANGLE = 23,
    KEY_ANGLE_START = 24,
    KEY_FOV = 25,
    KEY_FOV_START = 26,
    KEY_LOOK_CHAR = 29,
    KEY_LOOK_POINT = 30,
    KEY_LOOK_ABOVE = 31,
    KEY_LOOK_START = 32,
    KEY_LOOK_HOLD = 33,
};

float Lerp(float from, float to, float t) {
    return from + t * (to - from);
}

// The key after the current one (the head), or null.
CineKey* NextKey(std::list<CineKey>& keys) {
    return keys.size() > 1 ? &*std::next(keys.begin()) : nullptr;
}

// Frees the keys that have passed: the last one due becomes the current key.
void PassKeys(std::list<CineKey>& keys, float time, void (*onCurrent)(CineScript&, CineKey&),
              CineScript& script) {
    // A key is due at exactly its own time, so of several keys with the same time the last in the
    // list wins. The list is never emptied here: without a successor the last key stays current.
    while (const CineKey* next = NextKey(keys)) {
        if (time < next->time)
            break;
        keys.pop_front();
        if (onCurrent)
            onCurrent(script, keys.front());
    }
}

void TakeStartAngle(CineKey& key, const CineCamAngle& start) {
    if (key.type != KEY_ANGLE_START)
        return;
    // The changed type makes a second call do nothing, so UpdateAngle and ResolveYaw can both call
    // this on one key. The mode is not taken over: the key keeps its own.
    key.type = KEY_ANGLE;
    key.distance = start.distance;
    key.yaw = start.yaw;
    key.pitch = start.pitch;
}

}   // namespace

void CineScript::Capture() {
    // HUGE_VALF marks a value nobody filled in: the broadcast hands out the addresses of these
    // locals, and the check after it tells whether a view wrote through them.
    Vector3 position = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    Vector3 lookAt = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float fov = HUGE_VALF;
    CineSend<UI_MSG_CINE_CAMERA_QUERY>({&position, &lookAt, &fov});
    // The game view answers while it exists; without it the start camera stays as it was.
    if (position.x == HUGE_VALF || lookAt.x == HUGE_VALF) {
        LogMsg(2, "CineCameraCapture: no game camera answered");
    } else {
        // The vector runs from the look-at point to the camera. Smaller z is higher, so a raised
        // camera has a positive pitch. For v = (6, 0, -8) the distance is 10, the pitch asin(0.8),
        // about 0.927, and the yaw 0; Output turns that back into 6 along x and -8 along z.
        const Vector3 v = {position.x - lookAt.x, position.y - lookAt.y, position.z - lookAt.z};
        const float distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        m_startLookAt = lookAt;
        // A camera exactly above or below its look-at point has no yaw, and distance 0 would
        // divide by zero. The earlier start angle then stays, although the new look-at point is
        // already taken.
        if (distance > 0 && (v.x != 0 || v.y != 0)) {
            m_startAngle.distance = distance;
            m_startAngle.pitch = CineReduceAngle(std::asin(-v.z / distance));
            m_startAngle.yaw = CineReduceAngle(std::atan2(v.y / distance, v.x / distance));
        } else {
            LogMsg(2, "CineCameraCapture: the game camera has no direction");
        }
        m_startAngle.mode = 0;
    }
    m_cameraAngle = m_startAngle;
    m_lookAt = m_startLookAt;
    m_startFov = m_cameraFov = CINE_DEFAULT_FOV;
}

// Gives the share of the way from curr to next, 0 to 1, shaped by the flags of next. PassKeys must
// have run for the present time, or the asserts fail. Halfway, the cubic form gives 0.125 (slow
// start) and the root form about 0.794 (fast start); with both flags the cubic one wins.
float CineScript::Ease(const CineKey& curr, const CineKey& next) const {
    ASSERT_TEXT(m_time >= curr.time, "time >= event1.time");
    ASSERT_TEXT(m_time <= next.time, "time <= event2.time");
    float t = next.time == curr.time ? 1.0f : (m_time - curr.time) / (next.time - curr.time);
    if (next.flags & CINE_KEY_CUBIC)
        t = t * t * t;
    else if (next.flags & CINE_KEY_ROOT)
        t = std::pow(t, 0.333f);
    return t;
}

void CineScript::ResolveYaw(CineKey& curr, CineKey& next) {
    for (CineKey* key : {&curr, &next}) {
        TakeStartAngle(*key, m_startAngle);
        key->yaw = CineReduceAngle(key->yaw);
    }
    if (!(next.flags & (CINE_KEY_YAW_DOWN | CINE_KEY_YAW_UP))) {
        // The short way round.
        const float diff = next.yaw - curr.yaw;
        next.flags |= (diff <= 0 && diff >= -PI) || diff > PI ? CINE_KEY_YAW_DOWN : CINE_KEY_YAW_UP;
    }
    if (next.flags & CINE_KEY_YAW_UP) {
        if (next.yaw < curr.yaw)
            next.yaw += 2 * PI;
    } else if (next.yaw > curr.yaw) {
        next.yaw -= 2 * PI;
    }
    curr.flags |= CINE_KEY_RESOLVED;
    next.flags |= CINE_KEY_RESOLVED;
}

void CineScript::UpdateAngle() {
    ASSERT_TEXT(!m_angleKeys.empty(), "m_eventAngle");
    ASSERT_TEXT(m_time >= m_angleKeys.front().time, "m_time >= m_eventAngle->time");
    PassKeys(m_angleKeys, m_time, nullptr, *this);
    CineKey& curr = m_angleKeys.front();
    if (!(curr.flags & CINE_KEY_RESOLVED)) {
        TakeStartAngle(curr, m_startAngle);
        curr.flags = CINE_KEY_RESOLVED;
    }
    CineKey* next = NextKey(m_angleKeys);
    if (next && next->flags & CINE_KEY_MOVE) {
        // Each new next key arrives unresolved and brings ResolveYaw here once. The current key
        // may still hold a yaw shifted past a full turn from when it was next; ResolveYaw reduces
        // it again before comparing.
        if (!(curr.flags & CINE_KEY_RESOLVED) || !(next->flags & CINE_KEY_RESOLVED))
            ResolveYaw(curr, *next);
        const float t = Ease(curr, *next);
        // The mode cannot be blended, so the next key's mode applies from the first frame of the
        // move.
        m_cameraAngle = {Lerp(curr.distance, next->distance, t), Lerp(curr.yaw, next->yaw, t),
                         Lerp(curr.pitch, next->pitch, t), next->mode};
    } else {
        m_cameraAngle = {curr.distance, curr.yaw, curr.pitch, curr.mode};
    }
}

void CineScript::UpdateFov() {
    ASSERT_TEXT(!m_fovKeys.empty(), "m_eventFov");
    ASSERT_TEXT(m_time >= m_fovKeys.front().time, "m_time >= m_eventFov->time");
    PassKeys(m_fovKeys, m_time, nullptr, *this);
    CineKey& curr = m_fovKeys.front();
    CineKey* next = NextKey(m_fovKeys);
    // A next key without the move flag is a cut: the current value holds until that key is due.
    if (next && !(next->flags & CINE_KEY_MOVE))
        next = nullptr;
    for (CineKey* key : {&curr, next}) {
        if (!key || key->flags & CINE_KEY_RESOLVED)
            continue;
        if (key->type == KEY_FOV_START) {
            key->type = KEY_FOV;
            key->fov = m_startFov;
        }
        key->flags |= CINE_KEY_RESOLVED;
    }
    m_cameraFov = next ? Lerp(curr.fov, next->fov, Ease(curr, *next)) : curr.fov;
    // Written as a negated range so that a NaN also falls back to the default.
    if (!(m_cameraFov >= FOV_MIN && m_cameraFov <= PI))
        m_cameraFov = CINE_DEFAULT_FOV;
}

void CineScript::ResolveLookAt(CineKey& key) {
    // The present look-at point is the fallback: if the token or agent is not available, the
    // camera keeps looking where it did. The resolved flag is set only on success, so an
    // unresolved key is tried again in later frames.
    key.point = m_lookAt;
    switch (key.type) {
        case KEY_LOOK_CHAR:
        case KEY_LOOK_HOLD: {
            const CineCharToken* token = FindToken(key.token);
            if (!token) {
                LogMsgThrottled(2, __FILE__, __LINE__,
                                "Character token %d unavailable for resolution", int(key.token));
                return;
            }
            if (!AvGetScreens().AvValidate(token->agent))
                return;   // tried again while the key is current or next
            AvGetScreens().AvGetPosition(&key.point, token->agent);
            // Subtracting raises the point: for a height of 80 it lies 60 above the agent's
            // position.
            key.point.z -= LOOK_HEIGHT_SHARE * AvGetScreens().AvGetHeight(token->agent);
            key.flags |= CINE_KEY_RESOLVED;
            return;
        }
        case KEY_LOOK_POINT:
        case KEY_LOOK_ABOVE: {
            const CinePosToken* point = FindPosToken(key.token);
            if (!point) {
                LogMsgThrottled(2, __FILE__, __LINE__,
                                "Position token %d unavailable for resolution", int(key.token));
                return;
            }
            key.point = point->point;
            if (key.type == KEY_LOOK_POINT) {
                key.flags |= CINE_KEY_RESOLVED;
                return;
            }
            // Until the relative character is available, the key uses the bare position and stays
            // unresolved.
            const CineCharToken* relative = FindToken(key.relToken);
            if (!relative) {
                LogMsgThrottledW(2, __FILE__, __LINE__,
                                 u"Relative token %d unavailable for resolution",
                                 int(key.relToken));
                return;
            }
            if (AvGetScreens().AvValidate(relative->agent)) {
                key.point.z -= AvGetScreens().AvGetHeight(relative->agent);
                key.flags |= CINE_KEY_RESOLVED;
            }
            return;
        }
        case KEY_LOOK_START:
            key.point = m_startLookAt;
            key.flags |= CINE_KEY_RESOLVED;
            return;
        default:
            return;
    }
}

void CineScript::UpdateLookAt() {
    ASSERT_TEXT(!m_lookKeys.empty(), "m_eventLookAt");
    ASSERT_TEXT(m_time >= m_lookKeys.front().time, "m_time >= m_eventLookAt->time");
    // Each key that becomes current is resolved on its way and its point taken.
    PassKeys(
        m_lookKeys, m_time,
        [](CineScript& script, CineKey& key) {
            if (!(key.flags & CINE_KEY_RESOLVED))
                script.ResolveLookAt(key);
            // Must be stored before the next key is passed, since ResolveLookAt falls back on
            // m_lookAt.
            script.m_lookAt = key.point;
        },
        *this);
    CineKey& curr = m_lookKeys.front();
    // A current key that follows but does not hold is left alone, so a move starts from a fixed
    // point.
    if (!(curr.flags & CINE_KEY_RESOLVED) ||
        (curr.flags & (CINE_KEY_FOLLOW | CINE_KEY_HOLD)) == (CINE_KEY_FOLLOW | CINE_KEY_HOLD))
        ResolveLookAt(curr);
    CineKey* next = NextKey(m_lookKeys);
    const bool moving = next && next->flags & CINE_KEY_MOVE;
    if (!moving || curr.flags & CINE_KEY_HOLD) {
        m_lookAt = curr.point;
    } else {
        // A followed target is looked up every frame, so the move ends where the character is by
        // then, not where it was at the start.
        if (!(next->flags & CINE_KEY_RESOLVED) || next->flags & CINE_KEY_FOLLOW)
            ResolveLookAt(*next);
        const float t = Ease(curr, *next);
        m_lookAt = {Lerp(curr.point.x, next->point.x, t), Lerp(curr.point.y, next->point.y, t),
                    Lerp(curr.point.z, next->point.z, t)};
    }
    if (moving)
        m_scriptFlags |= CINE_SCRIPT_LOOK_MOVING;
    else
        m_scriptFlags &= ~CINE_SCRIPT_LOOK_MOVING;
}

void CineScript::Output(Vector3* position, Vector3* lookAt, float* fov, uint32_t* flags) {
    *lookAt = m_lookAt;
    float distance = m_cameraAngle.distance;
    // A key of distance 0 comes from the server: the camera keeps the least distance instead. The
    // logs of this file come every frame while their cause lasts: they are throttled.
    if (!(distance >= CINE_MIN_DISTANCE)) {
        if (distance == 0)
            LogMsgThrottledW(
                2, __FILE__, __LINE__,
                u"Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) "
                u"lookAtStart=(%g,%g,%g), flags=%x",
                int(MapGetScreens().MapGetId()), double(m_time), double(m_lookAt.x),
                double(m_lookAt.y), double(m_lookAt.z), double(m_cameraAngle.yaw),
                double(m_cameraAngle.pitch), int(m_cameraAngle.mode), double(m_startLookAt.x),
                double(m_startLookAt.y), double(m_startLookAt.z), m_scriptFlags);
        distance = CINE_MIN_DISTANCE;
    }
    // The horizontal part of the distance; yaw spreads it over x and y.
    const float h = std::cos(m_cameraAngle.pitch) * distance;
    position->x = m_lookAt.x + std::cos(m_cameraAngle.yaw) * h;
    position->y = m_lookAt.y + std::sin(m_cameraAngle.yaw) * h;
    position->z = m_lookAt.z - distance * std::sin(m_cameraAngle.pitch) - m_heightOffset;
    *fov = m_cameraFov >= FOV_MIN && m_cameraFov <= FOV_OUTPUT_MAX ? m_cameraFov : CINE_DEFAULT_FOV;
    // Only adds its bit: the caller clears the flags beforehand.
    if (m_scriptFlags & CINE_SCRIPT_LOOK_MOVING)
        *flags |= CINE_UPDATE_LOOK_MOVING;
}
