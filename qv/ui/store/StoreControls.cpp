// The small controls every store page shares: the edit fields' filter, the store button, the
// dialog art, the focus glow, the badge and the flying item.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/rtl/Math.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlEdit.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrModel.h"
#include "engine/text/Text.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/store/Store.h"
#include "qv/ui/store/StoreInt.h"

namespace {
// Characters the store's servers take for markup: they never reach an edit field.
bool StoreFilteredChar(char16_t ch) {
    return ch == u'<' || ch == u'>';
}
}   // namespace

// Sits on top of the edit field's own class. A filtered character is answered with 0 and not
// handed to the base, so the field never learns of it; every other message goes on unchanged.
uint32_t StoreInputFilterProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CHAR &&
        StoreFilteredChar(static_cast<const FrameMsgChar*>(payload)->ch))
        return 0;
    return FrameMsgCallBase(hdr, payload, out);
}

// Creates the labelled edit first and pushes the filter afterwards, so the filter stands above the
// edit's class and sees a character before it.
FrameId StoreCreateField(FrameId parent, uint32_t childCode, uint32_t editStyles, uint32_t chars,
                         const char16_t* label) {
    // A local passed by address, so it holds good only until this function returns.
    UiLabelledEditCreate edit = {editStyles, label};
    const FrameId field = FrameCreate(parent, 0, childCode, UiCtlLabelledEditProc, &edit, nullptr);
    // The limit sent is one more than the caller's count: for chars = 20 the message carries 21.
    CtlMsgSendValue(field, CTL_EDIT_MSG_SET_MAX_CHARS, chars + 1);
    FramePushClass(field, StoreInputFilterProc, 0);
    return field;
}

// ---- The store button ----

namespace {

// The tab bits come from the store's header and the NAV bits are set here, but all are tested in
// the same style word, so no two may share a bit.
enum : uint32_t {
    BUTTON_STYLE_TAB = STORE_BUTTON_TAB,
    BUTTON_STYLE_LEFT_TAB = STORE_BUTTON_LEFT_TAB,
    BUTTON_STYLE_NAV_A = 0x2000,
    BUTTON_STYLE_NAV_B = 0x4000,
    BUTTON_STYLE_NAV_C = 0x8000,
    BUTTON_ART_STYLES = 5,
    BUTTON_CELL_NORMAL = 0,
    BUTTON_CELL_HOVER = 1,
    BUTTON_CELL_PRESSED = 2,
    BUTTON_CELL_PULSE = 3,
    BUTTON_CELLS = 4,
    BUTTON_CHILD_TEXT = 0,
    BUTTON_TEXT_STYLE_TAB = 7,
    BUTTON_TINT_DISABLED = 0x8f8f8f8f,
    BUTTON_TEXT_DISABLED = 0xff808080,
    BUTTON_TEXT_HOVER = 0xffffffff,
    BUTTON_TEXT_NORMAL = 0xffdcdcdc,
};
constexpr float BUTTON_PULSE_SMOOTH = 0.5f;
constexpr float BUTTON_MIN_SIDE = 32;
// The turning points of the pulse. They lie inside 0..1 because a critically damped value only
// creeps toward its target, and waiting for an exact 0 or 1 would stall the pulse.
constexpr float BUTTON_PULSE_HIGH = 0.9f, BUTTON_PULSE_LOW = 0.1f;
// Indexed by the result of ButtonArtStyle, so the order here and the numbers returned there must
// change together.
constexpr uint32_t s_buttonArt[BUTTON_ART_STYLES] = {200541, 200542, 200543, 200544, 200547};
// One set of images shared by all store buttons: filled on the class's first use, released and
// nulled when the class is released.
HFrameImageList s_buttonImages[BUTTON_ART_STYLES] = {};

// Turns the style word into an index below BUTTON_ART_STYLES. The first match wins, so the order
// matters when several bits are set: 0x6000 holds NAV_A and NAV_B and gives 2, which is art
// 200543.
uint32_t ButtonArtStyle(uint32_t styles) {
    if (styles & BUTTON_STYLE_TAB)
        return 0;
    if (styles & BUTTON_STYLE_LEFT_TAB)
        return 4;
    if (styles & BUTTON_STYLE_NAV_B)
        return 2;
    if (styles & BUTTON_STYLE_NAV_A)
        return 1;
    if (styles & BUTTON_STYLE_NAV_C)
        return 3;
    // A button with none of these bits shares the tab's art.
    return 0;
}

bool IsTab(uint32_t styles) {
    return (styles & (BUTTON_STYLE_TAB | BUTTON_STYLE_LEFT_TAB)) != 0;
}

// A text child beside a square of art. Hover, press and enable changes only store state and
// invalidate the content; OnBuildLayers then picks the image from that state. The pulse is a
// second image laid over the first, whose alpha follows a spring on each render update while
// m_pulsing is set.
class CStoreButton final : public UiCtlInstance {
public:
    // The pulse model is held by handle across builds, so the last one has to be let go with the
    // instance.
    ~CStoreButton() override { ReleasePulse(); }

    void OnCreate(void* createParam) override {
        const FrameId self = ThisFrame();
        // The button's create parameter goes to the text child untouched, so whoever creates a
        // button passes what UiCtlTextProc expects.
        const FrameId text =
            FrameCreate(self, 0, BUTTON_CHILD_TEXT, UiCtlTextProc, createParam, nullptr);
        // Masking with all bits set yields the whole style word.
        if (IsTab(FrameTestStyles(self, ~0u)))
            FrameSetTextStyle(text, BUTTON_TEXT_STYLE_TAB);
        UpdateTextColor();
    }

    // Balances the registration made in SetPulsing; a button that isn't pulsing has none to undo.
    void OnDestroy() override {
        if (m_pulsing)
            FrameMsgUnregister(ThisFrame(), FRAME_MSG_RENDER_UPDATE);
    }

    void OnBuildLayers(const FrameContentLayersParams* params) override {
        // The art lives in layer 0 alone, so a rebuild of other layers leaves it and the pulse
        // model as they are.
        if (!(params->layers & 1))
            return;
        const FrameId self = ThisFrame();
        const uint32_t styles = FrameTestStyles(self, ~0u);
        const HFrameImageList images = s_buttonImages[ButtonArtStyle(styles)];
        if (!images)
            return;
        // A disabled button shows the normal cell, tinted, whatever its state. For an enabled one
        // hover wins over pressed, and the pressed cell appears on tabs only.
        const bool enabled = FrameIsEnabled(self);
        uint32_t cell = BUTTON_CELL_NORMAL;
        if (enabled && m_hover)
            cell = BUTTON_CELL_HOVER;
        else if (enabled && m_pressed && IsTab(styles))
            cell = BUTTON_CELL_PRESSED;
        // The square is as wide as the button is high. In a client area of 140 x 32 it spans x 108
        // to 140, or 0 to 32 for a left tab; OnResize must keep the text out of the same strip.
        const float side = params->clientSize.y;
        const float x = styles & BUTTON_STYLE_LEFT_TAB ? 0 : params->clientSize.x - side;
        const RectF square = {x, 0, x + side, side};
        HGrModel model = nullptr;
        // The model is asked for only when it needs the tint. The handle received is ours, so it
        // is released once the color is set.
        FrameContentAddImage(self, &square, images, cell, 0, enabled ? nullptr : &model);
        if (model) {
            GrModelSetColor(model, BUTTON_TINT_DISABLED);
            HandleRelease(model);
        }
        // The model kept from the previous build has to go before the next call overwrites its
        // handle. This also drops it when the pulse has stopped.
        ReleasePulse();
        if (m_pulsing) {
            FrameContentAddImage(self, &square, images, BUTTON_CELL_PULSE, 0, &m_pulseModel);
            // The new model takes the spring's current alpha at once, so a rebuild in mid-pulse
            // doesn't flash at another strength until the next update.
            SetPulseAlpha();
        }
    }

    // The press counts on the way down, not on release, and for button 0 only.
    void OnMouseDown(const FrameMouseMsg* mouse) override {
        if (mouse->button == 0)
            Press();
    }

    void OnMouseHover(uint32_t over) override {
        m_hover = over;
        UpdateTextColor();
        FrameContentInvalidate(ThisFrame());
    }

    void OnEnable(uint32_t) override {
        UpdateTextColor();
        FrameContentInvalidate(ThisFrame());
    }

    // Swings the pulse by swapping the spring's target: above 0.9 it heads for 0, below 0.1 for 1
    // again. Value and velocity carry over, so the turn is smooth. Only the model's alpha changes,
    // with no content rebuild.
    void OnPreDraw(const FrameMsgRenderUpdate* update) override {
        if (!m_pulsing)
            return;
        MathCriticalDampStep(&m_pulse, update->elapsed);
        if (m_pulse.target == 1 && m_pulse.value > BUTTON_PULSE_HIGH)
            m_pulse.target = 0;
        else if (m_pulse.target == 0 && m_pulse.value < BUTTON_PULSE_LOW)
            m_pulse.target = 1;
        SetPulseAlpha();
    }

    // The text beside a square of the button's height (at least a line's).
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        // With a label of 100 x 18 and a font height of 16, the side is max(18, 32) = 32 and the
        // width 100 + 32 + 8 = 140. Half the font height is the spare room between text and art.
        const FrameId self = ThisFrame();
        const FrameId text = FrameGetChild(self, BUTTON_CHILD_TEXT);
        const Vector2 label = text ? FrameGetIdealSizeUnbounded(text) : Vector2{0, 0};
        const float side = std::max(label.y, BUTTON_MIN_SIDE);
        *query->size = {label.x + side + FrameGetFontHeight(self) / 2, side};
    }

    void OnResize(FrameMsgLayout* layout) override {
        const FrameId text = FrameGetChild(ThisFrame(), BUTTON_CHILD_TEXT);
        if (!text)
            return;
        // The text leaves the art's square free: at the left edge only for the left tab (a tab
        // whose art stands at the right would otherwise draw it over the text's end).
        const float side = layout->clientH;
        // For a client area of 140 x 32 the text gets 108 x 32, starting at 32 for a left tab and
        // at 0 otherwise. The width is held at 0 when the button is narrower than it is high.
        const float x = FrameTestStyles(ThisFrame(), BUTTON_STYLE_LEFT_TAB) ? side : 0;
        const Vector2 pos = {x, 0},
                      size = {std::max(0.0f, layout->clientW - side), layout->clientH};
        FrameSetRect(text, &pos, &size);
    }

    // Shared by the mouse and STORE_BUTTON_MSG_PRESS, so a press sent by message notifies and
    // clicks just like a real one. m_pressed stays set until SetPressed(0) clears it.
    void Press() {
        m_pressed = 1;
        FrameMsgNotify(ThisFrame(), STORE_NOTIFY_PRESSED, 0, 0);
        FrameContentInvalidate(ThisFrame());
        StorePlayClick();
    }

    // Registers for render updates only on a change from off to on and unregisters only on the way
    // back, so the two stay paired however often the same value is sent. The old m_pulsing is
    // needed for that test and is overwritten afterwards.
    void SetPulsing(uint32_t pulsing) {
        const FrameId self = ThisFrame();
        if (pulsing && !m_pulsing) {
            FrameMsgRegister(self, FRAME_MSG_RENDER_UPDATE);
        } else if (!pulsing && m_pulsing) {
            FrameMsgUnregister(self, FRAME_MSG_RENDER_UPDATE);
            ReleasePulse();
        }
        m_pulsing = pulsing;
        // Asking again while already pulsing restarts the pulse from invisible.
        if (pulsing) {
            m_pulse.value = 0;
            m_pulse.target = 1;
            m_pulse.velocity = 0;
        }
        FrameContentInvalidate(self);
    }

    // Sets the look without notifying or clicking, unlike Press, so an owner can switch tabs
    // without setting off its own handler.
    void SetPressed(uint32_t pressed) {
        m_pressed = pressed;
        FrameContentInvalidate(ThisFrame());
    }

private:
    // Disabled is tested before hover, so a button disabled under the mouse still turns gray. Must
    // be called whenever either state changes, as the text child keeps the last color sent.
    void UpdateTextColor() {
        const FrameId self = ThisFrame();
        uint32_t color = BUTTON_TEXT_NORMAL;
        if (!FrameIsEnabled(self))
            color = BUTTON_TEXT_DISABLED;
        else if (m_hover)
            color = BUTTON_TEXT_HOVER;
        if (const FrameId text = FrameGetChild(self, BUTTON_CHILD_TEXT))
            FrameMsgSend(text, CTLTEXT_MSG_SET_COLOR, &color, nullptr);
    }

    // The clamp guards the conversion: a spring value slightly below 0 would not fit an unsigned
    // number. A value of 0.5 gives 127.
    void SetPulseAlpha() {
        if (m_pulseModel)
            GrModelSetAlpha(m_pulseModel, uint32_t(std::clamp(m_pulse.value, 0.0f, 1.0f) * 255));
    }

    // Nulling the handle makes repeated calls harmless, and SetPulseAlpha relies on it to tell
    // that there is no model.
    void ReleasePulse() {
        if (m_pulseModel)
            HandleRelease(m_pulseModel);
        m_pulseModel = nullptr;
    }

    // Owned here; null unless the pulse image has been built.
    HGrModel m_pulseModel = nullptr;
    SpringState m_pulse = {BUTTON_PULSE_SMOOTH, 0, 1, 0};
    uint32_t m_pulsing = 0;
    uint32_t m_pressed = 0;
    uint32_t m_hover = 0;
};

}   // namespace

// Handles the class-wide messages and the three button messages, then leaves the rest to the
// instance class. The class messages break rather than return, so they reach it too.
uint32_t StoreButtonProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The slot may be missing or still empty, for instance with messages that concern the class
    // and no single frame; the button messages then do nothing.
    auto* button = hdr->param && *hdr->param ? static_cast<CStoreButton*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_PROC_FIRST_USE: {
            // Cells of 64 x 64 in art of 256 x 64 make 256 / 64 = 4 cells in a row, which is
            // BUTTON_CELLS. The sizes and the cell count have to agree.
            const uint32_t imgDims[2] = {64, 64}, artDims[2] = {256, 64};
            for (uint32_t style = 0; style < BUTTON_ART_STYLES; ++style)
                s_buttonImages[style] = FrameImgListCreate(
                    17, 7, 18, imgDims, artDims, UiArtPath(s_buttonArt[style]).path, BUTTON_CELLS);
            break;
        }
        case FRAME_MSG_PROC_RELEASE:
            // The handles are nulled so that OnBuildLayers, which skips a null list, can't draw
            // from a released one.
            for (HFrameImageList& images : s_buttonImages) {
                if (images)
                    HandleRelease(images);
                images = nullptr;
            }
            break;
        case STORE_BUTTON_MSG_PRESS:
            if (button)
                button->Press();
            return 0;
        case STORE_BUTTON_MSG_PULSE:
            if (button)
                button->SetPulsing(FrameMsgValue(payload) != 0);
            return 0;
        case STORE_BUTTON_MSG_SET_PRESSED:
            if (button)
                button->SetPressed(FrameMsgValue(payload) != 0);
            return 0;
        default:
            break;
    }
    return UiCtlInstanceClassProc<CStoreButton>(hdr, payload, out);
}

// ---- The dialog art, the focus glow, the badge and the flying item ----

namespace {

enum : uint32_t {
    DIALOG_ART = 200552,
    DIALOG_ART_ALT = 200554,
    DIALOG_ART_SIZE = 128,
    GLOW_ART = 296963,
    GLOW_ART_SIZE = 32,
    GLOW_LAYER = 5,
    BADGE_ART = 366331,
    BADGE_SIZE = 128,
    BADGE_CHILD_TEXT = 0,
    BADGE_TEXT_STYLES = 0x24000,
    BADGE_TEXT_FLAGS = 8,
    BADGE_TEXT_NEW = 80522,
    BADGE_TEXT_SALE = 88096,
    FLYING_ART_SIZE = 256,
};
// How far the dialog art reaches past the client area on each side; the sides differ.
constexpr float DIALOG_LEFT = 13, DIALOG_UP = 16, DIALOG_RIGHT = 11, DIALOG_DOWN = 26;
constexpr float DIALOG_INSET = 5, BADGE_INSET = 5, GLOW_OUTSIDE = 4;
// FLYING_DONE is below 1 because the spring slows as it nears its target and would take very long
// over the last stretch.
constexpr float FLYING_SMOOTH = 0.25f, FLYING_DONE = 0.98f, FLYING_FADE_SECONDS = 0.25f;
constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;

// The art is square, side by side. The rect may reach outside the client area, which both callers
// use.
void StoreAddArtFrame(FrameId frame, const RectF& rect, uint32_t art, uint32_t side,
                      uint32_t layer) {
    const uint32_t dims[2] = {side, side};
    FrameContentAddArtFrame(frame, &rect, UiArtPath(art).path, dims, STORE_ART_TEX_OP,
                            STORE_ART_TEX_ARGS, layer, nullptr);
}

class CStoreBadge final : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // The create parameter is only a flag here: any non-null pointer picks the "new" text,
        // null the "sale" text, and it is never read through.
        const uint32_t text = createParam ? BADGE_TEXT_NEW : BADGE_TEXT_SALE;
        // A plain text over the art: the product text control would frame it in.
        const FrameId label =
            FrameCreate(ThisFrame(), BADGE_TEXT_STYLES, BADGE_CHILD_TEXT, CtlTextProc,
                        const_cast<char16_t*>(TextEncode(text)), nullptr);
        CtlMsgSendValue(label, CTLTEXT_MSG_SET_FONT_FLAGS, BADGE_TEXT_FLAGS);
    }
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        StoreDrawArt(ThisFrame(), params, BADGE_ART, BADGE_SIZE, BADGE_SIZE);
    }
    void OnGetInsets(RectF* insets) override {
        *insets = {BADGE_INSET, BADGE_INSET, BADGE_INSET, BADGE_INSET};
    }
    // 128 x 128 with its insets.
    void OnGetContentSize(const FrameMsgIdealSize* query) override {
        // 128 - 2 * 5 = 118; OnGetInsets supplies the other 5 on each edge, so the two must use
        // the same constant.
        const float side = float(BADGE_SIZE) - 2 * BADGE_INSET;
        *query->size = {side, side};
    }
    void OnResize(FrameMsgLayout* layout) override {
        const Vector2 pos = {0, 0}, size = {layout->clientW, layout->clientH};
        FrameSetRect(FrameGetChild(ThisFrame(), BADGE_CHILD_TEXT), &pos, &size);
    }
};

// Flies an image from a start to an end place, driven by a spring from 0 to 1 on render updates,
// then fades it out and has the frame destroyed. Its creator need not remove it.
class CStoreFlyingItem final : public UiCtlInstance {
public:
    void OnCreate(void* createParam) override {
        // The flight is copied, so the caller's struct need not outlive the creation. Without one
        // all fields stay zero.
        if (createParam)
            m_flight = *static_cast<const StoreFlyingItem*>(createParam);
        FrameMsgRegister(ThisFrame(), FRAME_MSG_RENDER_UPDATE);
        m_flying = true;
        // Places the frame at the start right away instead of leaving it unplaced until the first
        // update.
        Place();
    }
    void OnDestroy() override {
        if (m_flying)
            FrameMsgUnregister(ThisFrame(), FRAME_MSG_RENDER_UPDATE);
    }
    void OnBuildLayers(const FrameContentLayersParams* params) override {
        StoreDrawArt(ThisFrame(), params, m_flight.fileId, FLYING_ART_SIZE, FLYING_ART_SIZE);
    }
    void OnPreDraw(const FrameMsgRenderUpdate* update) override {
        if (!m_flying)
            return;
        MathCriticalDampStep(&m_progress, update->elapsed);
        Place();
        if (m_progress.value > FLYING_DONE) {
            const FrameId self = ThisFrame();
            // Cleared along with the registration, so OnDestroy, which follows at the end of the
            // fade, doesn't unregister a second time.
            m_flying = false;
            FrameMsgUnregister(self, FRAME_MSG_RENDER_UPDATE);
            // Starts from the present opacity, so a frame already partly transparent doesn't jump
            // to full first.
            FrameFade(self, FrameGetOpacity(self), 0.0f, FLYING_FADE_SECONDS,
                      FRAME_FADE_DESTROY_AT_END);
        }
    }

private:
    // Along the straight line from start to end, circling once around it at half the start size.
    void Place() {
        const float t = m_progress.value;
        // The size runs evenly from start to end: from 64 to 32 wide, a quarter of the way gives
        // 56.
        const Vector2 from = m_flight.startSize, to = m_flight.endSize;
        const Vector2 size = {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        // One full turn as t goes from 0 to 1. At t = 0 the offset is half the start width along
        // x; at t = 0.25 it is half the start height along y, so 32 for a start size of 64.
        const float c = std::cos(TWO_PI * t), s = std::sin(TWO_PI * t);
        const Vector2 pos = {
            m_flight.startPos.x + (m_flight.endPos.x - m_flight.startPos.x) * t + c * from.x / 2,
            m_flight.startPos.y + (m_flight.endPos.y - m_flight.startPos.y) * t + s * from.y / 2};
        FrameSetRect(ThisFrame(), &pos, &size);
    }

    StoreFlyingItem m_flight = {};
    SpringState m_progress = {FLYING_SMOOTH, 0, 1, 0};
    bool m_flying = false;
};

}   // namespace

// Draws the art behind a dialog in layer 0 and still passes the rebuild on, so the base adds its
// own content. The insets are answered here in full and don't reach the base.
uint32_t StoreDialogArtProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD) {
        const auto* params = static_cast<const FrameContentLayersParams*>(payload);
        if (params->layers & 1) {
            const RectF& client = params->clientRect;
            // A client area from (0, 0) to (200, 100) gives art from (-13, -26) to (211, 116).
            const RectF rect = {client.x0 - DIALOG_LEFT, client.y0 - DIALOG_DOWN,
                                client.x1 + DIALOG_RIGHT, client.y1 + DIALOG_UP};
            // Bit 0 of the flags given when the class was pushed picks the second art.
            StoreAddArtFrame(hdr->frameId, rect, hdr->classFlags & 1 ? DIALOG_ART_ALT : DIALOG_ART,
                             DIALOG_ART_SIZE, 0);
        }
    } else if (hdr->msgId == FRAME_MSG_INSETS) {
        *static_cast<RectF*>(out) = {DIALOG_INSET, DIALOG_INSET, DIALOG_INSET, DIALOG_INSET};
        return 0;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t StoreFocusGlowProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // The class's slot holds whether the mouse is over the frame.
    if (hdr->msgId == FRAME_MSG_MOUSE_OVER) {
        *hdr->param = reinterpret_cast<void*>(uintptr_t(FrameMsgValue(payload) != 0));
        // Only the glow's layer is rebuilt, bit 5 or 0x20, so moving the mouse in and out leaves
        // the frame's other layers alone. The slot is already updated, and the rebuild reads it to
        // draw the glow or leave it out.
        FrameContentInvalidateLayers(hdr->frameId, 1u << GLOW_LAYER);
    } else if (hdr->msgId == FRAME_MSG_CONTENT_REBUILD && *hdr->param) {
        const auto* params = static_cast<const FrameContentLayersParams*>(payload);
        if (params->layers & (1u << GLOW_LAYER)) {
            const RectF& client = params->clientRect;
            const RectF rect = {client.x0 - GLOW_OUTSIDE, client.y0 - GLOW_OUTSIDE,
                                client.x1 + GLOW_OUTSIDE, client.y1 + GLOW_OUTSIDE};
            StoreAddArtFrame(hdr->frameId, rect, GLOW_ART, GLOW_ART_SIZE, GLOW_LAYER);
        }
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t StoreBadgeProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    return UiCtlInstanceClassProc<CStoreBadge>(hdr, payload, out);
}

uint32_t StoreFlyingItemProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    // Messages that StoreIgnoresMouse picks out end here with 0, before the instance or its base
    // sees them.
    if (StoreIgnoresMouse(hdr->msgId))
        return 0;
    return UiCtlInstanceClassProc<CStoreFlyingItem>(hdr, payload, out);
}
