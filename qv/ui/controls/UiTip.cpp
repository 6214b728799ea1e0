// The tip's text is one markup-text child (code 0) that ignores the mouse, so the pointer still
// reaches the tip's owner beneath. Every message goes on to the skinned tip afterwards.
#include "qv/ui/controls/UiTip.h"

#include <algorithm>

#include "base/rtl/Assert.h"
#include "engine/controls/CtlTextMl.h"
#include "qv/ui/controls/UiCtl.h"

// Runs two tooltip procedures over a small object kept in each tip frame's parameter slot. Both
// offer a message to the shared handler first, which names the base class and measures the text.
// Creation and destruction then build and free the object. The text tip sets its text once, while
// the content tip builds a content object through a factory, registers the messages it wants and
// sets the text again when it reports a change.
static constexpr uint32_t UI_TIP_TEXT_STYLES = 640;
static constexpr uint32_t UI_TIP_TEXT_CODE = 0;

namespace {
struct CUiTip {
    FrameId frameId = 0;
    // Owned by the tip. Null until the factory has returned, so the message path tests it.
    UiTipContent* content = nullptr;   // content tips only
};
}   // namespace

static FrameId UiTipCreateText(FrameId frameId) {
    FrameId text =
        FrameCreate(frameId, UI_TIP_TEXT_STYLES, UI_TIP_TEXT_CODE, CtlTextMlProc, nullptr, nullptr);
    ASSERT(text);
    FrameMouseSetFlags(text, 0, 0xFFFFFFFFu);
    return text;
}

// Finds the child by its code on each call and does nothing when there is none.
static void UiTipSetText(FrameId frameId, const char16_t* coded) {
    if (FrameId text = FrameGetChild(frameId, UI_TIP_TEXT_CODE))
        CtlTextMlSetCodedText(text, coded);
}

// The text child's ideal size within the tip's width limit.
static void UiTipIdealSize(const FrameMsgHdr* hdr, const FrameMsgIdealSize* query) {
    float maxWidth = 400;
    if (FrameTestStyles(hdr->frameId, UI_TIP_STYLE_NARROW))
        maxWidth = 200;
    else if (FrameTestStyles(hdr->frameId, UI_TIP_STYLE_WIDE))
        maxWidth = 600;
    // A narrow tip with 150 available gets 150, a wide one with 800 gets 600; the narrow style
    // wins when both are set.
    const Vector2 max = {std::min(maxWidth, query->availW), query->availH};
    if (FrameId text = FrameGetChild(hdr->frameId, UI_TIP_TEXT_CODE))
        *query->size = FrameGetIdealSize(text, &max);
}

// The messages both classes share; false for those the class itself must take.
static bool UiTipCommon(const FrameMsgHdr* hdr, void* payload) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            static_cast<FrameMsgClassQuery*>(payload)->baseProc = UiCtlTipProc;
            return true;
        case FRAME_MSG_IDEAL_SIZE:
            UiTipIdealSize(hdr, static_cast<const FrameMsgIdealSize*>(payload));
            return true;
        default:
            // A true result also keeps the message from a content tip's content object, which sees
            // neither class queries nor size queries.
            return false;
    }
}

static CUiTip* UiTipCreate(const FrameMsgHdr* hdr, void* payload) {
    ASSERT(hdr->param);
    ASSERT_TEXT(!*hdr->param, "!obj");
    ASSERT_TEXT(*static_cast<void**>(payload), "msg.createParam");
    auto* tip = new CUiTip();
    tip->frameId = hdr->frameId;
    *hdr->param = tip;
    // The slot is filled by now, so a message that reaches the tip during this call finds the
    // object, still without content.
    UiTipCreateText(hdr->frameId);
    return tip;
}

static void UiTipDestroy(const FrameMsgHdr* hdr) {
    auto* tip = static_cast<CUiTip*>(*hdr->param);
    if (!tip)
        return;
    // Null for a text tip, where the delete does nothing.
    delete tip->content;
    delete tip;
    *hdr->param = nullptr;
}

uint32_t UiTipTextProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (!UiTipCommon(hdr, payload)) {
        if (hdr->msgId == FRAME_MSG_CREATE) {
            UiTipCreate(hdr, payload);
            UiTipSetText(hdr->frameId, *static_cast<const char16_t**>(payload));
        } else if (hdr->msgId == FRAME_MSG_DESTROY) {
            UiTipDestroy(hdr);
        }
    }
    return FrameMsgCallBase(hdr, payload, out);
}

uint32_t UiTipFactoryProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (UiTipCommon(hdr, payload))
        return FrameMsgCallBase(hdr, payload, out);
    if (hdr->msgId == FRAME_MSG_CREATE) {
        CUiTip* tip = UiTipCreate(hdr, payload);
        const auto* param = *static_cast<const UiTipFactoryParam**>(payload);
        ASSERT_TEXT(param->factory, "createParam.factory");
        tip->content = param->factory(param);
        ASSERT(tip->content);
        // The text is asked for before the message ids, so the content must have it ready as soon
        // as the factory returns.
        UiTipSetText(hdr->frameId, tip->content->GetText());
        TArray<uint32_t> ids;
        tip->content->GetMessageIds(&ids);
        for (uint32_t i = 0; i < ids.Count(); ++i)
            FrameMsgRegister(hdr->frameId, ids[i]);
    } else if (hdr->msgId == FRAME_MSG_DESTROY) {
        UiTipDestroy(hdr);
    } else if (auto* tip = hdr->param ? static_cast<CUiTip*>(*hdr->param) : nullptr) {
        // The text child is made before the content: its messages may come first.
        if (tip->content && tip->content->OnMessage(hdr, payload, out))
            UiTipSetText(hdr->frameId, tip->content->GetText());
    }
    // The caller gets the base's result, whatever the content's OnMessage returned.
    return FrameMsgCallBase(hdr, payload, out);
}
