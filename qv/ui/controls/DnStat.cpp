/*
 * Draws a download and latency indicator and a clock, both driven by timers and messages on their
 * frames. Downloader and connection calls go through the table s_source, which can be swapped. For
 * the indicator, ticks watch the byte count and decide whether the activity image shows, while a
 * one-second timer fetches the ping; both paths end in UpdateTip, which rebuilds the tooltip and
 * picks the latency image. The permission, the running background display and the latency image
 * list are shared by the indicators, so they live outside the objects. The clock polls once a
 * second and sets its text only when it differs.
 */
#include "qv/ui/controls/DnStat.h"

#include <cmath>
#include <string>
#include <string_view>

#include "base/os/win32/OsTime.h"
#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/Handle.h"
#include "engine/controls/CtlImg.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrMaterial.h"
#include "engine/gr/GrPerf.h"
#include "engine/gr/GrTexture.h"
#include "engine/text/Text.h"
#include "qv/const/ConstTime.h"
#include "qv/download/Download.h"
#include "qv/mission/MissionCli.h"
#include "qv/net/cli/GcGame.h"
#include "qv/pref/Pref.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/controls/UiProgress.h"
#include "qv/ui/controls/UiTip.h"

namespace {

enum : uint32_t {
    DNSTAT_ART_LATENCY = 277147,   // 64 x 16: three 16 x 16 latency images
    DNSTAT_ART_ACTIVITY = 8976,    // 16 x 16: data is arriving
    DNSTAT_CHILD_ACTIVITY = 0,
    DNSTAT_TIMER = 0,
    DNSTAT_LAYER = 0,
    DNSTAT_TIP_PLACEMENT = 3,
    DNSTAT_TIP_ALIGNMENT = 12,
    // Bounds for the latency image: below the first is image 0, below the second image 1, the rest
    // image 2.
    DNSTAT_PING_FAST_MS = 250,
    DNSTAT_PING_SLOW_MS = 750,
};

enum : uint32_t {
    DNSTAT_TEXT_LINE_BREAK = 2,
    DNSTAT_TEXT_NESTED = 8,
    DNSTAT_TEXT_KILOBYTES = 47336,
    DNSTAT_TEXT_MEGABYTES = 47337,
    DNSTAT_TEXT_SERVER = 47338,
    DNSTAT_TEXT_PING = 47339,
    DNSTAT_TEXT_FRAME_RATE = 47357,
};

constexpr float DNSTAT_LINGER_SECONDS = 3.0f;
// Also the clock's polling period.
constexpr float DNSTAT_TIMER_SECONDS = 1.0f;
constexpr uint32_t DNSTAT_ACTIVITY_STYLES = 0x100;
constexpr uint32_t DNSTAT_MOUSE_SET = FRAME_MOUSE_OVER;
constexpr uint32_t DNSTAT_MOUSE_CLEAR = 0x28;
constexpr uint32_t DNSTAT_ART_FLAGS = 48;
constexpr uint32_t DNSTAT_LIST_FORMAT = 17;
constexpr uint32_t DNSTAT_LATENCY_IMAGES = 3;
constexpr uint32_t DNSTAT_TEX_OP = 7;
constexpr uint32_t DNSTAT_TEX_ARGS = 384;
constexpr uint32_t DNSTAT_MATERIAL_FLAGS = 992;

constexpr uint32_t STCLOCK_CHILD_TEXT = 0;
constexpr uint32_t STCLOCK_TIMER = 0;
constexpr uint32_t STCLOCK_TEXT_STYLES = 0xa4000;
constexpr int32_t STCLOCK_TEXT_STYLE = 11;
constexpr uint32_t STCLOCK_FONT_FLAGS = 24;
constexpr uint32_t STCLOCK_LOCAL = 1;
// Values of the clock mode preference; others hide the clock.
constexpr uint32_t STCLOCK_SERVER = 2;
constexpr uint32_t STCLOCK_FLAG_UTC = 8;

void DnRealGetServer(ExeAddr* out) {
    MissionCliGetEnterTarget(out);
}

const DnStatSource s_realSource = {
    DownloadCancelAll, DownloadRequestManifest, DownloadIsActive, DownloadGetBytes,
    DownloadGetStatus, DownloadTrackBegin,      DownloadTrackEnd, GcGetPing,
    DnRealGetServer,
};
// Never null: DnStatSetSource puts the real table back when given null.
const DnStatSource* s_source = &s_realSource;

// The module's state: whether the indicator may show, and whether it began the downloader's
// background display (which it must end).
uint32_t s_allowed;
// Set when a tick begins the background display and cleared by DnStatEndDisplay, so begin and end
// calls stay paired.
uint32_t s_displayActive;
// Live indicators: the first creates the latency image list and the last releases it.
uint32_t s_instances;
HFrameImageList s_latencyImages;

// Keeps a copy of a coded text; false when the copy already held it. The copy's room is reused,
// so the texts these controls rebuild every second take from the heap only when they grow.
bool DnStatKeepText(std::u16string& kept, const char16_t* coded) {
    // The length covers the terminating words, so equal views mean equal coded texts and the kept
    // copy is complete.
    const std::u16string_view text(coded, TextCodedWords(coded));
    if (kept == text)
        return false;
    kept.assign(text);
    return true;
}

// May be called when no display runs. The flag is cleared before the call out, so a nested call
// does nothing.
void DnStatEndDisplay() {
    if (!s_displayActive)
        return;
    s_displayActive = 0;
    s_source->endDisplay();
}

// The indicator's frame. The latency image is the frame's own content, drawn in OnBuildLayers; the
// activity image is a child that OnTick shows and hides.
class CDnStat : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        if (!s_instances++) {
            const uint32_t imgDims[2] = {16, 16}, artDims[2] = {64, 16};
            s_latencyImages =
                FrameImgListCreate(DNSTAT_LIST_FORMAT, DNSTAT_TEX_OP, 0, imgDims, artDims,
                                   UiArtPath(DNSTAT_ART_LATENCY).path, DNSTAT_LATENCY_IMAGES);
        }
        const FrameId frame = ThisFrame();
        FrameMouseSetFlags(frame, DNSTAT_MOUSE_SET, DNSTAT_MOUSE_CLEAR);
        // Takes the current count as the baseline, so bytes received before this frame existed do
        // not count as new activity.
        s_source->getBytes(&m_bytes);
        FrameMsgRegister(frame, FRAME_MSG_TICK);

        HGrTexture texture =
            GrTextureCreateFromFile(UiArtPath(DNSTAT_ART_ACTIVITY).path, DNSTAT_ART_FLAGS);
        HGrMaterial material = GrMaterialCreate(1, &texture, &DNSTAT_TEX_OP, &DNSTAT_TEX_ARGS,
                                                nullptr, nullptr, DNSTAT_MATERIAL_FLAGS, 0);
        // The material keeps what it needs of the texture, so the local reference goes here; the
        // material's own goes once the child has been made.
        HandleRelease(texture);
        CtlImgImage image = {material, 1, 1, 0, 0, 16, 16};
        FrameId activity = FrameCreate(frame, DNSTAT_ACTIVITY_STYLES, DNSTAT_CHILD_ACTIVITY,
                                       CtlImgProc, &image, nullptr);
        if (material)
            HandleRelease(material);
        // Hidden to match m_shown, which starts at 0; OnTick calls FrameShow only when the two
        // states differ.
        FrameShow(activity, 0);
        FrameSetTimer(frame, DNSTAT_TIMER, DNSTAT_TIMER_SECONDS);
        // Gives a tooltip at once. The ping is still 0 here, so no latency image appears until the
        // timer has fetched one.
        UpdateTip();
    }

    void OnDestroy() override {
        FrameMsgUnregister(ThisFrame(), FRAME_MSG_TICK);
        // The list is tested as well, since creating it may have given null.
        if (!--s_instances && s_latencyImages) {
            HandleRelease(s_latencyImages);
            s_latencyImages = nullptr;
        }
    }

    void OnBuildLayers(const FrameContentLayersParams* params) override {
        // Image numbers 0 to 2 are drawable; DNSTAT_ICON_NONE is 3 and draws nothing.
        if (m_icon < DNSTAT_ICON_NONE && s_latencyImages && (params->layers & (1u << DNSTAT_LAYER)))
            FrameContentAddImage(ThisFrame(), &params->clientRect, s_latencyImages, m_icon,
                                 DNSTAT_LAYER, nullptr);
    }

    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer->code != DNSTAT_TIMER)
            return;
        // A timer fires once, so it is set again here or the ping would stop updating.
        FrameSetTimer(ThisFrame(), DNSTAT_TIMER, DNSTAT_TIMER_SECONDS);
        s_source->getPing(&m_ping, &m_averagePing);
        UpdateTip();
    }

    // Shows the activity image while downloads are pending, when the byte count moves, and for 3
    // seconds after. For example, if the last bytes come at 10 s and nothing is pending, it hides
    // on the first tick past 13 s, which also ends the background display. Without permission,
    // visible stays 0 and the image goes on the next tick.
    void OnTick(const FrameMsgTick* tick) override {
        m_seconds += tick->dt;
        uint32_t visible = 0;
        bool changed = false;
        uint32_t bytes = m_bytes;
        if (s_allowed) {
            const bool pending = s_source->hasPending();
            // The display is begun before the bytes are read, so the count below already belongs
            // to it. The seconds restart so that the image lingers even if the download ends
            // quickly.
            if (!s_displayActive && pending) {
                m_seconds = 0;
                s_displayActive = 1;
                s_source->beginDisplay(0, 0);
            }
            s_source->getBytes(&bytes);
            // Compares for any difference, so a count that drops back also counts as a change.
            changed = bytes != m_bytes;
            visible = changed || m_seconds <= DNSTAT_LINGER_SECONDS || pending ? 1 : 0;
        }
        if (visible != m_shown) {
            m_shown = visible;
            FrameShow(FrameGetChild(ThisFrame(), DNSTAT_CHILD_ACTIVITY), visible);
            if (!visible)
                DnStatEndDisplay();
        }
        if (changed) {
            m_seconds = 0;
            m_bytes = bytes;
            UpdateTip();
        }
    }

private:
    // Collects the current facts and applies only what differs: a new image number invalidates the
    // content so that OnBuildLayers runs again, and a new text replaces the tip.
    void UpdateTip() {
        DnStatTipFacts facts = {};
        facts.framesPerSecond = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_WINDOW);
        facts.ping = m_ping;
        facts.averagePing = m_averagePing;
        s_source->getServer(&facts.server);
        facts.bytes = m_bytes;
        uint32_t icon = DNSTAT_ICON_NONE;
        const char16_t* text = DnStatBuildTip(facts, &icon);
        const FrameId frame = ThisFrame();
        if (icon != m_icon) {
            m_icon = icon;
            FrameContentInvalidate(frame);
        }
        if (!text) {
            m_tip.clear();
            FrameClearTip(frame);
            return;
        }
        // The tip's frame is rebuilt from a fresh copy of its text: only a new text is worth it.
        if (!DnStatKeepText(m_tip, text))
            return;
        // The size is in bytes, terminating words included, hence the multiplication by the size
        // of a character.
        FrameSetTip(frame, 0, UiTipTextProc, const_cast<char16_t*>(text),
                    TextCodedWords(text) * sizeof(char16_t));
        const Vector2 offset = {0, 0};
        FrameSetTipPlacement(frame, DNSTAT_TIP_PLACEMENT, DNSTAT_TIP_ALIGNMENT, &offset);
    }

    uint32_t m_ping = 0;
    uint32_t m_averagePing = 0;
    uint32_t m_bytes = 0;
    uint32_t m_shown = 0;
    uint32_t m_icon = DNSTAT_ICON_NONE;
    // Infinity means no activity yet: adding tick times leaves it infinite, so the linger test
    // fails and the image does not show at start.
    float m_seconds = INFINITY;
    std::u16string m_tip;   // the coded text of the tip set last (empty: none)
};

// Two line breaks between the tooltip's paragraphs.
const char16_t* DnStatParagraph(const char16_t* text) {
    return TextConcat(TextConcat(text, DNSTAT_TEXT_LINE_BREAK), DNSTAT_TEXT_LINE_BREAK);
}

// The clock's frame: one text child that fills it, refreshed by a timer that sets itself again.
class CStClock : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId frame = ThisFrame();
        FrameId text = FrameCreate(frame, STCLOCK_TEXT_STYLES, STCLOCK_CHILD_TEXT, CtlTextProc,
                                   nullptr, nullptr);
        FrameSetTextStyle(text, STCLOCK_TEXT_STYLE);
        FrameMsgSend(text, CTLTEXT_MSG_SET_FONT_FLAGS, FrameMsgWord(STCLOCK_FONT_FLAGS), nullptr);
        // Clears all the mouse flags on the clock's frame.
        FrameMouseSetFlags(frame, 0, uint32_t(-1));
        FrameMsgRegister(frame, UI_MSG_PREF_VALUE);
        FrameMsgRegister(frame, FRAME_MSG_TICK);
        FrameSetTimer(frame, STCLOCK_TIMER, DNSTAT_TIMER_SECONDS);
    }

    void OnDestroy() override {
        FrameMsgUnregister(ThisFrame(), UI_MSG_PREF_VALUE);
        FrameMsgUnregister(ThisFrame(), FRAME_MSG_TICK);
    }

    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer->code != STCLOCK_TIMER)
            return;
        const FrameId frame = ThisFrame();
        // Set again before the mode is looked at, so polling goes on while the clock is hidden.
        FrameSetTimer(frame, STCLOCK_TIMER, DNSTAT_TIMER_SECONDS);
        const FrameId text = FrameGetChild(frame, STCLOCK_CHILD_TEXT);
        uint32_t flags = OsTimeGetLocaleFormat();
        uint64_t time;
        switch (PrefGetValue(STCLOCK_PREF_MODE)) {
            case STCLOCK_LOCAL:
                time = ExeTimeGetFileTime();
                break;
            case STCLOCK_SERVER:
                time = MissionCliGetServerTime();
                // The server's time is formatted as UTC, so the flag is added to the locale's
                // format only in this mode.
                flags |= STCLOCK_FLAG_UTC;
                break;
            default:
                // Hides only the text child; m_text keeps the last text, which is still in the
                // control when the clock returns.
                FrameShow(text, 0);
                return;
        }
        FrameShow(text, 1);
        // The text changes once a minute; setting it decodes it again.
        const char16_t* coded = ConstTimeFormatTimeOfDay(time, flags);
        if (DnStatKeepText(m_text, coded))
            CtlTextSetCodedText(text, coded);
    }

    void OnResize(FrameMsgLayout* layout) override {
        const Vector2 pos = {0, 0}, size = {layout->clientW, layout->clientH};
        FrameSetRect(FrameGetChild(ThisFrame(), STCLOCK_CHILD_TEXT), &pos, &size);
    }

    // The clock has no size of its own: it passes the available room to the text child and answers
    // with the child's ideal size.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const Vector2 max = {query->availW, query->availH};
        *query->size = FrameGetIdealSize(FrameGetChild(ThisFrame(), STCLOCK_CHILD_TEXT), &max);
    }

private:
    std::u16string m_text;   // the coded text the text control was given last
};

}   // namespace

// The table is kept by pointer, so it must outlive its use here.
void DnStatSetSource(const DnStatSource* source) {
    s_source = source ? source : &s_realSource;
}

const DnStatSource& DnStatGetSource() {
    return *s_source;
}

// Builds the paragraphs in a fixed order: frame rate, then ping, server and bytes where known. The
// current ping alone picks the image, not the average: 249 gives 0, 250 gives 1 and 750 gives 2.
const char16_t* DnStatBuildTip(const DnStatTipFacts& facts, uint32_t* icon) {
    const char16_t* text =
        TextEncodeParams(DNSTAT_TEXT_FRAME_RATE, TEXT_PARAM_NUM_FIRST, facts.framesPerSecond, 0);
    *icon = DNSTAT_ICON_NONE;
    if (facts.ping || facts.averagePing) {
        text = TextConcatParams(DnStatParagraph(text), DNSTAT_TEXT_PING, TEXT_PARAM_NUM_FIRST,
                                facts.ping, TEXT_PARAM_NUM_FIRST + 1, facts.averagePing, 0);
        *icon = facts.ping < DNSTAT_PING_FAST_MS ? 0 : facts.ping < DNSTAT_PING_SLOW_MS ? 1 : 2;
    }
    char16_t address[DNSTAT_ADDRESS_CHARS];
    if (DnStatServerText(facts.server, address)) {
        text = TextConcatParams(DnStatParagraph(text), DNSTAT_TEXT_SERVER, TEXT_PARAM_STR_FIRST,
                                address, 0);
    }
    if (facts.bytes) {
        const uint32_t bytes = facts.bytes;
        // Integer division cuts off the rest: 500 bytes read as 0 kilobytes and 1023999 as 999.
        // From 1024000 on there is one decimal: 2560000 gives 2 whole and 25 % 10 = 5, so 2.5.
        const char16_t* amount =
            bytes < 1024000
                ? TextEncodeParams(DNSTAT_TEXT_KILOBYTES, TEXT_PARAM_NUM_FIRST, bytes / 1024, 0)
                : TextEncodeParams(DNSTAT_TEXT_MEGABYTES, TEXT_PARAM_NUM_FIRST, bytes / 1024000,
                                   TEXT_PARAM_NUM_FIRST + 1, (bytes / 102400) % 10, 0);
        text = TextConcatParams(DnStatParagraph(text), DNSTAT_TEXT_NESTED, TEXT_PARAM_CODED_FIRST,
                                amount, 0);
    }
    return text;
}

// On false the buffer is left unwritten, so callers must test the result before using it.
bool DnStatServerText(const ExeAddr& server, char16_t text[DNSTAT_ADDRESS_CHARS]) {
    // The mission client's record holds an address once its first byte is set.
    if (!*reinterpret_cast<const uint8_t*>(&server))
        return false;
    ExeAddrToString(&server, text, DNSTAT_ADDRESS_CHARS, EXE_ADDR_FORMAT_ADDRESS);
    return true;
}

// Allowing starts nothing by itself; the next tick that finds a pending download begins the
// display. Forbidding ends the display at once, while the image is hidden by the next tick.
void DnStatAllow(uint32_t allowed) {
    s_allowed = allowed;
    if (!allowed)
        DnStatEndDisplay();
}

uint32_t DnStatProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlInstanceClassProc<CDnStat>(hdr, payload, out);
}

uint32_t StClockProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == UI_MSG_PREF_VALUE) {
        if (FrameBroadcastRead<UI_MSG_PREF_VALUE>(payload)->pref == STCLOCK_PREF_MODE) {
            // The running timer is replaced by one without delay, so a new mode shows at once and
            // not up to a second later. Changes to other preferences are dropped here.
            FrameKillTimer(hdr->frameId, STCLOCK_TIMER);
            FrameSetTimer(hdr->frameId, STCLOCK_TIMER, 0.0f);
        }
        return 0;
    }
    return UiCtlInstanceClassProc<CStClock>(hdr, payload, out);
}
