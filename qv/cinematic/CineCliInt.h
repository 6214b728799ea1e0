// qv/cinematic/CineCliInt.h: the cinematic client's script records, reader, player and camera.
// Private to qv/cinematic, its tests and the realm's test of its script. Main event context thread.
//
// A script's life, and the function that performs each step:
//   1. CineScriptRead (the constructor): bytes to statements grouped by track, position tokens
//      and the text pool; a fault stops the reading and keeps what was read.
//   2. CineScript::Begin: the sound volumes are saved, the start camera captured.
//   3. CineScript::PlayTrack: a track's statements become events at the script time plus their
//      own time; camera statements become keys of the three camera time lines.
//   4. CineScript::Advance: the time lines move; due statement events run in list order.
//   5. CineScript::Skip (253) or the end flag (260): the client module destroys the script at
//      the next update with no statement event pending; the destructor hands back what the
//      statements took (sounds, lip-sync, fades, post-processing, volume scales).
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "base/rtl/Math.h"
#include "engine/frame/FrameBroadcast.h"
#include "engine/frame/FrameScreens.h"
#include "engine/map/MapScreens.h"
#include "engine/services/PostProcScreens.h"
#include "engine/sound/SndScreens.h"
#include "qv/agentview/AvScreens.h"
#include "qv/download/DownloadScreens.h"
#include "qv/net/cli/GcScreens.h"

// The client reaches the frames, the game connection, the map, the agent views, the sound
// system, the post-processing and the downloader through their owners' interfaces (FrameScreens,
// GcScreens, MapScreens, AvScreens, SndScreens, PostProcScreens, DownloadScreens); tests install
// those owners' fakes.

// Sends a broadcast with its declared payload to the frames.
template <uint32_t Id>
void CineSend(const FrameBroadcastType<Id>& payload) {
    FrameGetScreens().FrameMsgBroadcast(Id, FrameBroadcastPack<Id>(payload));
}
template <uint32_t Id>
void CineSend() {
    FrameGetScreens().FrameMsgBroadcast(Id, FrameBroadcastPack<Id>());
}

constexpr uint32_t CINE_STATEMENTS = 95;
constexpr uint32_t CINE_SOUND_CATEGORIES = 4;
constexpr uint32_t CINE_SOUND_TYPES = 5;
constexpr uint32_t CINE_FADE_COLORS = 10;
// Statement 90 can repeat a group that holds more than one statement 90, which doubles the group
// with each repeat: one script gains at most this many events from repeats.
constexpr uint32_t CINE_REPEAT_EVENTS_MAX = 4096;
// A camera closer than this to its look-at point has no direction to look in.
constexpr float CINE_MIN_DISTANCE = 1.0f;
constexpr float CINE_DEFAULT_FOV = 1.308997f;   // 75 degrees
constexpr uint32_t CINE_SOUND_CALLBACK = 0x9F04894D;
constexpr uint32_t CINE_SOUND_VARIABLE = 0x302FD00D;

// m_scriptFlags.
enum : uint32_t {
    CINE_SCRIPT_TRACK1 = 1,
    CINE_SCRIPT_LOOK_MOVING = 2,
    CINE_SCRIPT_VOLUMES = 4,
    CINE_SCRIPT_BEGUN = 8,
    CINE_SCRIPT_END = 0x10,
};

// Key flag bits.
enum : uint32_t {
    CINE_KEY_CUBIC = 0x01,
    CINE_KEY_YAW_DOWN = 0x02,
    CINE_KEY_YAW_UP = 0x04,
    CINE_KEY_ROOT = 0x08,
    CINE_KEY_HOLD = 0x10,
    CINE_KEY_MOVE = 0x20,
    CINE_KEY_FOLLOW = 0x40,
    CINE_KEY_RESOLVED = 0x80,
};

// A standard statement as read: a1 to a4 hold integers, or float bits for the float and angle
// conversions.
struct CineStatement {
    uint32_t statement;
    uint32_t group;
    uint32_t track;
    float time;   // seconds from the start of its track
    uint32_t a[4];
};
static_assert(sizeof(CineStatement) == 32);

struct CinePosToken {
    uint32_t token;   // the key the statements name it by
    Vector3 point;
};

struct CineTrack {
    uint32_t first;
    uint32_t count;
};

// Operand kinds and conversions of the statement table.
enum : uint8_t {
    CINE_ARG_U8,
    CINE_ARG_U16,
    CINE_ARG_U32,
    CINE_ARG_TEXT,
};
enum : uint8_t {
    CINE_CONV_PLAIN,
    CINE_CONV_FLOAT,     // signed integer to f32
    CINE_CONV_ANGLE16,   // signed 16-bit degrees to radians
    CINE_CONV_ANGLE8,    // signed 8-bit degrees to radians
};
struct CineOperand {
    uint8_t slot;   // 0..3: a1..a4
    uint8_t kind;
    uint8_t conv;
};
struct CineStatementDef {
    uint8_t count;
    CineOperand operands[4];
};
// Null for a statement number without a definition; asserts the number is below CINE_STATEMENTS.
const CineStatementDef* CineStatementGetDef(uint32_t statement);
// Degrees as f32 radians in [-pi, pi].
float CineDegreesToRadians(int32_t degrees);
float CineReduceAngle(float radians);

struct CineColorRow {
    uint8_t red, green, blue, alpha;
    uint32_t mode;
};
extern const CineColorRow s_cineFadeColors[CINE_FADE_COLORS];
uint32_t CineColorWord(const CineColorRow& row);

// Camera-angle, field-of-view and look-at keys share one record.
struct CineKey {
    float time;
    uint32_t type;
    uint32_t flags;
    float distance, yaw, pitch;   // angle keys
    uint32_t mode;
    float fov;   // field-of-view keys
    uint32_t fovArg;
    uint32_t token, a2, relToken;   // look-at keys
    Vector3 point;
};

struct CineEvent {
    float time;
    uint32_t statement, group, a1, a2, a3;
};

struct CineCamAngle {
    float distance, yaw, pitch;
    uint32_t mode;
};

struct CineCharToken {
    uint32_t token;
    uint32_t agent;
    uint32_t nameOffset;
};

// What the reader makes of a script's bytes.
struct CineScriptData {
    std::vector<CineStatement> m_statements;
    std::vector<CinePosToken> m_posTokens;
    std::vector<CineTrack> m_tracks;
    std::vector<char16_t> m_textPool;
};

// Fills the statements, position tokens, tracks and text pool from the bytes; a fault stops the
// reading (logged) and keeps what was read before it.
void CineScriptRead(CineScriptData* script, uint32_t bytes, const uint8_t* data);

class CineScript : public CineScriptData {
public:
    CineScript(uint32_t bytes, const uint8_t* data);
    ~CineScript();
    CineScript(const CineScript&) = delete;
    CineScript& operator=(const CineScript&) = delete;

    void Begin();
    void PlayTrack(uint32_t track);
    void Advance(float dt);
    void Skip();
    void RestoreVolumes();
    void RequestEnd() { m_scriptFlags |= CINE_SCRIPT_END; }
    void AddCharToken(uint32_t token, uint32_t agent, const char16_t* name);
    void Output(Vector3* position, Vector3* lookAt, float* fov, uint32_t* flags);
    void ShowPendingText();

    void ResolveLookAt(CineKey& key);
    uint32_t Flags() const { return m_scriptFlags; }
    bool HasPendingEvents() const { return !m_events.empty(); }

    float m_time = 0;
    CineCamAngle m_cameraAngle = {CINE_MIN_DISTANCE, 0, 0, 0};
    CineCamAngle m_startAngle = {CINE_MIN_DISTANCE, 0, 0, 0};
    float m_cameraFov = CINE_DEFAULT_FOV;
    float m_startFov = CINE_DEFAULT_FOV;
    Vector3 m_lookAt = {};
    Vector3 m_startLookAt = {};
    float m_heightOffset = 0;

private:
    void Capture();
    void Execute(const CineEvent& event);
    void Repeat(const CineEvent& event);
    void InsertEvent(const CineEvent& event);
    void PlaySound(uint32_t flags, uint32_t file, uint32_t volume, int64_t charToken,
                   int64_t posToken);
    const CineCharToken* FindToken(uint32_t token) const;
    const CinePosToken* FindPosToken(uint32_t key) const;
    template <typename T>
    static const T* FindKeyed(const std::vector<T>& table, uint32_t key);
    const char16_t* PoolText(uint32_t offset) const;
    std::u16string CodedLine(const CineCharToken& token, uint32_t textOffset) const;

    void UpdateAngle();
    void UpdateFov();
    void UpdateLookAt();
    void ResolveYaw(CineKey& curr, CineKey& next);
    float Ease(const CineKey& curr, const CineKey& next) const;

    std::list<CineKey> m_angleKeys, m_fovKeys, m_lookKeys;   // the head is the current key
    std::list<CineEvent> m_events;
    uint32_t m_scriptFlags = 0;
    uint32_t m_repeatedEvents = 0;
    std::vector<uint32_t> m_lipSyncAgents;
    std::vector<HSound> m_sounds;
    std::vector<CineCharToken> m_tokens;
    std::vector<uint32_t> m_tokensReceived;
    std::u16string m_pendingText;
    float m_savedVolume[CINE_SOUND_TYPES] = {};
};

// The running script of the thread's context, or null (the sound callback finds it here).
CineScript* CineCliGetScript();
