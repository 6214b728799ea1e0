// The cinematic script reader and player: {u8 agents with views (bit k: agent k), u8 frame step
// in 10 ms units, script bytes}. Character tokens 0 to 7 name agents 0 to 7 before the script
// begins; the tracks start one a frame, from track 0 to one past the last, while the script runs
// frame by frame with its camera read after each; then everything left comes due at once, and
// the script is skipped and destroyed. It runs in a thread property block of its own, as on the
// main event context, where the speech statements find the text context.
#include <cstdint>
#include <vector>

#include "base/rtl/Prop.h"
#include "engine/text/Text.h"
#include "fuzz/FuzzCine.h"
#include "fuzz/FuzzUtil.h"
#include "qv/cinematic/CineCliInt.h"

namespace {

constexpr uint32_t FRAMES = 300;
constexpr uint32_t TOKENS = 8;
constexpr float EVERYTHING_DUE = 1e7f;   // past the latest time a statement can name

void ReadCamera(CineScript& script) {
    Vector3 position = {}, lookAt = {};
    float fov = 0;
    uint32_t flags = 0;
    script.Output(&position, &lookAt, &fov, &flags);
    FuzzCineCheckCamera(position, lookAt, fov);
}

}   // namespace

extern "C" int QV_FUZZ_ENTRY(cinescript)(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CFuzzCineFakes fakes;
    CFuzzInput in(data, size);
    s_fuzzCine.validAgents = in.U8();
    const float step = float(in.U8() + 1) * 0.01f;
    const std::vector<uint8_t> bytes = in.Rest();
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    {
        CineScript script(uint32_t(bytes.size()), bytes.data());
        for (uint32_t token = 0; token < TOKENS; ++token)
            script.AddCharToken(token, token, u"Fuzz");
        script.Begin();
        const uint32_t tracks = uint32_t(script.m_tracks.size());
        for (uint32_t frame = 0; frame < FRAMES; ++frame) {
            if (frame <= tracks)
                script.PlayTrack(frame);
            script.Advance(step);
            ReadCamera(script);
        }
        script.ShowPendingText();
        script.Advance(EVERYTHING_DUE);
        ReadCamera(script);
        script.Skip();
        script.RestoreVolumes();
        ReadCamera(script);
    }
    TextRecycleBuffers();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
