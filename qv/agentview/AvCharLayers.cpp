// What scripts lay over a character: sequences played on the body's deformers beside its rows,
// lip sync (a voice's level moving the mouth sequence), and the held weapons taken off and up.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "engine/sound/Snd.h"
#include "qv/agentview/AvInt.h"

namespace {
constexpr uint32_t MOUTH_SEQUENCE = 0x339ec012;
// The voice is cut short with the view's usual fade, not at once.
constexpr uint32_t LIP_SYNC_STOP_MS = 250;
constexpr uint32_t WEAPON_SLOTS = 2;
}   // namespace

void CharView::StartLipSync(HHandle sound) {
    StopLipSync();
    ASSERT_TEXT(!m_lipSyncSound, "!m_lipSyncSound");
    m_lipSyncSound = HandleDuplicate(sound);
    if (m_model)
        ModelSeqPlayDeformers(m_model, MOUTH_SEQUENCE, 1.0f, 0);
}

void CharView::StopLipSync() {
    if (!m_lipSyncSound)
        return;
    if (SndIsPlaying(m_lipSyncSound))
        SndStop(m_lipSyncSound, LIP_SYNC_STOP_MS);
    HandleRelease(m_lipSyncSound);
    m_lipSyncSound = nullptr;
    if (m_model)
        ModelSeqStopDeformers(m_model, MOUTH_SEQUENCE);
}

// The mouth opens as far as the voice is loud; a voice that has ended ends the lip sync.
void CharView::UpdateLipSync() {
    if (!m_lipSyncSound)
        return;
    if (!SndIsPlaying(m_lipSyncSound)) {
        StopLipSync();
        return;
    }
    if (m_model)
        ModelSeqSetDeformerTime(m_model, MOUTH_SEQUENCE,
                                std::fmin(SndGetAmplitude(m_lipSyncSound), 1.0f));
}

uint32_t AvCharModelSeqPlay(uint32_t agent, uint32_t sequenceId, bool dropAtEnd) {
    CharView* view = AvManagerFindChar(agent);
    if (!view)
        return 0;
    if (view->m_model)
        ModelSeqPlayDeformers(view->m_model, sequenceId, 1.0f,
                              dropAtEnd ? MODEL_PLAY_ONCE : MODEL_PLAY_ONCE | MODEL_PLAY_HOLD);
    return 1;
}

uint32_t AvCharModelSeqStop(uint32_t agent, uint32_t sequenceId) {
    CharView* view = AvManagerFindChar(agent);
    if (!view)
        return 0;
    if (view->m_model)
        ModelSeqStopDeformers(view->m_model, sequenceId);
    return 1;
}

void AvCharModelSeqSetTime(uint32_t agent, uint32_t sequenceId, float fraction) {
    CharView* view = AvManagerFindChar(agent);
    if (view && view->m_model)
        ModelSeqSetDeformerTime(view->m_model, sequenceId, fraction);
}

void AvCharSetLipSyncSound(uint32_t agent, HHandle sound) {
    CharView* view = AvManagerFindChar(agent);
    if (view && sound)
        view->StartLipSync(sound);
}

void AvCharStopLipSync(uint32_t agent) {
    if (CharView* view = AvManagerFindChar(agent))
        view->StopLipSync();
}

void AvCharRefreshWeapons(uint32_t agent, bool clear) {
    if (!AvManagerFindChar(agent))
        return;
    for (uint32_t slot = 0; slot < WEAPON_SLOTS; ++slot) {
        if (clear)
            AvCharAction27(agent, slot);
        else if (const uint32_t item = AvOuter().CharCliAgentGetHeldItem(agent, slot))
            AvCharAction9(agent, slot, item);
    }
}
