// The small controls every store page shares: the edit fields' filter and the store button.
#include <algorithm>

#include "base/rtl/Math.h"
#include "engine/controls/Ctl.h"
#include "engine/controls/CtlText.h"
#include "engine/frame/FrameImgList.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrModel.h"
#include "qv/ui/controls/UiArt.h"
#include "qv/ui/controls/UiCtl.h"
#include "qv/ui/controls/UiCtlInstance.h"
#include "qv/ui/store/Store.h"

namespace {
// Characters the store's servers take for markup: they never reach an edit field.
bool StoreFilteredChar(char16_t ch) {
    return ch == u'<' || ch == u'>';
}
}   // namespace

uint32_t StoreInputFilterProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CHAR &&
        StoreFilteredChar(static_cast<const FrameMsgChar*>(payload)->ch))
        return 0;
    return FrameMsgCallBase(hdr, payload, out);
}

// ---- The store button ----

namespace {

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
constexpr float BUTTON_PULSE_HIGH = 0.9f, BUTTON_PULSE_LOW = 0.1f;
constexpr uint32_t s_buttonArt[BUTTON_ART_STYLES] = {200541, 200542, 200543, 200544, 200547};
HFrameImageList s_buttonImages[BUTTON_ART_STYLES] = {};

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
    return 0;
}

bool IsTab(uint32_t styles) {
    return (styles & (BUTTON_STYLE_TAB | BUTTON_STYLE_LEFT_TAB)) != 0;
}

class CStoreButton final : public UiCtlInstance {
public:
    ~CStoreButton() override { ReleasePulse(); }

    void OnCreate(void* createParam) override {
        const FrameId self = ThisFrame();
        const FrameId text =
            FrameCreate(self, 0, BUTTON_CHILD_TEXT, UiCtlTextProc, createParam, nullptr);
        if (IsTab(FrameTestStyles(self, ~0u)))
            FrameSetTextStyle(text, BUTTON_TEXT_STYLE_TAB);
        UpdateTextColor();
    }

    void OnDestroy() override {
        if (m_pulsing)
            FrameMsgUnregister(ThisFrame(), FRAME_MSG_RENDER_UPDATE);
    }

    void OnBuildLayers(const FrameContentLayersParams* params) override {
        if (!(params->layers & 1))
            return;
        const FrameId self = ThisFrame();
        const uint32_t styles = FrameTestStyles(self, ~0u);
        const HFrameImageList images = s_buttonImages[ButtonArtStyle(styles)];
        if (!images)
            return;
        const bool enabled = FrameIsEnabled(self);
        uint32_t cell = BUTTON_CELL_NORMAL;
        if (enabled && m_hover)
            cell = BUTTON_CELL_HOVER;
        else if (enabled && m_pressed && IsTab(styles))
            cell = BUTTON_CELL_PRESSED;
        const float side = params->clientSize.y;
        const float x = styles & BUTTON_STYLE_LEFT_TAB ? 0 : params->clientSize.x - side;
        const RectF square = {x, 0, x + side, side};
        HGrModel model = nullptr;
        FrameContentAddImage(self, &square, images, cell, 0, enabled ? nullptr : &model);
        if (model) {
            GrModelSetColor(model, BUTTON_TINT_DISABLED);
            HandleRelease(model);
        }
        ReleasePulse();
        if (m_pulsing) {
            FrameContentAddImage(self, &square, images, BUTTON_CELL_PULSE, 0, &m_pulseModel);
            SetPulseAlpha();
        }
    }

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

    void OnResize(FrameMsgLayout* layout) override {
        const FrameId text = FrameGetChild(ThisFrame(), BUTTON_CHILD_TEXT);
        if (!text)
            return;
        const float side = layout->clientH;
        const float x = IsTab(FrameTestStyles(ThisFrame(), ~0u)) ? side : 0;
        const Vector2 pos = {x, 0},
                      size = {std::max(0.0f, layout->clientW - side), layout->clientH};
        FrameSetRect(text, &pos, &size);
    }

    void Press() {
        m_pressed = 1;
        FrameMsgNotify(ThisFrame(), STORE_NOTIFY_PRESSED, 0, 0);
        FrameContentInvalidate(ThisFrame());
        StorePlayClick();
    }

    void SetPulsing(uint32_t pulsing) {
        const FrameId self = ThisFrame();
        if (pulsing && !m_pulsing) {
            FrameMsgRegister(self, FRAME_MSG_RENDER_UPDATE);
        } else if (!pulsing && m_pulsing) {
            FrameMsgUnregister(self, FRAME_MSG_RENDER_UPDATE);
            ReleasePulse();
        }
        m_pulsing = pulsing;
        if (pulsing) {
            m_pulse.value = 0;
            m_pulse.target = 1;
            m_pulse.velocity = 0;
        }
        FrameContentInvalidate(self);
    }

    void SetPressed(uint32_t pressed) {
        m_pressed = pressed;
        FrameContentInvalidate(ThisFrame());
    }

private:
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

    void SetPulseAlpha() {
        if (m_pulseModel)
            GrModelSetAlpha(m_pulseModel, uint32_t(std::clamp(m_pulse.value, 0.0f, 1.0f) * 255));
    }

    void ReleasePulse() {
        if (m_pulseModel)
            HandleRelease(m_pulseModel);
        m_pulseModel = nullptr;
    }

    HGrModel m_pulseModel = nullptr;
    SpringState m_pulse = {BUTTON_PULSE_SMOOTH, 0, 1, 0};
    uint32_t m_pulsing = 0;
    uint32_t m_pressed = 0;
    uint32_t m_hover = 0;
};

}   // namespace

uint32_t StoreButtonProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    auto* button = hdr->param && *hdr->param ? static_cast<CStoreButton*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = CtlDefProc;
            break;
        case FRAME_MSG_PROC_FIRST_USE: {
            const uint32_t imgDims[2] = {64, 64}, artDims[2] = {256, 64};
            for (uint32_t style = 0; style < BUTTON_ART_STYLES; ++style)
                s_buttonImages[style] = FrameImgListCreate(
                    17, 7, 18, imgDims, artDims, UiArtPath(s_buttonArt[style]).path, BUTTON_CELLS);
            break;
        }
        case FRAME_MSG_PROC_RELEASE:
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
