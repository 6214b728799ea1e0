// engine/controls/CtlText.cpp: the static text control.
#include "engine/controls/CtlText.h"
#include "engine/controls/CtlInstance.h"

#include <string>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlInt.h"
#include "engine/frame/FrameText.h"
#include "engine/gr/GrModel.h"

namespace {
// Runs a static text control as a message procedure: CtlTextProc draws, measures and decodes one
// text, and passes the control's own messages to CtlTextCtlMsg. The state object chosen at
// creation holds the text, colour and font flags, and each later message fetches it from the
// frame. A coded text appears in two steps: SetCoded asks for the decode, and
// FRAME_MSG_TEXT_DECODED later brings the result, which is redrawn, resized and reported to the
// parent. A literal text takes effect at once.
constexpr uint32_t CTLTEXT_LAYER = 6;
// The layer number as a bit, 1 << 6 = 0x40: drawing takes the number, invalidating and the rebuild
// message take the bit.
constexpr uint32_t CTLTEXT_LAYERS = 1u << CTLTEXT_LAYER;
constexpr uint32_t CTLTEXT_MOUSE_ALL = 0x3f;

class CCtlText {
public:
    static constexpr FFrameProc kBaseProc = CtlDefProc;
    // A CCtlTextModel under CTLTEXT_STYLE_MODEL, else a CCtlText.
    static CCtlText* New(const FrameMsgHdr* hdr);
    void Create(const FrameMsgHdr* hdr, void* createParam);

    // Virtual because New hands out a CCtlTextModel as a CCtlText pointer; deleting through that
    // pointer must still reach the override that releases the kept models.
    virtual ~CCtlText() = default;
    // Lays the display text out into the text layer.
    virtual void Draw(FrameId frameId, const RectF& rect, uint32_t flags) {
        FrameContentAddText(frameId, m_text.Display(), uint32_t(-1), &rect, flags,
                            FRAME_TEXT_STYLE_DEFAULT, m_fontFlags, m_color, nullptr, nullptr,
                            CTLTEXT_LAYER);
    }

    CCtlCodedText m_text;
    uint32_t m_color = 0;   // alpha 0: the text style's colour
    uint32_t m_fontFlags = 0;
};

// Keeps the models of its last drawing, so that their colour can change without a new layout.
class CCtlTextModel : public CCtlText {
public:
    ~CCtlTextModel() override { ReleaseModels(); }
    void Draw(FrameId frameId, const RectF& rect, uint32_t flags) override {
        // Drops the old references first, so that m_models holds just the models of the layout
        // added next.
        ReleaseModels();
        FrameContentAddText(frameId, m_text.Display(), uint32_t(-1), &rect, flags,
                            FRAME_TEXT_STYLE_DEFAULT, m_fontFlags, m_color, nullptr, &m_models,
                            CTLTEXT_LAYER);
        // Applies a model colour that was set before this drawing, since the models are new.
        for (HGrModel model : m_models)
            GrModelSetColor(model, m_modelColor);
    }
    void SetModelColor(uint32_t color) {
        if (color == m_modelColor)
            return;
        m_modelColor = color;
        // Recolours the models in place without invalidating anything; m_modelColor carries the
        // value over to the next drawing.
        for (HGrModel model : m_models)
            GrModelSetColor(model, m_modelColor);
    }

private:
    void ReleaseModels() {
        for (HGrModel model : m_models)
            HandleRelease(model);
        // Emptying the array keeps a later call, such as the destructor's, from releasing a handle
        // twice.
        m_models.SetCount(0);
    }

    TArray<HGrModel> m_models{64};
    uint32_t m_modelColor = 0xFFFFFFFF;
};
}   // namespace

static CCtlText* CtlTextGet(const FrameMsgHdr* hdr) {
    return CtlInstanceState<CCtlText>(hdr);
}

static bool CtlTextHasDisplay(const CCtlText& text) {
    return text.m_text.HasText();
}

// Each style is tested by itself, so styles combine: 0x4000 | 0x20000 gives FRAME_TEXT_CENTER_H |
// FRAME_TEXT_CENTER_V. Drawing and measuring both use this, which keeps the measured size in line
// with the layout.
static uint32_t CtlTextFlags(uint32_t styles) {
    uint32_t flags = 0;
    if (styles & CTLTEXT_STYLE_CENTER)
        flags |= FRAME_TEXT_CENTER_H;
    if (styles & CTLTEXT_STYLE_RIGHT)
        flags |= FRAME_TEXT_RIGHT;
    if (styles & CTLTEXT_STYLE_BOTTOM)
        flags |= FRAME_TEXT_BOTTOM;
    if (styles & CTLTEXT_STYLE_VCENTER)
        flags |= FRAME_TEXT_CENTER_V;
    if (styles & CTLTEXT_STYLE_SINGLE_LINE)
        flags |= FRAME_TEXT_SINGLE_LINE;
    return flags;
}

// Replaces the contents of out. A null text counts as empty, so out ends up with at least the
// terminator; "abc" gives four elements.
static void CtlTextCopyOut(TArray<char16_t>* out, const char16_t* text) {
    out->SetCount(0);
    std::u16string copy(text ? text : u"");
    out->Append(copy.c_str(), uint32_t(copy.size() + 1));
}

// For changes that can alter the text's extent. A mere colour change invalidates the layer alone.
static void CtlTextChanged(FrameId frameId) {
    FrameContentInvalidateLayers(frameId, CTLTEXT_LAYERS);
    FrameInvalidateSize(frameId);
}

// The style bit is read at creation and fixes the object's type for its lifetime; the cast for
// CTLTEXT_MSG_SET_MODEL_COLOR depends on it.
CCtlText* CCtlText::New(const FrameMsgHdr* hdr) {
    return (hdr->styles & CTLTEXT_STYLE_MODEL) ? new CCtlTextModel : new CCtlText;
}

void CCtlText::Create(const FrameMsgHdr* hdr, void* createParam) {
    FrameId frameId = hdr->frameId;
    // A null parameter leaves the control without text until a message sets one. The trailing 0 is
    // the decode parameter that the parent later gets in its notification.
    if (const auto* coded = static_cast<const char16_t*>(createParam))
        m_text.SetCoded(frameId, coded, 0);
    FrameMouseSetFlags(frameId, 0, CTLTEXT_MOUSE_ALL);
    FrameMsgRegister(frameId, FRAME_MSG_FONT_SET);
}

static void CtlTextCtlMsg(const FrameMsgHdr* hdr, CCtlText* text, void* payload, void* out) {
    FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case CTLTEXT_MSG_GET_CODED_TEXT:
            ASSERT_TEXT(out, "codedText");
            CtlTextCopyOut(static_cast<TArray<char16_t>*>(out), text->m_text.Coded());
            break;
        case CTLTEXT_MSG_GET_COLOR:
            ASSERT_TEXT(out, "color");
            *static_cast<uint32_t*>(out) = text->m_color;
            break;
        case CTLTEXT_MSG_GET_DECODED_TEXT:
            ASSERT_TEXT(out, "decodedText");
            CtlTextCopyOut(static_cast<TArray<char16_t>*>(out), text->m_text.Display());
            break;
        case CTLTEXT_MSG_SET_MODEL_COLOR:
            ASSERT_TEXT(FrameTestStyles(frameId, CTLTEXT_STYLE_MODEL),
                        "FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)");
            ASSERT_TEXT(payload, "color");
            // Valid only because CCtlText::New made a CCtlTextModel for this same style; on a
            // plain CCtlText the cast would be undefined behaviour.
            static_cast<CCtlTextModel*>(text)->SetModelColor(
                *static_cast<const uint32_t*>(payload));
            break;
        case CTLTEXT_MSG_SET_COLOR: {
            ASSERT_TEXT(payload, "color");
            uint32_t color = *static_cast<const uint32_t*>(payload);
            if (color != text->m_color) {
                text->m_color = color;
                FrameContentInvalidateLayers(frameId, CTLTEXT_LAYERS);
            }
            break;
        }
        case CTLTEXT_MSG_SET_FONT_FLAGS: {
            uint32_t fontFlags = FrameMsgValue(payload);
            if (fontFlags != text->m_fontFlags) {
                text->m_fontFlags = fontFlags;
                CtlTextChanged(frameId);
            }
            break;
        }
        case CTLTEXT_MSG_SET_CODED_TEXT:
            ASSERT_TEXT(payload, "codedText");
            // No invalidation here: the FRAME_MSG_TEXT_DECODED case does it when the decoded text
            // arrives.
            text->m_text.SetCoded(frameId, static_cast<const char16_t*>(payload), 0);
            break;
        case CTLTEXT_MSG_SET_TEXT:
            ASSERT_TEXT(payload, "text");
            text->m_text.SetLiteral(static_cast<const char16_t*>(payload));
            CtlTextChanged(frameId);
            break;
        default:
            break;
    }
}

uint32_t CtlTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (const auto answer = CtlClassProc<CCtlText>(hdr, payload, out))
        return *answer;
    FrameId frameId = hdr->frameId;
    switch (hdr->msgId) {
        case FRAME_MSG_CONTENT_REBUILD: {
            const auto* params = static_cast<const FrameContentLayersParams*>(payload);
            CCtlText* text = CtlTextGet(hdr);
            if ((params->layers & CTLTEXT_LAYERS) && CtlTextHasDisplay(*text))
                text->Draw(frameId, params->clientRect, CtlTextFlags(hdr->styles));
            break;
        }
        case FRAME_MSG_IDEAL_SIZE: {
            const auto* query = static_cast<const FrameMsgIdealSize*>(payload);
            const CCtlText* text = CtlTextGet(hdr);
            if (CtlTextHasDisplay(*text)) {
                const RectF rect = {0.0f, 0.0f, query->availW, query->availH};
                *query->size = FrameTextMeasure(frameId, text->m_text.Display(), uint32_t(-1), rect,
                                                CtlTextFlags(hdr->styles), FRAME_TEXT_STYLE_DEFAULT,
                                                text->m_fontFlags, nullptr);
            } else {
                // Without text the width is 0. The single-line style still reserves one font line,
                // so the control keeps its row; otherwise the height is 0 too.
                bool oneLine = (hdr->styles & CTLTEXT_STYLE_SINGLE_LINE) != 0;
                *query->size = {0.0f, oneLine ? FrameGetFontHeight(frameId) : 0.0f};
            }
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameContentInvalidate(frameId);
            FrameInvalidateSize(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* decoded = static_cast<const FrameMsgTextDecoded*>(payload);
            if (CtlTextGet(hdr)->m_text.OnDecoded(decoded)) {
                CtlTextChanged(frameId);
                FrameMsgNotify(frameId, CTLTEXT_NOTIFY_DECODED, decoded->param, 0);
                // The parent may destroy this frame while handling the notification. The state
                // would then be gone too, so return without touching it or calling the base.
                if (!FrameIsValid(frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_FONT_SET: {
            const CCtlCodedText& label = CtlTextGet(hdr)->m_text;
            // A literal or empty text has nothing to decode again. The flag passed on becomes the
            // decode parameter that the parent later receives.
            if (!label.IsLiteral() && label.Coded()[0] != u'\0')
                CtlTextGet(hdr)->m_text.OnFontSet(
                    frameId, static_cast<const FrameMsgFontSet*>(payload)->flag);
            break;
        }
        default:
            if (hdr->msgId >= FRAME_MSG_EX)
                CtlTextCtlMsg(hdr, CtlTextGet(hdr), payload, out);
            break;
    }
    return FrameMsgCallBase(hdr, payload, out);
}

void CtlTextGetDecodedText(FrameId frameId, TArray<char16_t>* decodedText) {
    ASSERT(decodedText);
    // Starts as a terminated empty string, so the caller can read it even if the message goes
    // unanswered.
    decodedText->SetCount(0);
    decodedText->Add(u'\0');
    FrameMsgSend(frameId, CTLTEXT_MSG_GET_DECODED_TEXT, nullptr, decodedText);
}

void CtlTextSetCodedText(FrameId frameId, const char16_t* codedText) {
    ASSERT(codedText);
    CtlMsgSet76(frameId, codedText);
}

void CtlTextSetText(FrameId frameId, const char16_t* text) {
    ASSERT(text);
    CtlMsgSet77(frameId, text);
}
