// The script player: tracks become events on the script's timeline, and due events run in the
// order of their list. Statements name characters by token; a token not received (or whose agent
// has no view) makes its statement do nothing.
#include <algorithm>
#include <bit>

#include "base/rtl/Assert.h"
#include "base/rtl/FileId.h"
#include "base/rtl/Log.h"
#include "engine/text/Text.h"
#include "qv/cinematic/CineCli.h"
#include "qv/cinematic/CineCliInt.h"
#include "qv/char/cli/CharCliBroadcast.h"
#include "qv/const/Const.h"

namespace {

// Statement numbers the player acts on.
enum : uint32_t {
    // Plays a parsed script against a clock. PlayTrack sorts a track's statements into three
    // camera key lists and one event list, stamped with the script time at which the track started
    // plus the statement's own time. Advance moves the clock, updates the camera from keys that
    // are due and feeds due events to Execute, which turns statement numbers into calls on the
    // sound, agent view, map, post-processing and frame interfaces. Sounds, lip-synced agents and
    // character tokens are remembered so that the destructor can undo their effects. Begin must
    // come before RestoreVolumes, which writes back the levels Begin saved.
    STMT_FADE_IN = 10,
    STMT_FADE_OUT = 11,
    STMT_FADE_COLOR = 12,
    STMT_VOLUME = 13,
    STMT_SOUND = 14,
    STMT_SOUND_AT_CHAR = 15,
    STMT_SOUND_B = 16,
    STMT_SOUND_AT_POINT = 17,
    STMT_SOUND_C = 18,
    STMT_VOICE = 19,
    STMT_ENVIRONMENT = 20,
    STMT_SHAKE = 21,
    STMT_SHAKE_SMOOTH = 22,
    STMT_ANGLE = 23,
    STMT_ANGLE_START = 24,
    STMT_FOV = 25,
    STMT_FOV_START = 26,
    STMT_HEIGHT = 27,
    STMT_HEIGHT_CLEAR = 28,
    STMT_LOOK_CHAR = 29,
    STMT_LOOK_POINT = 30,
    STMT_LOOK_ABOVE = 31,
    STMT_LOOK_START = 32,
    STMT_LOOK_HOLD = 33,
    STMT_TEXT = 34,
    STMT_CHAR_FADE = 37,
    STMT_SPEECH = 40,
    STMT_SPEECH_TWO = 41,
    STMT_HELD_ITEMS = 44,
    STMT_ANIMATE = 50,
    STMT_ANIMATE_LOOP = 51,
    STMT_ANIMATE_OFFSET = 52,
    STMT_ANIMATE_LOOP_OFFSET = 53,
    STMT_ANIMATE_STOP = 54,
    STMT_SEQ_START = 55,
    STMT_SEQ_STOP = 56,
    STMT_SEQ_SET = 57,
    STMT_SEQ_LOOP = 58,
    STMT_CAPTION = 76,
    STMT_POST_FADE_IN = 82,
    STMT_POST_BLOOM = 83,
    STMT_POST_BLUR = 84,
    STMT_POST_FADE_OUT = 85,
    STMT_POST_COLOR = 86,
    STMT_TERRAIN_FLAG = 89,
    STMT_REPEAT = 90,
};

constexpr uint32_t CINE_SPEECH_TEXT = 754;
constexpr uint32_t CINE_SPEECH_MS = 10000;
constexpr uint32_t CINE_SOUND_STOP_MS = 500;
constexpr uint32_t CINE_SCALE_RETURN_MS = 250;
// Lies outside the uint32_t range, so 0 and 0xFFFFFFFF both stay usable as tokens in PlaySound's
// int64_t parameters.
constexpr int64_t NO_TOKEN = -1;
// Sound categories of statement 13 are these sound types.
constexpr uint32_t s_categoryTypes[CINE_SOUND_CATEGORIES] = {0, 1, 3, 4};

// Operands with a float or angle conversion arrive as float bits in a uint32_t; a plain cast would
// turn 0x3F800000 into about 1.07e9 instead of 1.0.
float F(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// Flags of the field-of-view keys and of look-at keys 30 to 32.
uint32_t CineKeyFlags(uint32_t a2) {
    if (!a2)
        return 0;
    // Bits 3 and 4 choose the easing once a2 is not zero: 0x01 gives a plain move, 0x09 a cubic
    // one, and both 0x10 and 0x18 give the root form.
    switch (a2 & 0x18) {
        case 0:
            return CINE_KEY_MOVE;
        case 0x08:
            return CINE_KEY_MOVE | CINE_KEY_CUBIC;
        default:
            return CINE_KEY_MOVE | CINE_KEY_ROOT;
    }
}

// Decodes two fields of a4: bits 1 and 2 force the yaw's direction, bits 3 and 4 choose the
// easing. For a4 = 0x0A the first field is 2 (yaw down) and the second 0x08 (cubic), so the result
// is MOVE, YAW_DOWN and CUBIC, 0x23. Field values 4 and 6 both mean yaw up, and zero sets no flag
// at all.
uint32_t CineAngleKeyFlags(uint32_t a4) {
    if (!a4)
        return 0;
    uint32_t flags = CINE_KEY_MOVE;
    if ((a4 & 6) == 2)
        flags |= CINE_KEY_YAW_DOWN;
    else if ((a4 & 6) != 0)
        flags |= CINE_KEY_YAW_UP;
    if (a4 & 0x18)
        flags |= (a4 & 0x18) == 0x08 ? CINE_KEY_CUBIC : CINE_KEY_ROOT;
    return flags;
}

void CineScriptTextCallback(uint32_t) {
    // The callback's user value is unused: the running script is looked up at each call, and with
    // none running the call does nothing.
    if (CineScript* script = CineCliGetScript())
        script->ShowPendingText();
}

}   // namespace

// Statements 12 and 86 pick a row by its index, so reordering rows changes what existing scripts
// show. The array's size is fixed, so a row left out would become zeros without a compile error.
const CineColorRow s_cineFadeColors[CINE_FADE_COLORS] = {
    {0, 0, 0, 255, 7},       {0, 24, 3, 140, 7},      {0, 0, 0, 85, 7},    {40, 140, 255, 35, 4},
    {0, 5, 30, 70, 7},       {255, 85, 0, 20, 4},     {240, 0, 80, 90, 4}, {94, 38, 18, 255, 7},
    {255, 255, 255, 240, 4}, {255, 255, 255, 255, 4},
};

// Packs the row as 0xAARRGGBB. Row 3 (40, 140, 255, alpha 35) becomes 0x23288CFF.
uint32_t CineColorWord(const CineColorRow& row) {
    return uint32_t(row.alpha) << 24 | uint32_t(row.red) << 16 | uint32_t(row.green) << 8 |
           row.blue;
}

CineScript::CineScript(uint32_t bytes, const uint8_t* data) {
    CineScriptRead(this, bytes, data);
    SndGetScreens().SndRegisterCallback(CineScriptTextCallback, CINE_SOUND_CALLBACK, 0);
    SndGetScreens().SndSetVariable(CINE_SOUND_VARIABLE, 1);
}

// Needs no earlier Begin, so it also serves a script that was read but not started. It returns the
// per-type volume scales to 1 but leaves the volumes themselves alone; those go back through
// RestoreVolumes, which has to be called while the object still exists.
CineScript::~CineScript() {
    for (uint32_t agent : m_lipSyncAgents)
        AvGetScreens().AvCharStopLipSync(agent);
    for (HSound sound : m_sounds) {
        // Each handle in m_sounds came from one successful play call and is released once here,
        // after the stop with its 500 ms fade has been requested.
        SndGetScreens().SndStop(sound, CINE_SOUND_STOP_MS);
        SndGetScreens().SndRelease(sound);
    }
    SndGetScreens().SndSetVariable(CINE_SOUND_VARIABLE, 0);
    SndGetScreens().SndUnregisterCallback(CINE_SOUND_CALLBACK);
    // Statement 37 may have faded a character out: every token's agent comes back.
    for (uint32_t token : m_tokensReceived)
        if (const CineCharToken* found = FindToken(token))
            AvGetScreens().AvCharSetFade(found->agent, 1.0f, 0);
    m_pendingText.clear();
    PostProcGetScreens().PostProcFadeOut(0);
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type)
        SndGetScreens().SndFadeType(type, 1.0f, CINE_SCALE_RETURN_MS);
}

void CineScript::Begin() {
    m_scriptFlags |= CINE_SCRIPT_BEGUN;
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
        // The array starts as zeros, so if a volume statement ran without Begin, RestoreVolumes
        // would set the volumes to 0.
        m_savedVolume[type] = SndGetScreens().SndGetVolume(type);
        SndGetScreens().SndFadeType(type, 1.0f, 0);
    }
    Capture();
}

void CineScript::AddCharToken(uint32_t token, uint32_t agent, const char16_t* name) {
    // The name is kept as an offset because growing the pool may move its memory. With 120
    // characters in the pool, a three-letter name gets offset 120 and the pool grows to 124,
    // terminator included.
    const uint32_t offset = uint32_t(m_textPool.size());
    for (; *name; ++name)
        m_textPool.push_back(*name);
    m_textPool.push_back(0);
    // FindKeyed returns the first match, so an old row with this token would hide the new one. The
    // replaced name stays in the pool, unused.
    std::erase_if(m_tokens, [token](const CineCharToken& t) { return t.token == token; });
    m_tokens.push_back({token, agent, offset});
    // Not made unique: a token sent twice is listed twice, and the destructor then just repeats
    // the same fade call.
    m_tokensReceived.push_back(token);
}

// A linear search. The returned pointer goes into the vector, so a pointer to a character token
// must not be held across AddCharToken.
template <typename T>
const T* CineScript::FindKeyed(const std::vector<T>& table, uint32_t key) {
    // Both tables start with their key.
    for (const T& row : table)
        if (row.token == key)
            return &row;
    return nullptr;
}

const CineCharToken* CineScript::FindToken(uint32_t token) const {
    return FindKeyed(m_tokens, token);
}

const CinePosToken* CineScript::FindPosToken(uint32_t key) const {
    return FindKeyed(m_posTokens, key);
}

// The pointer is good until AddCharToken next grows the pool. The check also refuses an offset
// equal to the pool's size, so an empty pool has no valid offset, not even 0.
const char16_t* CineScript::PoolText(uint32_t offset) const {
    ASSERT(offset < m_textPool.size());   // the reader wrote the offset with the text
    return m_textPool.data() + offset;
}

// A track number past the table is ignored. Track 0 is queued without holding keys for the camera;
// later tracks first pin the camera's present state. A track started at 12.5 seconds with a
// statement at 3.0 puts that key or event at 15.5.
void CineScript::PlayTrack(uint32_t track) {
    if (track >= m_tracks.size())
        return;
    // The clock is reset before the holding keys and the track's own keys are stamped, so they
    // count from 0. Entries already in the lists keep the times they were given on the old clock.
    if (track == 1) {
        m_time = 0;
        Capture();
        m_scriptFlags |= CINE_SCRIPT_TRACK1;
    }
    if (track >= 1) {
        // The camera holds where it is until the track's own keys move it.
        CineKey angle = {};
        angle.time = m_time;
        angle.type = STMT_ANGLE;
        angle.distance = m_cameraAngle.distance;
        angle.yaw = m_cameraAngle.yaw;
        angle.pitch = m_cameraAngle.pitch;
        angle.mode = m_cameraAngle.mode;
        // Pushed ahead of the track's own keys but behind whatever the list still holds. Its flags
        // stay 0, so it carries no movement or easing bits.
        m_angleKeys.push_back(angle);
        CineKey fov = {};
        fov.time = m_time;
        fov.type = STMT_FOV;
        fov.fov = m_cameraFov;
        m_fovKeys.push_back(fov);
        CineKey look = {};
        look.time = m_time;
        look.type = STMT_LOOK_POINT;
        // The point is copied straight from the present look-at and has no token behind it, so the
        // key is marked as already resolved.
        look.flags = CINE_KEY_RESOLVED;
        look.point = m_lookAt;
        m_lookKeys.push_back(look);
    }
    const CineTrack& range = m_tracks[track];
    for (uint32_t i = range.first; i < range.first + range.count; ++i) {
        const CineStatement& s = m_statements[i];
        // Zeroed for each statement: a key fills in the fields of its own kind, and the other
        // fields stay 0.
        CineKey key = {};
        key.time = m_time + s.time;
        key.type = s.statement;
        switch (s.statement) {
            case STMT_ANGLE:
            case STMT_ANGLE_START:
                key.distance = F(s.a[0]);
                key.yaw = F(s.a[1]);
                key.pitch = F(s.a[2]);
                // The fourth operand is used twice, kept raw as the mode and decoded into the
                // flags below.
                key.mode = s.a[3];
                key.flags = CineAngleKeyFlags(s.a[3]);
                m_angleKeys.push_back(key);
                break;
            case STMT_FOV:
            case STMT_FOV_START:
                key.fov = F(s.a[0]);
                key.fovArg = s.a[1];
                key.flags = CineKeyFlags(s.a[1]);
                m_fovKeys.push_back(key);
                break;
            case STMT_LOOK_CHAR:
            case STMT_LOOK_POINT:
            case STMT_LOOK_ABOVE:
            case STMT_LOOK_START:
            case STMT_LOOK_HOLD:
                key.token = s.a[0];
                key.a2 = s.a[1];
                key.relToken = s.a[2];
                // A hold key ignores a2 when its flags are chosen. Statement 29 adds FOLLOW to the
                // decoded flags: a2 = 0 gives 0x40 alone, a2 = 8 gives MOVE, CUBIC and FOLLOW,
                // 0x61.
                key.flags = s.statement == STMT_LOOK_HOLD ? CINE_KEY_HOLD | CINE_KEY_FOLLOW
                                                          : CineKeyFlags(s.a[1]);
                if (s.statement == STMT_LOOK_CHAR)
                    key.flags |= CINE_KEY_FOLLOW;
                m_lookKeys.push_back(key);
                break;
            default:
                // Appended in statement order and not sorted by time. Advance tests the head
                // alone, so an early event behind a later one waits for it. The fourth operand is
                // not carried into the event.
                m_events.push_back({key.time, s.statement, s.group, s.a[0], s.a[1], s.a[2]});
                break;
        }
    }
}

// Camera time lines move before events run, so events of the same step see the updated camera.
// From 4.9 with dt = 0.2 the clock reaches 5.1: events at 5.0 and 5.05 at the head run, and one at
// 5.2 stops the loop.
void CineScript::Advance(float dt) {
    m_time += dt;
    // Until its head key is due a time line is left untouched, and the camera value keeps what it
    // had.
    if (!m_angleKeys.empty() && m_angleKeys.front().time <= m_time)
        UpdateAngle();
    if (!m_fovKeys.empty() && m_fovKeys.front().time <= m_time)
        UpdateFov();
    if (!m_lookKeys.empty() && m_lookKeys.front().time <= m_time)
        UpdateLookAt();
    // An event may insert more (statement 90): the head is taken off before it runs.
    while (!m_events.empty() && m_events.front().time <= m_time) {
        // A copy, because pop_front destroys the node while Execute and Repeat still read the
        // event.
        const CineEvent event = m_events.front();
        m_events.pop_front();
        Execute(event);
    }
}

// Places the event before the first one with a strictly later time, or at the end if there is
// none. Into times 1, 2, 2, 5 a new 2 goes after the second 2, so events of equal time keep their
// order of arrival.
void CineScript::InsertEvent(const CineEvent& event) {
    auto at = std::find_if(m_events.begin(), m_events.end(),
                           [&](const CineEvent& e) { return e.time > event.time; });
    m_events.insert(at, event);
}

// Queues the group's statements again, counted from this event's time; a1 is the number of repeats
// left. Take a group with statement 50 at 1 s and statement 90 at 3 s with a1 = 2, on a track
// started at 0. The first repeat queues them at 4 and 6, the second at 7 and 9, and the one at 9
// has a1 = 0 and stops, so the animation plays three times.
void CineScript::Repeat(const CineEvent& event) {
    if (!event.a1)
        return;
    // Statements outside this list, among them the sounds and the camera keys, play once even when
    // their group repeats.
    static constexpr uint32_t s_repeated[] = {1,  10, 11, 12, 34, 40, 41, 50, 51,
                                              54, 55, 56, 57, 58, 76, 89, 90};
    // The scan covers the statements of the whole script, so a group number shared by two tracks
    // repeats both tracks' statements.
    for (const CineStatement& s : m_statements) {
        if (s.group != event.group || !std::ranges::count(s_repeated, s.statement))
            continue;
        // The count runs over the whole script, not one call. Copies queued before the limit was
        // met stay in the list.
        if (m_repeatedEvents >= CINE_REPEAT_EVENTS_MAX) {
            LogMsg(2, "CineScriptRepeat: more than %u repeated events, dropped",
                   CINE_REPEAT_EVENTS_MAX);
            return;
        }
        ++m_repeatedEvents;
        CineEvent copy = {event.time + s.time, s.statement, s.group, s.a[0], s.a[1], s.a[2]};
        // The count comes from the running event, not from the stored statement, which still holds
        // the full number; otherwise the group would repeat without end. The early return for 0
        // keeps the subtraction from wrapping.
        if (s.statement == STMT_REPEAT)
            copy.a1 = event.a1 - 1;
        InsertEvent(copy);
    }
}

// Places the sound at the character if its agent has a view, else at the position token, else
// nowhere. A token that finds nothing does not silence the sound: it then plays without a
// position. File 0 plays nothing.
void CineScript::PlaySound(uint32_t flags, uint32_t file, uint32_t volume, int64_t charToken,
                           int64_t posToken) {
    if (!file)
        return;
    Vector3 position = {};
    bool placed = false;
    const CineCharToken* character = charToken >= 0 ? FindToken(uint32_t(charToken)) : nullptr;
    if (character && AvGetScreens().AvValidate(character->agent)) {
        AvGetScreens().AvGetPosition(&position, character->agent);
        placed = true;
    } else if (const CinePosToken* point =
                   posToken >= 0 ? FindPosToken(uint32_t(posToken)) : nullptr) {
        position = point->point;
        placed = true;
    }
    char16_t path[3];
    BuildArchiveFilePath(file, path);
    // Among the callers here this applies to statement 19 alone, since statement 15 passes flag 1.
    // It depends on a token being named, not on its being found.
    if (charToken >= 0 && !(flags & 3))
        flags |= 0x10000;
    flags |= 0x2000;
    const HSound sound = placed ? SndGetScreens().SndPlay3d(path, flags, &position, 0)
                                : SndGetScreens().SndPlay(path, flags);
    if (!sound)
        return;
    // Volume is a percentage: 40 sets 0.4, while 100 and above leave the sound at the level it
    // started with.
    if (volume < 100)
        SndGetScreens().SndSetSoundVolume(sound, float(volume) * 0.01f);
    // The script owns the handle from here until its destructor, even if the sound finishes
    // earlier.
    m_sounds.push_back(sound);
    // The character is enough here; its agent need not have passed the view check above. An agent
    // that speaks twice is listed twice and gets its lip-sync stopped twice at the end.
    if (flags & 4 && character) {
        AvGetScreens().AvCharSetLipSyncSound(character->agent, sound);
        m_lipSyncAgents.push_back(character->agent);
    }
}

std::u16string CineScript::CodedLine(const CineCharToken& token, uint32_t textOffset) const {
    // Both texts come from the server: literals, cleaned of what a literal cannot hold.
    std::u16string name = PoolText(token.nameOffset), line = PoolText(textOffset);
    // The cleaning writes into the string it is given, so it works on copies; the pool keeps the
    // original text for a repeated statement.
    TextCleanLiteral(name.data(), "CineScriptSpeech");
    TextCleanLiteral(line.data(), "CineScriptSpeech");
    const char16_t* coded = TextEncodeParams(CINE_SPEECH_TEXT, TEXT_PARAM_STR_FIRST, name.c_str(),
                                             TEXT_PARAM_STR_FIRST + 1, line.c_str(), 0);
    return std::u16string(coded, TextCodedWords(coded));
}

// The text is not cleared after it is shown, so a further callback shows it again until another
// statement 41 replaces it.
void CineScript::ShowPendingText() {
    if (m_pendingText.empty())
        return;
    CineSend<UI_MSG_CINE_TEXT>({m_pendingText.c_str(), CINE_SPEECH_MS});
}

void CineScript::Execute(const CineEvent& e) {
    // Looked up for each event, although a1 is a token only in the character statements. In the
    // others it may be a duration or a file, and a chance match is ignored.
    const CineCharToken* token = FindToken(e.a1);
    switch (e.statement) {
        case STMT_FADE_IN: {
            CineSend<UI_MSG_CINE_FADE_IN>({float(e.a1) / 1000.0f});
            break;
        }
        case STMT_FADE_OUT:
        case STMT_FADE_COLOR: {
            // Opaque black with mode 7 serves statement 11, and also statement 12 when its row
            // number is past the table. A duration of 2500 ms is sent as 2.5 seconds.
            CineMsgFadeOut fade = {float(e.a1) * 0.001f, 0xFF000000, 7};
            if (e.statement == STMT_FADE_COLOR && e.a2 < CINE_FADE_COLORS) {
                fade.colour = CineColorWord(s_cineFadeColors[e.a2]);
                fade.texOp = s_cineFadeColors[e.a2].mode;
            }
            CineSend<UI_MSG_CINE_FADE_OUT>(fade);
            break;
        }
        case STMT_VOLUME:
            if (e.a1 >= CINE_SOUND_CATEGORIES) {
                LogMsg(2, "CineScriptVolume: category %u ignored", e.a1);
                break;
            }
            // Categories skip sound type 2: category 2 maps to type 3. With a1 = 2, a2 = 150 and
            // a3 = 500, type 3 goes to scale 1.0 over 500 ms.
            SndGetScreens().SndFadeType(s_categoryTypes[e.a1], float(std::min(e.a2, 100u)) * 0.01f,
                                        e.a3);
            // Without this flag RestoreVolumes does nothing.
            m_scriptFlags |= CINE_SCRIPT_VOLUMES;
            break;
        case STMT_SOUND:
            PlaySound(1, e.a1, e.a2, NO_TOKEN, NO_TOKEN);
            break;
        case STMT_SOUND_B:
            PlaySound(3, e.a1, e.a2, NO_TOKEN, NO_TOKEN);
            break;
        case STMT_SOUND_C:
            PlaySound(4, e.a1, e.a2, NO_TOKEN, NO_TOKEN);
            break;
        case STMT_SOUND_AT_CHAR:
            // The placed sounds take the token in a1, so file and volume move to a2 and a3. The
            // token widens from unsigned, so it cannot turn negative and be taken for NO_TOKEN.
            PlaySound(1, e.a2, e.a3, e.a1, NO_TOKEN);
            break;
        case STMT_SOUND_AT_POINT:
            PlaySound(1, e.a2, e.a3, NO_TOKEN, e.a1);
            break;
        case STMT_VOICE:
            PlaySound(4, e.a2, e.a3, e.a1, NO_TOKEN);
            break;
        case STMT_ENVIRONMENT:
            MapGetScreens().MapFadeEnvironment(e.a1, e.a2, float(e.a3) / 1000.0f);
            break;
        case STMT_SHAKE: {
            CineSend<UI_MSG_VIEW_POINT>({float(e.a1) * 0.32f, float(e.a2) / 1000.0f});
            break;
        }
        case STMT_SHAKE_SMOOTH: {
            CineSend<UI_MSG_CINE_SHAKE_SMOOTH>(
                {float(e.a1), float(e.a2) * 0.01f, float(e.a3) / 1000.0f});
            break;
        }
        case STMT_HEIGHT:
            if (!token)
                break;
            // The offset is the height above 80 and may be negative: a height of 95 gives 15.
            // Without a valid view the previous offset stays.
            if (AvGetScreens().AvValidate(token->agent))
                m_heightOffset = AvGetScreens().AvGetHeight(token->agent) - 80.0f;
            else
                LogMsg(2, "Character token %d invalid agent", int(e.a1));
            break;
        case STMT_HEIGHT_CLEAR:
            m_heightOffset = 0;
            break;
        case STMT_TEXT: {
            // The letterbox shows coded text: the script's literal goes in as its one parameter.
            std::u16string line = PoolText(e.a1);
            TextCleanLiteral(line.data(), "CineScriptText");
            const char16_t* coded =
                TextEncodeParams(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, line.c_str(), 0);
            const std::u16string text(coded, TextCodedWords(coded));
            // The script gives this duration in seconds, the message takes milliseconds. The
            // payload carries a bare pointer, so the text is held in a local for the length of the
            // call.
            CineSend<UI_MSG_CINE_TEXT>({text.c_str(), e.a2 * 1000});
            break;
        }
        case STMT_CHAR_FADE:
            // Percent of full opacity; more than 100 from the server is opaque.
            if (token)
                AvGetScreens().AvCharSetFade(token->agent, float(std::min(e.a2, 100u)) / 100.0f,
                                             e.a3);
            break;
        case STMT_SPEECH:
        case STMT_SPEECH_TWO: {
            if (!token)
                break;
            const std::u16string first = CodedLine(*token, e.a2);
            CineSend<UI_MSG_CINE_TEXT>({first.c_str(), CINE_SPEECH_MS});
            // The second line waits for the sound script's callback.
            if (e.statement == STMT_SPEECH_TWO)
                m_pendingText = CodedLine(*token, e.a3);
            break;
        }
        case STMT_HELD_ITEMS:
            if (token)
                AvGetScreens().AvCharRefreshWeapons(token->agent, e.a2 != 0);
            break;
        case STMT_ANIMATE:
        case STMT_ANIMATE_LOOP:
            if (token)
                AvGetScreens().AvCharPlayCustomAnim(token->agent, e.a2,
                                                    e.statement == STMT_ANIMATE_LOOP, 0);
            break;
        case STMT_ANIMATE_OFFSET:
        case STMT_ANIMATE_LOOP_OFFSET:
            if (!token)
                break;
            // The check only logs; the animation is still requested with offset 0.
            if (!e.a3)
                LogMsg(2,
                       e.statement == STMT_ANIMATE_OFFSET
                           ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                           : "CharacterAnimateLoopBeginOffset will choose a random animation if "
                             "offset is 0!");
            AvGetScreens().AvCharPlayCustomAnim(token->agent, e.a2,
                                                e.statement == STMT_ANIMATE_LOOP_OFFSET, e.a3);
            break;
        case STMT_ANIMATE_STOP:
            if (token)
                AvGetScreens().AvCharEndCustomAnim(token->agent);
            break;
        case STMT_SEQ_START:
        case STMT_SEQ_LOOP:
            if (token)
                AvGetScreens().AvCharModelSeqPlay(token->agent, e.a2, e.statement == STMT_SEQ_LOOP);
            break;
        case STMT_SEQ_STOP:
            if (token)
                AvGetScreens().AvCharModelSeqStop(token->agent, e.a2);
            break;
        case STMT_SEQ_SET:
            if (token)
                AvGetScreens().AvCharModelSeqSetTime(token->agent, e.a2, float(e.a3) / 100.0f);
            break;
        case STMT_CAPTION: {
            CineSend<UI_MSG_CINE_CAPTION>({PoolText(e.a1), PoolText(e.a2), e.a3});
            break;
        }
        case STMT_POST_FADE_IN:
            PostProcGetScreens().PostProcFadeIn(float(e.a1) / 1000.0f);
            break;
        case STMT_POST_BLOOM:
            PostProcGetScreens().PostProcAnimateBloom(float(e.a1) / 100.0f);
            break;
        case STMT_POST_BLUR:
            PostProcGetScreens().PostProcSetEffectA(float(e.a1) / 100.0f, float(e.a2) / 100.0f);
            break;
        case STMT_POST_FADE_OUT:
            PostProcGetScreens().PostProcFadeOut(float(e.a1) / 1000.0f);
            break;
        case STMT_POST_COLOR: {
            // The tint is the row's red, green and blue; a row past the table tints black.
            const uint32_t colour =
                e.a3 < CINE_FADE_COLORS ? CineColorWord(s_cineFadeColors[e.a3]) & 0xFFFFFF : 0;
            // The operands are not in call order: a1 is the tint percentage, a2 the saturation
            // percentage and a3 the colour row.
            PostProcGetScreens().PostProcSetEffectColor(float(e.a1) / 100.0f, colour,
                                                        float(e.a2) / 100.0f);
            break;
        }
        case STMT_TERRAIN_FLAG:
            MapGetScreens().MapSetTerrainFlag(e.a1);
            break;
        case STMT_REPEAT:
            Repeat(e);
            break;
        default:   // 1 and the statements that only the reader or the camera use
            break;
    }
}

// Drops the remaining events without running them, so their effects do not happen. With the list
// empty and the end flag set, nothing more is pending. Sounds already playing go on until the
// destructor stops them.
void CineScript::Skip() {
    m_scriptFlags |= CINE_SCRIPT_END;
    m_angleKeys.clear();
    m_fovKeys.clear();
    m_lookKeys.clear();
    m_events.clear();
    // The keys are cleared as well, or the next Advance could move the camera off the start values
    // set here.
    m_cameraAngle = m_startAngle;
    m_cameraFov = m_startFov;
    m_lookAt = m_startLookAt;
}

void CineScript::RestoreVolumes() {
    // A script that ran no volume statement leaves the volumes alone, so a change made elsewhere
    // during it is kept.
    if (!(m_scriptFlags & CINE_SCRIPT_VOLUMES))
        return;
    for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
        SndGetScreens().SndSetVolume(type, m_savedVolume[type]);
        // The scale returns at once here, where the destructor takes 250 ms. The flag stays set,
        // so a second call writes the same saved levels again.
        SndGetScreens().SndFadeType(type, 1.0f, 0);
    }
}
