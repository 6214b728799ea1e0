// Window placement handles of the interface customisation, and the stat lines with their
// companions (title art, the small "+" button, small text).
//
// A handle waits (m_waitingForClientPosition, ticks registered) while its window has no size or
// after the window's preference changed elsewhere; Sync ends the wait as soon as the window can be
// followed. A drag or a key moves the window with the handle and saves its preference.
#include <algorithm>

#include "base/rtl/Assert.h"
#include "base/rtl/Str.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlBtn.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameText.h"
#include "engine/text/Text.h"
#include "qv/pref/Pref.h"
#include "qv/pref/PrefConst.h"
#include "qv/ui/Ui.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/options/UiOptions.h"

namespace {

// Lets the player place interface windows by hand, and lays out stat lines and small decorations.
// CUiPlace is a second frame under the same parent as its window, so one anchored position fits
// both: Sync copies it from window to handle, Follow from handle to window, and Save writes the
// window's to the preference. UiCtlPlaceProc hands the object the non-client and broadcast
// messages that have no operation of their own. A stat line is a parent with a name and a value
// child; the remaining procedures alter single messages of the class they build on.
constexpr uint32_t PLACE_HIT_MOVE = 12;
constexpr float PLACE_HANDLE_HALF = 4;
constexpr uint32_t PLACE_COLOR_FOCUSED = 0xffffff00;
constexpr uint32_t PLACE_COLOR = 0xffc8c8c8;
constexpr uint32_t PLACE_COLOR_OWN = 0x0f0f0f0f;
constexpr uint32_t TARGET_STYLE_NO_CENTRE = 0x800;

// The points of hit codes 4 to 11 in a w by h rect.
Vector2 HandlePoint(uint32_t code, float w, float h) {
    // y grows upward, so h is the top edge. Codes 4 to 7 are the corners and 8 to 11 the middles
    // of the sides: in a rect of 100 by 40, code 4 is at 0, 40, code 8 at 50, 40 and code 11, the
    // default case, at 0, 20. A code outside the range would also land on the point of 11.
    switch (code) {
        case 4:
            return {0, h};
        case 5:
            return {w, h};
        case 6:
            return {w, 0};
        case 7:
            return {0, 0};
        case 8:
            return {w / 2, h};
        case 9:
            return {w, h / 2};
        case 10:
            return {w / 2, 0};
        default:
            return {0, h / 2};
    }
}

// Keeps the child code of its window, not the window's frame, and looks the frame up on each use,
// so the window may be absent for a time.
class CUiPlace : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const UiPlaceCreate*>(createParam);
        ASSERT(param);
        m_targetCode = param->targetCode;
        m_pref = param->windowPref;
        // Read before this handle can save anything, as Restore needs the placement that
        // customisation began with.
        PrefGetWindow(m_pref, &m_opening);
        static constexpr uint32_t s_heard[] = {UI_MSG_OPTIONS_CUSTOMIZE_CLOSED,
                                               UI_MSG_OPTIONS_CUSTOMIZE_SHOWN, UI_MSG_PREF_WINDOW};
        for (uint32_t msg : s_heard)
            FrameMsgRegister(ThisFrame(), msg);
        // Either takes over the window's position now or starts the wait for it.
        Sync();
    }
    void OnTick(const FrameMsgTick*) override {
        // Ticks are registered only during a wait, so a tick at another time would mean that flag
        // and registration had come apart.
        ASSERT(m_waitingForClientPosition);
        Sync();
    }
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        if (!(params->layers & 1))
            return;
        const FrameId self = ThisFrame(), target = Target();
        const bool focused = FrameIsFocused(self);
        const uint32_t color = focused ? PLACE_COLOR_FOCUSED : PLACE_COLOR;
        const RectF own = FrameGetFrameRect(self);
        if (target) {
            const RectF rect = FrameGetFrameRect(target);
            // Content is drawn in the handle's own coordinates, so the handle's origin is taken
            // off: a window at 110 with its handle at 100 is outlined from 10.
            const RectF local = {rect.x0 - own.x0, rect.y0 - own.y0, rect.x1 - own.x0,
                                 rect.y1 - own.y0};
            FrameContentAddOutline(self, &local, color, 0xffffffff, 0, nullptr);
            const float dw = (rect.x1 - rect.x0) - (own.x1 - own.x0);
            const float dh = (rect.y1 - rect.y0) - (own.y1 - own.y0);
            // The handle's own rect is outlined too when the sizes differ by more than 8 units,
            // compared squared. Differences of 6 and 6 give 72 and draw it; 5 and 6 give 61 and do
            // not. Position plays no part.
            if (dw * dw + dh * dh > 64) {
                const RectF whole = {0, 0, own.x1 - own.x0, own.y1 - own.y0};
                FrameContentAddOutline(self, &whole, PLACE_COLOR_OWN, 0xffffffff, 0, nullptr);
            }
        }
        // The eight grips are drawn only with the focus, although HitTest finds them without it.
        if (focused)
            for (uint32_t code = 4; code <= 11; ++code) {
                const RectF handle = HandleRect(code);
                FrameContentAddOutline(self, &handle, color, 0xffffffff, 0, nullptr);
            }
    }
    void OnNcState(const FrameMsgNcState* state) {
        if (!state->clickElement)
            return;
        // The clicked handle takes the focus, so that key presses reach it and its grips are
        // drawn.
        FrameKeySetFocus(ThisFrame());
        m_hit = state->clickElement;
        // A value of 1 on the body, as opposed to a grip, puts the window back where it was when
        // customisation began.
        if (state->value == 1 && state->clickElement == PLACE_HIT_MOVE)
            Restore();
        // The focus colour and the grips are in the first layer, so that one alone is rebuilt.
        FrameContentInvalidateLayers(ThisFrame(), 1);
    }
    uint32_t HitTest(float x, float y) const {
        // x and y are relative to the handle's corner. The first match wins, so corners come
        // before sides where the squares overlap: in a handle 6 wide, x = 3 at the top edge lies
        // in the squares of 4, 5 and 8 and gives 4. A point in none of the squares moves the whole
        // window.
        for (uint32_t code = 4; code <= 11; ++code) {
            const RectF r = HandleRect(code);
            if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
                return code;
        }
        return PLACE_HIT_MOVE;
    }
    void OnMove(const FrameMsgMoved*) override {
        // During a wait the handle's rect is out of date or was never set, and following it would
        // carry the window to a wrong place.
        if (m_waitingForClientPosition)
            return;
        Follow();
        FrameContentInvalidateLayers(ThisFrame(), 1);
    }
    void OnKeyDown(const FrameMsgKey* key) override {
        // One key message moves the window by one pixel: with 0.5 units to a pixel and the window
        // 40 from its parent's left edge, token 30 gives 40.5. An unlisted token returns before
        // anything is moved or saved.
        float dx = 0, dy = 0;
        switch (key->token) {
            case 28:
                dy = -1;
                break;
            case 29:
                dx = -1;
                break;
            case 30:
                dx = 1;
                break;
            case 31:
                dy = 1;
                break;
            default:
                return;
        }
        const FrameId target = Target();
        if (!target)
            return;
        const float pixel = FrameGetUnitsPerPixel();
        FramePosition position;
        FrameGetPosition(target, &position);
        const RectF rect = FrameGetFrameRect(target);
        const RectF parent = FrameGetFrameRect(FrameGetParent(target));
        // The parent's corner is taken off because the position to set is relative to the parent,
        // while both rects are in a common space.
        const float pos[2] = {rect.x0 - parent.x0 + dx * pixel, rect.y0 - parent.y0 + dy * pixel};
        const float size[2] = {rect.x1 - rect.x0, rect.y1 - rect.y0};
        const Vector2 at = {pos[0], pos[1]}, dims = {size[0], size[1]};
        // The edge flags are worked out again for the new place, so they can change as the window
        // nears another edge. The handle gets the same rect and flags, which fits because both
        // frames have the same parent.
        FrameSetRectAnchored(target, &at, &dims, Anchor(target, pos, size));
        FrameSetRectAnchored(ThisFrame(), &at, &dims, Anchor(target, pos, size));
        Save();
    }
    // The end of a drag of the handle's non-client area.
    void OnDragEnd() {
        // The window has followed the handle through OnMove, so its position is the result of the
        // drag. Sync lays the handle back on it, and Save stores the window's position, not the
        // handle's.
        Sync();
        Save();
    }
    void OnWindowPref(const PrefMsgWindow* changed) {
        // Changes to other windows are ignored. So is a second change during the wait, as the tick
        // is already registered and Sync will read the position of that moment.
        if (changed->pref != m_pref || m_waitingForClientPosition)
            return;
        // The handle waits for a tick instead of reading the window here, as the window may not
        // have taken up the new preference yet. Until then OnMove does nothing, so the old handle
        // cannot pull the window back.
        m_waitingForClientPosition = 1;
        FrameMsgRegister(ThisFrame(), FRAME_MSG_TICK);
    }

private:
    // Zero when the window does not exist, which callers have to test for.
    FrameId Target() const { return FrameGetChild(FrameGetParent(ThisFrame()), m_targetCode); }
    RectF HandleRect(uint32_t code) const {
        const RectF own = FrameGetFrameRect(ThisFrame());
        // The grip is a square of 8 by 8 around the point, so at least half of it lies outside the
        // handle's rect.
        const Vector2 p = HandlePoint(code, own.x1 - own.x0, own.y1 - own.y0);
        return {p.x - PLACE_HANDLE_HALF, p.y - PLACE_HANDLE_HALF, p.x + PLACE_HANDLE_HALF,
                p.y + PLACE_HANDLE_HALF};
    }
    uint32_t Anchor(FrameId target, const float pos[2], const float size[2]) const {
        const RectF parent = FrameGetFrameRect(FrameGetParent(target));
        const float parentSize[2] = {parent.x1 - parent.x0, parent.y1 - parent.y0};
        // pos has to be relative to the parent, since it is judged against the parent's size.
        return UiEdgeFlagsNearest(pos, size, parentSize,
                                  FrameTestStyles(target, TARGET_STYLE_NO_CENTRE) ? 1 : 0);
    }

    // The handle takes the window's anchored rect once the window has a size.
    void Sync() {
        const FrameId target = Target();
        // A missing window is treated like one with an empty or inverted rect: there is nothing to
        // follow yet.
        const RectF rect = target ? FrameGetFrameRect(target) : RectF{};
        if (!target || rect.x1 <= rect.x0 || rect.y1 <= rect.y0) {
            // Registering only on the change into waiting keeps one registration for the one
            // unregistering below.
            if (!m_waitingForClientPosition)
                FrameMsgRegister(ThisFrame(), FRAME_MSG_TICK);
            m_waitingForClientPosition = 1;
            return;
        }
        FramePosition position;
        FrameGetPosition(target, &position);
        // The anchored position is copied, not just the present rect, so the handle stays tied to
        // the same edges as its window when the parent changes size.
        FrameSetPosition(ThisFrame(), &position);
        if (m_waitingForClientPosition)
            FrameMsgUnregister(ThisFrame(), FRAME_MSG_TICK);
        // Cleared only after the handle is in place: should setting the position send a move
        // message at once, OnMove still ignores it while the wait is ending.
        m_waitingForClientPosition = 0;
    }
    // The window follows the handle's new rect.
    void Follow() {
        const FrameId target = Target();
        if (!target)
            return;
        FramePosition position;
        // The reverse of the copy in Sync. It saves nothing, so a drag does not write the
        // preference at each step; OnDragEnd does so at the end.
        FrameGetPosition(ThisFrame(), &position);
        FrameSetPosition(target, &position);
    }
    void Save() {
        const FrameId target = Target();
        // Without a window there is no position to read, and the preference stays as it was.
        if (!target)
            return;
        FramePosition position;
        FrameGetPosition(target, &position);
        PrefWindow record;
        PrefWindowFromPosition(m_pref, &position, &record);
        PrefSetWindow(m_pref, record);
    }
    // The placement from when customisation began, with the window's visibility of now.
    void Restore() {
        PrefWindow record = m_opening;
        // Only the shown bit comes from the present. If the window was shown when customisation
        // began and is hidden now, the old bit is cleared and none is put back, so restoring does
        // not show it again. This needs PrefGetWindowVisible to answer with that bit or 0.
        record.flags = (record.flags & ~PREF_WINDOW_SHOWN) | PrefGetWindowVisible(m_pref);
        PrefSetWindow(m_pref, record);
        // The preference is restored even without a window. With one, the window is moved first,
        // because Sync then reads the handle's position from it.
        if (const FrameId target = Target()) {
            FramePosition position;
            PrefWindowToPosition(&record, &position);
            FrameSetPosition(target, &position);
        }
        Sync();
    }

    // Nonzero exactly while FRAME_MSG_TICK is registered; the two must change together.
    uint32_t m_waitingForClientPosition = 0;
    // The window's child code under the parent it shares with the handle.
    uint32_t m_targetCode = 0;
    uint32_t m_hit = 0;
    uint32_t m_pref = 0;
    PrefWindow m_opening = {};
};

}   // namespace

uint32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            query->baseProc = CtlDefProc;
            *query->styles |= FRAME_STYLE_POPUP;
            break;
        }
        case UI_MSG_OPTIONS_CUSTOMIZE_CLOSED:
            // The object goes with its frame, so nothing of it may be used after this call.
            FrameDestroy(hdr->frameId);
            return 0;
        case UI_MSG_OPTIONS_CUSTOMIZE_SHOWN:
            FrameShow(hdr->frameId, FrameBroadcastRead<UI_MSG_OPTIONS_CUSTOMIZE_SHOWN>(payload));
            return 0;
        case UI_MSG_PREF_WINDOW:
            UiCtlInstanceGet<CUiPlace>(hdr)->OnWindowPref(
                FrameBroadcastRead<UI_MSG_PREF_WINDOW>(payload));
            return 0;
        case FRAME_MSG_FRAME_HIT: {
            const auto* hit = static_cast<const FrameMsgHitTest*>(payload);
            // Only a result of 1 is refined into a grip or the body; a different result stands as
            // it is.
            if (*hit->result == 1)
                *hit->result = UiCtlInstanceGet<CUiPlace>(hdr)->HitTest(hit->x, hit->y);
            return 0;
        }
        case FRAME_MSG_NC_STATE:
            UiCtlInstanceGet<CUiPlace>(hdr)->OnNcState(
                static_cast<const FrameMsgNcState*>(payload));
            break;
        // A move and a resize end alike, since one anchored position holds both place and size.
        // The class below still gets the message.
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_RESIZE_END:
            UiCtlInstanceGet<CUiPlace>(hdr)->OnDragEnd();
            break;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiPlace>(hdr, payload, out);
}

// Stat lines

namespace {

enum : uint32_t {
    STAT_CHILD_NAME = 0,
    STAT_CHILD_VALUE = 1,
};
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t TEXT_NEGATIVE_NUMBER = 5;
constexpr float STAT_GAP = 5;

// A row with the name at the left and the value at the right. Both children refuse the mouse,
// which leaves it to the row itself.
class CUiStat : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId name =
            FrameCreate(ThisFrame(), 0x80300, STAT_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        const uint32_t color = UI_COLOR_TEXT_HIGHLIGHT;
        FrameMsgSend(name, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color), nullptr);
        FramePushClass(name, UiCtlNoHitProc, 0);
        const FrameId value =
            FrameCreate(ThisFrame(), 0, STAT_CHILD_VALUE, UiCtlStatValueProc, nullptr, nullptr);
        FramePushClass(value, UiCtlNoHitProc, 0);
    }
    void OnGetInsets(RectF* insets) override { *insets = {0, 2, 0, 2}; }
    void OnResize(FrameMsgLayout* layout) override {
        const Vector2 max = {layout->clientW, layout->clientH};
        // The value is measured first and keeps its full width at the right; the name gets the
        // rest. In a client area 100 wide, a value of 23 stands at 77 and the name may use 77. A
        // value wider than the area leaves the name 0 instead of a negative width.
        const Vector2 value = FrameGetIdealSize(Child(STAT_CHILD_VALUE), &max);
        const Vector2 valuePos = {layout->clientW - value.x, (layout->clientH - value.y) / 2};
        FrameSetRect(Child(STAT_CHILD_VALUE), &valuePos, &value);
        const Vector2 nameMax = {std::max(0.0f, layout->clientW - value.x), layout->clientH};
        const Vector2 name = FrameGetIdealSize(Child(STAT_CHILD_NAME), &nameMax);
        const Vector2 namePos = {0, (layout->clientH - name.y) / 2};
        FrameSetRect(Child(STAT_CHILD_NAME), &namePos, &name);
    }
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        // Each child is measured as if it had the whole space, then the widths are added with the
        // gap: a name of 40 and a value of 23 give 68. The taller one sets the height.
        const Vector2 max = {query->availW, query->availH};
        const Vector2 value = FrameGetIdealSize(Child(STAT_CHILD_VALUE), &max);
        const Vector2 name = FrameGetIdealSize(Child(STAT_CHILD_NAME), &max);
        *query->size = {name.x + STAT_GAP + value.x, std::max(name.y, value.y)};
    }
    FrameId Child(uint32_t code) const { return FrameGetChild(ThisFrame(), code); }
};

}   // namespace

void UiCtlStatSetNumber(FrameId stat, int32_t number) {
    // A negative number is passed without its sign, which the second text has to supply. Unsigned
    // subtraction keeps this defined for the lowest value too: -5 gives 5, and -2147483648 gives
    // 2147483648, which int32_t could not hold.
    const char16_t* text =
        number >= 0 ? TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, uint32_t(number), 0)
                    : TextEncodeParams(TEXT_NEGATIVE_NUMBER, TEXT_PARAM_NUM_FIRST,
                                       uint32_t(0) - uint32_t(number), 0);
    CtlTextSetCodedText(FrameGetChild(stat, STAT_CHILD_VALUE), text);
}

uint32_t UiCtlStatProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case UI_STAT_MSG_SET_NAME:
            ASSERT_TEXT(payload, "codedName");
            CtlTextSetCodedText(FrameGetChild(hdr->frameId, STAT_CHILD_NAME),
                                static_cast<const char16_t*>(payload));
            return 0;
        case UI_STAT_MSG_SET_VALUE:
            ASSERT_TEXT(payload, "codedText");
            CtlTextSetCodedText(FrameGetChild(hdr->frameId, STAT_CHILD_VALUE),
                                static_cast<const char16_t*>(payload));
            return 0;
        case UI_STAT_MSG_SET_NUMBER:
            // The message carries an unsigned word; the cast turns it back into a signed number,
            // so -5 arrives as -5.
            UiCtlStatSetNumber(hdr->frameId, int32_t(FrameMsgValue(payload)));
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CUiStat>(hdr, payload, out);
}

// The value: the number's frame art behind it, at least 23 wide.
static uint32_t UiCtlStatValueArtProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_INSETS) {
        // The frame art has to fill in the insets before the bottom one can be reduced by 2; a
        // bottom inset of 5 would become 3.
        const uint32_t result = UiCtlFrameArtProc(hdr, payload, out);
        static_cast<RectF*>(out)->y0 -= 2;
        return result;
    }
    return UiCtlFrameArtProc(hdr, payload, out);
}

uint32_t UiCtlStatValueProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            query->baseProc = CtlTextProc;
            *query->styles |= 0xa4000;
            break;
        }
        case FRAME_MSG_CREATE: {
            // The class below runs first, because the text control must exist before it can take a
            // colour and the settings after it. Its result is kept for the return.
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            const uint32_t color = UI_COLOR_TEXT_SELECTABLE;
            FrameMsgSend(hdr->frameId, CTLTEXT_MSG_SET_COLOR, const_cast<uint32_t*>(&color),
                         nullptr);
            CtlMsgSet75(hdr->frameId, 64);
            FramePushClass(hdr->frameId, UiCtlStatValueArtProc, 0);
            return result;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            Vector2* size = static_cast<const FrameMsgIdealSize*>(payload)->size;
            // Gives short numbers a common width: a text 12 wide is reported as 23, one 30 wide
            // stays 30.
            size->x = std::max(size->x, 23.0f);
            return result;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlTitleArtProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        // Keeps a strip of 20 at the top for the title. The class below is not asked, so no insets
        // of its own are added.
        case FRAME_MSG_INSETS:
            *static_cast<RectF*>(out) = {0, 0, 0, 20};
            return 0;
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            // The strip lies outside the client area, so art and text are placed by the frame
            // rect.
            const RectF frame = params->frameRect;
            if (params->layers & 1) {
                // In a frame 200 wide and 100 high the art runs from 5 to 195 across and from 80
                // to 112 upward. It is thus 32 high, like the art itself, and rises 12 above the
                // frame.
                const RectF rect = {frame.x0 + 5, frame.y1 - 20, frame.x1 - 5, frame.y1 + 12};
                const uint32_t dims[2] = {128, 32};
                FrameContentAddArtFrame(hdr->frameId, &rect, UiArtPath(UI_ART_TITLE).path, dims, 7,
                                        18, 0, nullptr);
            }
            if (params->layers & 8) {
                const char16_t* title = FrameGetTitle(hdr->frameId);
                // The text stays inside the strip and 32 in from each side: from 32 to 168 across
                // in a frame 200 wide.
                const RectF rect = {frame.x0 + 32, frame.y1 - 20, frame.x1 - 32, frame.y1};
                FrameContentAddText(hdr->frameId, title, uint32_t(StrLen(title)), &rect, 16, 20, 0,
                                    UI_COLOR_TITLE, nullptr, nullptr, 3);
            }
            break;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlPlusBtnProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            query->baseProc = UiCtlBtnProc;
            query->baseFlags = UI_BTN_CHECK_BOX;
            *query->styles |= UI_BTN_STYLE_ART;
            break;
        }
        case FRAME_MSG_CREATE: {
            // The button has to be created by the class below before its text can be set.
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            CtlBtnSetText(hdr->frameId, u"+");
            return result;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const uint32_t result = FrameMsgCallBase(hdr, payload, out);
            // Adds 16 to the width that the button class has just written, so the order of the two
            // steps matters.
            static_cast<const FrameMsgIdealSize*>(payload)->size->x += 16;
            return result;
        }
        default:
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiCtlSmallTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Builds on the text control and sets text style 3 on the frame. The lambda captures nothing
    // and works on the frame it is given.
    return UiCtlOverProc(hdr, payload, out, CtlTextProc,
                         [](FrameId frameId) { FrameSetTextStyle(frameId, 3); });
}
