// The mission progress frame of the HUD: one entry per progress bar that the mission client
// announces, a bar with a line of text under it in a frame wider than tall, upright bars side by
// side in one taller than wide, growing away from the screen edge the frame is nearest to.
// Values and texts are read from the mission client on every change, never cached.
#include <cmath>

#include "base/rtl/Assert.h"
#include "base/rtl/Log.h"
#include "engine/controls/CtlProgress.h"
#include "engine/controls/CtlText.h"
#include "engine/text/Text.h"
#include "qv/mission/MissionCli.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/controls/UiProgress.h"
#include "qv/ui/controls/UiTip.h"
#include "qv/ui/game/hud/GmHud.h"

namespace {

// ENTRY_CHILD_BAR and BAR_CHILD_PROGRESS are both 0 without clashing, since they are looked up
// under different parents.
enum : uint32_t {
    ENTRY_CHILD_BAR = 0,
    ENTRY_CHILD_TEXT = 1,
    BAR_CHILD_PROGRESS = 0,
    ENTRY_STYLES = 0x100,
    BAR_STYLES = 0x300,
    TEXT_STYLES = 0x80300,
    PROGRESS_STYLES = 0x80,
    // Sent by the frame to its entries and by an entry to its bar, with the orientation as its
    // value.
    PROGRESS_MSG_ORIENTATION = FRAME_MSG_EX,
    ENTRY_ART = 143005,
    ENTRY_ART_LAYER = 7,
    // The one map whose bars glide to each new value instead of jumping.
    SMOOTH_MAP_ID = 467,
};
// Steps that stand for a full bar: a fill of 0.25 is sent as 512.
constexpr uint32_t PROGRESS_RANGE = 2048;
// The count of orientations, used as an exclusive upper bound in the assertions.
constexpr uint32_t MISSION_PROGRESS_ORIENTATIONS = 2;   // 0 across with text, 1 upright
constexpr float ROW_GAP = 3;
constexpr float COLUMN_GAP = 2;
// A bar asks for the length on offer but not for less than this: offered 100 it asks for 150,
// offered 400 it asks for 400.
constexpr float BAR_LENGTH_MIN = 150;
constexpr float BAR_THICKNESS = 16;
constexpr float SMOOTH_SECONDS = 0.5f;
constexpr float FADE_IN_SECONDS = 0.2f;
constexpr float FADE_OUT_SECONDS = 0.4f;

// Where a rectangle lies against the screen: its centre above and left of the screen's.
struct ScreenSide {
    // Both flags are 0 or 1. The initial zeros mean lower right, so a first Update for a rectangle
    // lying there reports no change.
    uint32_t upper = 0;
    uint32_t left = 0;
    bool Update(const RectF& rect, Vector2 screen) {
        // y grows upward, so the larger centre is the higher one. Both comparisons are strict: a
        // centre exactly in the middle counts as lower and right. On a screen of 1920 by 1080 a
        // centre at (400, 900) gives upper 1 and left 1.
        const ScreenSide next = {(rect.y0 + rect.y1) / 2 > screen.y / 2 ? 1u : 0u,
                                 (rect.x0 + rect.x1) / 2 < screen.x / 2 ? 1u : 0u};
        const bool changed = next.upper != upper || next.left != left;
        *this = next;
        return changed;
    }
};

// The id is copied out, so the pointer has to hold only during creation; Add passes the address of
// its own parameter.
uint32_t ProgressIdFrom(const void* createParam, const char* what) {
    ASSERT_TEXT(createParam, what);
    return *static_cast<const uint32_t*>(createParam);
}

// ---- The bar ----
class CMissionProgressBar : public UiCtlInstance {
public:
    // The progress control must exist and know its maximum before Update sends it a value. In
    // smooth mode the shown fill starts at 0, so the bar glides up from empty.
    void OnCreate(void* createParam) override {
        m_id = ProgressIdFrom(createParam, "msg.createParam");
        const FrameId frame = ThisFrame();
        FrameMouseSetFlags(frame, 0, uint32_t(-1));
        const FrameId progress = FrameCreate(frame, PROGRESS_STYLES, BAR_CHILD_PROGRESS,
                                             UiCtlProgressMissionProc, nullptr, nullptr);
        FrameMsgSend(progress, CTL_PROGRESS_MSG_SET_MAXIMUM, FrameMsgWord(PROGRESS_RANGE), nullptr);
        m_smooth = MissionCliGetMapId() == SMOOTH_MAP_ID;
        Update();
        FrameMsgRegister(frame, UI_MSG_MISSION_PROGRESS_CHANGED);
        if (m_smooth)
            FrameMsgRegister(frame, FRAME_MSG_TICK);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        switch (m_orientation) {
            case 0:
                *query->size = {std::max(BAR_LENGTH_MIN, query->availW), BAR_THICKNESS};
                break;
            case 1:
                *query->size = {BAR_THICKNESS, std::max(BAR_LENGTH_MIN, query->availH)};
                break;
            default:
                ASSERT_NO_CASE(m_orientation);
        }
    }
    void OnResize(FrameMsgLayout* layout) override {
        if (const FrameId progress = FrameGetChild(ThisFrame(), BAR_CHILD_PROGRESS)) {
            const Vector2 pos = {0, 0};
            const Vector2 size = {layout->clientW, layout->clientH};
            FrameSetRect(progress, &pos, &size);
        }
    }
    // Steps toward the target that the previous Update stored; the Update that follows sends the
    // new shown fill and fetches a fresh target for the next tick.
    void OnTick(const FrameMsgTick* tick) override {
        if (!m_smooth)
            return;
        SmoothStep(tick->dt);
        Update();
    }

    // Changes the ideal size, whose long side moves from x to y, and therefore has the size asked
    // for again.
    void SetOrientation(uint32_t orientation) {
        ASSERT(orientation < MISSION_PROGRESS_ORIENTATIONS);
        if (orientation == m_orientation)
            return;
        m_orientation = orientation;
        FrameInvalidateSize(ThisFrame());
    }
    uint32_t Id() const { return m_id; }

    // A critically damped glide of the shown fill toward the target.
    void SmoothStep(float dt) {
        // A shorter SMOOTH_SECONDS gives a larger omega and a quicker glide; 0.5 seconds give 4.
        const float omega = 2 / SMOOTH_SECONDS;
        const float x = omega * dt;
        // The reciprocal of the series for e^x up to its cubic term, which approximates e^-x. For
        // a dt of zero or more it stays above 0 and at most 1, so a long tick damps the motion
        // instead of blowing it up.
        const float f = 1 / (1 + x + x * x / 2 + x * x * x / 6);
        const float d = m_shown - m_target;
        const float t = dt * (m_velocity + omega * d);
        // From rest at 0 toward 1 with a dt of 0.1: x is 0.4, f about 0.671, d is -1 and t is
        // -0.4, so the shown fill becomes about 0.061 and the velocity about 1.07.
        m_shown = m_target + f * (d + t);
        m_velocity = f * (m_velocity - omega * t);
    }

    // A bar whose record has gone keeps what it shows and stops moving by itself.
    void Update() {
        const FrameId progress = FrameGetChild(ThisFrame(), BAR_CHILD_PROGRESS);
        if (!progress)
            return;
        MissionProgressData data;
        if (!MissionCliProgressGet(m_id, &data)) {
            // With the target at the shown fill and no velocity, SmoothStep leaves the fill where
            // it is; the zero rate below stops the progress control from running on.
            m_target = m_shown;
            m_velocity = 0;
            const float stop = 0;
            FrameMsgSend(progress, CTL_PROGRESS_MSG_SET_INCREMENTS_PER_SEC,
                         const_cast<float*>(&stop), nullptr);
            return;
        }
        float fill = data.fill;
        // In smooth mode the record sets the target and the value sent is the gliding fill.
        // Otherwise the fill is sent as it is, and the rate below lets the control advance by
        // itself between changes.
        if (m_smooth) {
            m_target = data.fill;
            fill = m_shown;
        } else {
            m_shown = m_target = fill;
        }
        // A negative fill would wrap to a huge number in the unsigned conversion below.
        fill = std::max(fill, 0.0f);
        FrameMsgSend(progress, CTL_PROGRESS_MSG_SET_CURRENT,
                     FrameMsgWord(uint32_t(std::lround(fill * PROGRESS_RANGE))), nullptr);
        if (!m_smooth) {
            // The record's rate is in fills per second: 0.01 becomes 20.48 steps per second.
            // Smooth mode leaves it out, as the ticks move that bar.
            const float rate = data.rate * PROGRESS_RANGE;
            FrameMsgSend(progress, CTL_PROGRESS_MSG_SET_INCREMENTS_PER_SEC,
                         const_cast<float*>(&rate), nullptr);
        }
        FrameMsgSend(progress, UI_PROGRESS_MISSION_MSG_ARROWS, FrameMsgWord(data.style), nullptr);
        FrameMsgSend(progress, UI_PROGRESS_MISSION_MSG_FILL_COLOR, &data.fillColor, nullptr);
        FrameMsgSend(progress, UI_PROGRESS_MISSION_MSG_BORDER_COLOR, &data.borderColor, nullptr);
    }

private:
    uint32_t m_id = 0;
    uint32_t m_orientation = 0;
    bool m_smooth = false;
    // Fill as last displayed, a fraction of the full bar like m_target; m_velocity is its change
    // per second. Outside smooth mode it equals the target after an update.
    float m_shown = 0;
    float m_target = 0;
    float m_velocity = 0;
};

uint32_t MissionProgressBarProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Without an instance in the slot there is nothing to address, so such messages go straight to
    // the class procedure.
    if (hdr->param && *hdr->param) {
        auto* bar = UiCtlInstanceGet<CMissionProgressBar>(hdr);
        if (hdr->msgId == PROGRESS_MSG_ORIENTATION) {
            bar->SetOrientation(FrameMsgValue(payload));
            return 0;
        }
        if (hdr->msgId == UI_MSG_MISSION_PROGRESS_CHANGED) {
            // The broadcast names one progress id and is heard by the bars of other entries too.
            // The entry registers for it separately and refreshes its text, while the bar
            // refreshes its fill and colours.
            if (FrameBroadcastRead<UI_MSG_MISSION_PROGRESS_CHANGED>(payload)->value == bar->Id())
                bar->Update();
            return 0;
        }
    }
    return UiCtlInstanceClassProc<CMissionProgressBar>(hdr, payload, out);
}

// ---- The text under a bar ----
uint32_t MissionProgressTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlTextProc;
            return 0;
        // Answered here in place of the text control, which handles the messages that reach the
        // default case.
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {5, 2, 5, 5};
            return 0;
        default:
            return FrameMsgCallBase(hdr, payload, out);
    }
}

// ---- An entry: the bar and its text ----
class CMissionProgressEntry : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        m_id = ProgressIdFrom(createParam, "msg.createParam");
        const FrameId frame = ThisFrame();
        FrameCreate(frame, BAR_STYLES, ENTRY_CHILD_BAR, MissionProgressBarProc, &m_id, nullptr);
        FrameCreate(frame, TEXT_STYLES, ENTRY_CHILD_TEXT, MissionProgressTextProc, nullptr,
                    nullptr);
        // The result is ignored on purpose: an entry at the lower right reports no change, yet its
        // tip must still be placed once.
        m_side.Update(FrameGetFrameRect(frame), FrameGetScreenSize());
        PlaceTip();
        UpdateText();
        FrameMsgRegister(frame, UI_MSG_MISSION_PROGRESS_CHANGED);
    }
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        // The art belongs to the layer of the lowest bit; a request without that bit adds nothing.
        if (!(params->layers & 1))
            return;
        const uint32_t dims[2] = {32, 32};
        FrameContentAddArtFrame(ThisFrame(), &params->clientRect, UiArtPath(ENTRY_ART).path, dims,
                                7, 18, ENTRY_ART_LAYER, nullptr);
    }
    void OnMove(const FrameMsgMoved*) override {
        // The tip placement depends on the side, so a move that stays on the same side has nothing
        // to redo.
        if (!m_side.Update(FrameGetFrameRect(ThisFrame()), FrameGetScreenSize()))
            return;
        PlaceTip();
        FrameInvalidateLayout(ThisFrame());
    }
    void OnResize(FrameMsgLayout* layout) override {
        RectF margins = {0, 0, layout->clientW, layout->clientH};
        const FrameId text = FrameGetChild(ThisFrame(), ENTRY_CHILD_TEXT);
        // The text must be placed first: it takes its strip at the bottom out of the margins, and
        // the bar fills the rest. In an entry 36 high a text of 20 leaves 16 for the bar. Upright,
        // the text is skipped and the bar gets the whole area.
        if (m_orientation == 0 && text)
            FrameMarginsPlace(text,
                              FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT,
                              &margins, nullptr);
        if (const FrameId bar = FrameGetChild(ThisFrame(), ENTRY_CHILD_BAR))
            FrameMarginsPlace(bar, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        const Vector2 bar = IdealOf(ENTRY_CHILD_BAR, query->availW, query->availH);
        // Across, a text 20 high over a bar of 16 asks for 36 at the width on offer. Upright, the
        // entry is as wide as its bar and takes the height on offer.
        if (m_orientation == 0) {
            const Vector2 text = IdealOf(ENTRY_CHILD_TEXT, query->availW, query->availH);
            *query->size = {query->availW, text.y + bar.y};
        } else {
            *query->size = {bar.x, query->availH};
        }
    }

    void SetOrientation(uint32_t orientation) {
        ASSERT(orientation < MISSION_PROGRESS_ORIENTATIONS);
        // The frame sends the orientation at each of its layouts; without this return each one
        // would invalidate the layout and size of the entry again.
        if (orientation == m_orientation)
            return;
        m_orientation = orientation;
        const FrameId frame = ThisFrame();
        // The bar and the text switch before the size is invalidated, so that the next measurement
        // sees the bar's new direction and the text hidden or shown.
        if (const FrameId bar = FrameGetChild(frame, ENTRY_CHILD_BAR))
            FrameMsgSend(bar, PROGRESS_MSG_ORIENTATION, FrameMsgWord(orientation), nullptr);
        if (const FrameId text = FrameGetChild(frame, ENTRY_CHILD_TEXT))
            FrameShow(text, orientation == 0);
        FrameInvalidateLayout(frame);
        FrameInvalidateSize(frame);
    }
    uint32_t Id() const { return m_id; }

    // A record that has gone leaves the text as it was.
    void UpdateText() {
        MissionProgressData data;
        if (!MissionCliProgressGet(m_id, &data))
            return;
        // Text and tooltip are handled apart: a missing text is logged and leaves the old line, a
        // missing tooltip leaves the old tip.
        if (!data.codedContentText) {
            LogMsg(2, "MissionProgressEntryUpdateText: bar %u has no text", m_id);
        } else if (const FrameId text = FrameGetChild(ThisFrame(), ENTRY_CHILD_TEXT)) {
            CtlTextSetCodedText(text, data.codedContentText);
        }
        if (data.tooltip)
            FrameSetTip(ThisFrame(), 0, UiTipTextProc, const_cast<char16_t*>(data.tooltip),
                        TextCodedWords(data.tooltip) * sizeof(char16_t));
    }

private:
    Vector2 IdealOf(uint32_t code, float w, float h) {
        // A child that is absent or hidden takes no room.
        const FrameId child = FrameGetChild(ThisFrame(), code);
        if (!child || !FrameIsShown(child))
            return {0, 0};
        const Vector2 max = {w, h};
        return FrameGetIdealSize(child, &max);
    }
    // Swaps the two placement values with the half of the screen the entry lies in; the vertical
    // side plays no part.
    void PlaceTip() {
        const Vector2 offset = {0, 0};
        if (m_side.left)
            FrameSetTipPlacement(ThisFrame(), 12, 10, &offset);
        else
            FrameSetTipPlacement(ThisFrame(), 10, 12, &offset);
    }

    uint32_t m_id = 0;
    uint32_t m_orientation = 0;
    ScreenSide m_side;
};

uint32_t MissionProgressEntryProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->param && *hdr->param) {
        auto* entry = UiCtlInstanceGet<CMissionProgressEntry>(hdr);
        if (hdr->msgId == PROGRESS_MSG_ORIENTATION) {
            entry->SetOrientation(FrameMsgValue(payload));
            return 0;
        }
        if (hdr->msgId == UI_MSG_MISSION_PROGRESS_CHANGED) {
            if (FrameBroadcastRead<UI_MSG_MISSION_PROGRESS_CHANGED>(payload)->value == entry->Id())
                entry->UpdateText();
            return 0;
        }
    }
    return UiCtlInstanceClassProc<CMissionProgressEntry>(hdr, payload, out);
}

// ---- The frame ----
class CMissionProgress : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId frame = ThisFrame();
        FrameMouseSetFlags(frame, 0, uint32_t(-1));
        FrameMsgRegister(frame, UI_MSG_MISSION_PROGRESS_ADDED);
        FrameMsgRegister(frame, UI_MSG_MISSION_PROGRESS_REMOVING);
    }
    void OnMove(const FrameMsgMoved* moved) override {
        const RectF rect = {moved->x, moved->y, moved->x + moved->w, moved->y + moved->h};
        // Position and size here are relative to the parent, so the side is judged against the
        // parent's size, where an entry uses the screen. A new side changes the edge the entries
        // start from, hence the new layout.
        if (m_side.Update(rect, {moved->parentW, moved->parentH}))
            FrameInvalidateLayout(ThisFrame());
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        *query->size = {query->availW, query->availH};
    }
    void OnResize(FrameMsgLayout* layout) override {
        const float w = layout->clientW;
        const float h = layout->clientH;
        // A square frame counts as upright.
        const bool across = h < w;
        // The edge at which the following entry begins. Across it starts at the top or at the
        // bottom, upright at the left or at the right, and it moves away from that edge with each
        // entry.
        float next = across ? (m_side.upper ? h : 0) : (m_side.left ? 0 : w);
        for (FrameId child = FrameGetRelative(ThisFrame(), FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(ThisFrame(), FRAME_REL_CHILD_NEXT, child)) {
            // Must come before the measurement below, because the ideal size of an entry depends
            // on its orientation.
            FrameMsgSend(child, PROGRESS_MSG_ORIENTATION, FrameMsgWord(across ? 0 : 1), nullptr);
            // The stacking direction is offered as 0, as the entry finds that extent from its own
            // contents: the text and the bar across, the bar's thickness upright.
            const Vector2 max = {across ? w : 0, across ? 0 : h};
            const Vector2 size = FrameGetIdealSize(child, &max);
            Vector2 pos;
            if (across) {
                pos.x = m_side.left ? 0 : w - size.x;
                // In a frame 200 high on the upper side, entries 36 high land at y 164 and 125,
                // with the gap of 3 between them. On the lower side they land at 0 and 39.
                if (m_side.upper) {
                    pos.y = next - size.y;
                    next = pos.y - ROW_GAP;
                } else {
                    pos.y = next;
                    next = pos.y + size.y + ROW_GAP;
                }
            } else {
                pos.y = m_side.upper ? h - size.y : 0;
                // In a frame 100 wide on the right side, entries 16 wide land at x 84 and 66, with
                // the gap of 2 between them. On the left side they land at 0 and 18.
                if (m_side.left) {
                    pos.x = next;
                    next = pos.x + size.x + COLUMN_GAP;
                } else {
                    pos.x = next - size.x;
                    next = pos.x - COLUMN_GAP;
                }
            }
            FrameSetRect(child, &pos, &size);
        }
    }

    // The progress id is the child code, so an id announced twice finds its entry and fades it in
    // again instead of making a second one.
    void Add(uint32_t id) {
        const FrameId frame = ThisFrame();
        FrameId entry = FrameGetChild(frame, id);
        if (!entry) {
            entry = FrameCreate(frame, ENTRY_STYLES, id, MissionProgressEntryProc, &id, nullptr);
            // A new entry is made invisible at once, so that it does not show at full opacity
            // before the fade begins.
            FrameSetOpacity(entry, 0);
        }
        FrameFade(entry, 0, 1, FADE_IN_SECONDS, 0);
    }
    // An id without an entry is ignored.
    void Remove(uint32_t id) {
        if (const FrameId entry = FrameGetChild(ThisFrame(), id))
            FrameFade(entry, 1, 0, FADE_OUT_SECONDS, 1);
    }

private:
    ScreenSide m_side;
};

}   // namespace

uint32_t MissionProgressProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The added and removing broadcasts need the instance that holds Add and Remove; without one
    // they go on to the class procedure like other messages.
    if (hdr->param && *hdr->param) {
        auto* frame = UiCtlInstanceGet<CMissionProgress>(hdr);
        if (hdr->msgId == UI_MSG_MISSION_PROGRESS_ADDED) {
            frame->Add(FrameBroadcastRead<UI_MSG_MISSION_PROGRESS_ADDED>(payload)->value);
            return 0;
        }
        if (hdr->msgId == UI_MSG_MISSION_PROGRESS_REMOVING) {
            frame->Remove(FrameBroadcastRead<UI_MSG_MISSION_PROGRESS_REMOVING>(payload)->value);
            return 0;
        }
    }
    return UiCtlInstanceClassProc<CMissionProgress>(hdr, payload, out);
}
