// The music's intensity: once a second the threat of the hostile characters near the camera is
// weighed against the party's strength, and the sound system's music follows it in and out of
// combat. Numbered cues of the mission client set the music's mode and theme.
#include "base/rtl/Assert.h"
#include "engine/sound/Snd.h"
#include "qv/agentview/AvInt.h"
#include "qv/const/Const.h"

namespace {
constexpr uint32_t MUSIC_CALLBACK_ID = 0x4F262824;
constexpr uint32_t VAR_COMBAT = 0x8F249BB0;
constexpr uint32_t VAR_BOSS_SEEN = 0xCCBDD8BD;
constexpr uint32_t VAR_STRONG_FIGHT = 0x44F40CE5;
constexpr int32_t MODE_CALM = 0;
constexpr int32_t MODE_COMBAT = 2;
constexpr uint32_t PARTY_FILTER = 0x1F981;
constexpr uint32_t HOSTILE_FILTER = 0x1F808;
constexpr uint32_t CHAR_VIEW_BOSS = 0x800;
constexpr float CALM_SECONDS = 30.0f;
constexpr float HEARD_DISTANCE = 2400.0f;
constexpr float NEAR_DISTANCE = 1200.0f;

struct MusicState {
    float sampleTime = 0.0f;
    float intensity = 0.0f;
    uint32_t combat = 0;
    float calmTime = CALM_SECONDS;
    TArray<uint32_t> ids;
};
MusicState s_music;   // main context thread only

CharView* CharOf(uint32_t agent) {
    CharView* view = AvManagerFindChar(agent);
    ASSERT_TEXT(view, "charAgent");
    return view;
}

// Threat of the hostiles within hearing of the camera over the party's strength; sets *bossSeen
// when a boss counted.
float SampleIntensity(uint32_t* bossSeen) {
    uint32_t party = 0;
    AvManagerFindMatching(PARTY_FILTER, &s_music.ids);
    for (uint32_t agent : s_music.ids) {
        const CharView* view = CharOf(agent);
        if (view->m_viewFlags & CHAR_VIEW_PARTY)
            party += view->m_dataVisible.level;
    }
    s_music.ids.SetCountLower(0);
    if (party < 2)
        party = 1;

    uint32_t threat = 0;
    AvManagerFindMatching(HOSTILE_FILTER, &s_music.ids);
    for (uint32_t agent : s_music.ids) {
        const CharView* view = CharOf(agent);
        const float distance = AvCameraDistance(view->m_position);
        if (!(distance < HEARD_DISTANCE))
            continue;
        uint32_t weight = view->m_dataVisible.level;
        if (view->m_viewFlags & CHAR_VIEW_BOSS) {
            weight *= 4;
            *bossSeen = 1;
        }
        if (distance > NEAR_DISTANCE)
            weight /= 3;
        threat += weight;
    }
    s_music.ids.SetCountLower(0);
    return float(threat) / float(party);
}
}   // namespace

void AvMusicCallback(uint32_t) {
    if (s_music.combat && SndGetMusicMode() == MODE_COMBAT && s_music.intensity <= 0.2f) {
        s_music.combat = 0;
        SndSetMusicVars(MODE_CALM, 0);
    }
}

void AvMusicInit() {
    s_music.sampleTime = 0.0f;
    s_music.intensity = 0.0f;
    s_music.combat = 0;
    s_music.calmTime = CALM_SECONDS;
    s_music.ids.Reserve(64);
    SndRegisterCallback(AvMusicCallback, MUSIC_CALLBACK_ID, 0);
}

void AvMusicShutdown() {
    SndUnregisterCallback(MUSIC_CALLBACK_ID);
    s_music.ids.Release();
}

void AvMusicCombatEvent() {
    s_music.calmTime = 0.0f;
}

float AvMusicGetIntensity() {
    return s_music.intensity;
}

void AvMusicUpdate(float elapsed) {
    MusicState& m = s_music;
    m.sampleTime += elapsed;
    uint32_t bossSeen = 0;
    if (AvMapGetKind() == 0) {
        m.intensity = 0.0f;
    } else if (m.sampleTime >= 1.0f) {
        m.sampleTime = 0.0f;
        m.intensity = SampleIntensity(&bossSeen);
    }
    m.calmTime += elapsed;

    const bool alert = AvAlertActive();
    if (!m.combat) {
        if (alert && m.calmTime < CALM_SECONDS && m.intensity >= 0.5f)
            m.combat = 1;
    } else if ((!alert && m.calmTime >= CALM_SECONDS) ||
               (m.intensity <= 0.1f && m.calmTime >= 5.0f)) {
        m.combat = 0;
    }

    // Checked every frame: the music may have fallen back on its own meanwhile.
    if (m.combat) {
        if (SndGetMusicMode() == MODE_CALM) {
            SndSetVariable(VAR_BOSS_SEEN, 0);
            SndSetVariable(VAR_STRONG_FIGHT, 0);
            SndSetMusicVars(MODE_COMBAT, 0);
        }
    } else if (SndGetMusicMode() == MODE_COMBAT) {
        SndSetVariable(VAR_BOSS_SEEN, int32_t(bossSeen));
        SndSetVariable(VAR_STRONG_FIGHT, m.intensity >= 1.5f ? 1 : 0);
        SndSetMusicVars(MODE_CALM, 0);
    }
    SndSetVariable(VAR_COMBAT, int32_t(m.combat));
}

// The mission client's second word has no use here.
void AvMusicPlayCue(uint32_t cue, uint32_t) {
    int32_t mode = 0, theme = 0;
    if (cue < MUSIC_CUES && ConstMusicCueGet(cue, &mode, &theme))
        SndSetMusicVars(mode, theme);
}
