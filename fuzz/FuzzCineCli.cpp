// The cinematic client's server messages (s2c 253 to 260): {u8 agents with views (bit k: agent
// k), u8 piece size - 1, u8 frame step in 10 ms units, stream}, each input meeting a fresh
// client. Afterwards the game view's frames run while a cinematic does (its camera read each
// frame), the player asks to skip, and the mission client's reset ends what is left: every mode
// the cinematic switched on must be off again.
#include <cstdint>

#include "base/rtl/Prop.h"
#include "engine/text/Text.h"
#include "fuzz/FuzzCine.h"
#include "fuzz/FuzzGameChannel.h"
#include "fuzz/FuzzUtil.h"

namespace {

constexpr uint32_t FUZZ_CINECLI_FRAMES = 600;

CFuzzGameChannel& FuzzCineChannel(uint32_t* maxRecvBytes) {
    static uint32_t s_maxRecvBytes;
    static CFuzzGameChannel s_game = [] {
        CinematicRegisterProps();
        CineCliRegisterMessages();
        return CFuzzGameChannel{MsgChannelAcquire(0, 0, &s_maxRecvBytes), nullptr};
    }();
    *maxRecvBytes = s_maxRecvBytes;
    return s_game;
}

}   // namespace

extern "C" int QV_FUZZ_ENTRY(cinecli)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzCineFakes fakes;
    uint32_t maxRecvBytes = 0;
    CFuzzGameChannel& game = FuzzCineChannel(&maxRecvBytes);
    CFuzzInput in(data, size);
    s_fuzzCine.validAgents = in.U8();
    const uint32_t piece = in.U8() + 1u;
    const float step = float(in.U8() + 1) * 0.01f;
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);

    FuzzGameFeed(game, maxRecvBytes, in.Rest(), piece);
    FuzzCineCheckModes(false);
    for (uint32_t frame = 0; frame < FUZZ_CINECLI_FRAMES && CineCliIsRunning(); ++frame) {
        Vector3 position = {}, lookAt = {};
        float fov = 0;
        uint32_t flags = 0;
        CineCliUpdate(step, &position, &lookAt, &fov, &flags);
        FuzzCineCheckCamera(position, lookAt, fov);
        FuzzCineCheckModes(false);
    }
    CineCliRequestSkip();
    (void)CineCliGetAgent();
    CineCliReset();
    FuzzCineCheckModes(true);

    TextRecycleBuffers();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
