// The performance line of the game view ("Perf", made with parameter flag 22, the command line's
// "-perf"): the last frame's triangles, the frame rate, the message rate and the game server's
// CPU load, rebuilt once a second by one event timer, and beside it the sound performance graph,
// sampled after every world frame. Every perf frame shares
// the one timer and the one graph; they exist while at least one perf frame does.
#include <algorithm>
#include <iterator>

#include "base/rtl/Array.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Handle.h"
#include "base/rtl/Str.h"
#include "engine/event/Event.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrPerf.h"
#include "engine/sound/Snd.h"
#include "engine/text/Text.h"
#include "net/msg/MsgQueue.h"
#include "qv/net/cli/GcGame.h"
#include "qv/ui/game/hud/GmHud.h"
#include "qv/ui/game/hud/GmHudInt.h"

namespace {

constexpr uint32_t PERF_TEXT_LINE = 1115;
constexpr uint32_t PERF_TEXT_SERVER_CPU = 1864;
// Layer number, always used as the bit 1 << 6. The invalidation after decoding and the test during
// rebuild must use the same one, or new text would not be drawn.
constexpr uint32_t PERF_TEXT_LAYER = 6;
constexpr uint32_t PERF_SOUND_SERIES = 5;
constexpr float PERF_LINE_SECONDS = 1;
// Divides by 1048576, so 3145728 bytes become 3.
constexpr float PERF_BYTES_TO_MB = 1.f / (1 << 20);

struct CPerf {
    // Kept after decoding so that a font change can decode the same line again without waiting for
    // the next timer.
    TArray<char16_t> coded;
    // Includes the terminator, so an empty line has a count of 1 and a frame without any decoded
    // text has 0.
    TArray<char16_t> decoded;
    FrameId frame = 0;
};

// The perf frames alive and what they share. UI thread only.
struct CPerfShared {
    // Pointers only; PerfProc creates and deletes the objects, and each must be removed here
    // before it is deleted.
    TArray<CPerf*> frames;
    HGrPerfGraph graph;
};
CPerfShared s_perf;

// Builds the line once, hands a copy to each perf frame and then sets the timer again. The chain
// runs until PerfDestroy kills the timer.
void PerfUpdateText(const EvtHandlerHdr*, const void*) {
    const char16_t* line = PerfBuildLine(GrPerfGetCounter(12, 2), GrPerfGetCounter(4, 3),
                                         std::max(MsgPerfGetRate(1), MsgPerfGetRate(0)), [] {
                                             // Starts at 0 so that a defined value is returned
                                             // even if the call leaves it unwritten.
                                             float cpu = 0;
                                             GcGetServerCpu(&cpu);
                                             return cpu;
                                         }());
    const uint32_t words = TextCodedWords(line);
    for (CPerf* perf : s_perf.frames) {
        perf->coded.Assign(line, words);
        FrameDecodeText(perf->frame, perf->coded.Ptr(), 0);
    }
    EventSetTimer(PERF_LINE_SECONDS, PerfUpdateText, 0);
}

// Names and colors are matched by position, and PerfGraphSample fills the values in the same order
// from sound statistics 0 to 4. A reordering has to be made in all of them.
HGrPerfGraph PerfGraphCreate() {
    static const char16_t* const s_names[PERF_SOUND_SERIES] = {u"Sounds", u"Streams", u"Scripts",
                                                               u"Memory", u"Cache Misses"};
    static const uint32_t s_colors[PERF_SOUND_SERIES] = {0xff00ff00, 0xffffff40, 0xff8080ff,
                                                         0xffff0000, 0xffff00ff};
    return GrPerfGraphCreate(u"Sounds", PERF_SOUND_SERIES, s_names, s_colors, GrPerfRange{0, 100},
                             0, nullptr);
}

void PerfGraphSample() {
    float values[PERF_SOUND_SERIES];
    for (uint32_t i = 0; i < PERF_SOUND_SERIES; ++i)
        values[i] = float(SndGetStat(i));
    // Index 3 is the Memory series; it arrives in bytes and would run far past the graph's range
    // of 0 to 100 unscaled.
    values[3] *= PERF_BYTES_TO_MB;
    GrPerfGraphUpdate(s_perf.graph, values);
}

void PerfCreate(FrameId frame, CPerf* perf) {
    FrameMouseSetFlags(frame, 0, uint32_t(-1));
    FrameMsgRegister(frame, FRAME_MSG_RENDER_UPDATE);
    s_perf.frames.Add(perf);
    // Only the first frame creates the graph and starts the timer, so a second one does not start
    // another chain. The delay of 0 requests the first line without the one second wait.
    if (s_perf.frames.Count() == 1) {
        s_perf.graph = PerfGraphCreate();
        EventSetTimer(0, PerfUpdateText, 0);
    }
}

// Must run before the object is deleted, or the next timer would write through a dangling pointer.
// While other frames remain, the graph and timer stay.
void PerfDestroy(CPerf* perf) {
    for (uint32_t i = 0; i < s_perf.frames.Count(); ++i) {
        if (s_perf.frames[i] == perf) {
            s_perf.frames.Delete(i);
            break;
        }
    }
    if (s_perf.frames.Count())
        return;
    EventKillTimer(PerfUpdateText, 0);
    if (s_perf.graph)
        HandleRelease(s_perf.graph);
    // Cleared so that a later render update skips sampling.
    s_perf.graph = nullptr;
}

}   // namespace

// Takes serverCpu as a fraction: 0.375 is printed as 37.50%.
const char16_t* PerfBuildLine(uint32_t triangles, uint32_t frameRate, uint32_t messageRate,
                              float serverCpu) {
    const char16_t* line =
        TextEncodeParams(PERF_TEXT_LINE, TEXT_PARAM_NUM_FIRST, triangles, TEXT_PARAM_NUM_FIRST + 1,
                         frameRate, TEXT_PARAM_NUM_FIRST + 2, messageRate, 0);
    char16_t percent[16];
    StrPrintf(percent, std::size(percent), u"%.2f%%", double(serverCpu * 100));
    return TextConcatParams(line, PERF_TEXT_SERVER_CPU, TEXT_PARAM_STR_FIRST, u" SrvCpu",
                            TEXT_PARAM_STR_FIRST + 1, percent, 0);
}

// Messages that return here are finished; those that break also go on to FrameDefProc.
uint32_t PerfProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* perf = static_cast<CPerf*>(hdr->param ? *hdr->param : nullptr);
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE:
            perf = new CPerf;
            perf->frame = frame;
            *hdr->param = perf;
            PerfCreate(frame, perf);
            return 0;
        case FRAME_MSG_DESTROY:
            // Takes the frame off the shared list first, then the object is freed and the slot
            // emptied.
            PerfDestroy(perf);
            delete perf;
            *hdr->param = nullptr;
            return 0;
        case FRAME_MSG_CONTENT_BUILD:
            return 0;   // no background of its own
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // A count of 1 is only the terminator, so nothing is drawn. For "abc" the count is 4
            // and the length passed on is 3.
            if ((params->layers & (1u << PERF_TEXT_LAYER)) && perf->decoded.Count() > 1) {
                const FrameContentTextDesc desc = {perf->decoded.Ptr(),
                                                   perf->decoded.Count() - 1,
                                                   params->clientRect,
                                                   0,
                                                   0,
                                                   0,
                                                   nullptr,
                                                   nullptr};
                FrameContentAddTextDesc(frame, &desc);
            }
            return 0;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateSize(frame);
            FrameContentInvalidate(frame);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* decoded = static_cast<const FrameMsgTextDecoded*>(payload);
            // A null text is stored as an empty one, which wipes the old line instead of leaving
            // it.
            const char16_t* text = decoded->text ? decoded->text : u"";
            perf->decoded.Assign(text, StrLen(text) + 1);
            FrameContentInvalidateLayers(frame, 1u << PERF_TEXT_LAYER);
            // The new line may be longer or shorter than the last, so the frame is measured again
            // too.
            FrameInvalidateSize(frame);
            return 0;
        }
        case FRAME_MSG_FONT_SET:
            // Empty until the first timer has run; then there is nothing to decode again.
            if (perf->coded.Count())
                FrameDecodeText(frame, perf->coded.Ptr(), 0);
            break;
        case FRAME_MSG_RENDER_UPDATE:
            if (s_perf.graph)
                PerfGraphSample();
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, payload, out);
}
