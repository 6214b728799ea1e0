// qv/ui/controls/UiTip.h: the tooltip classes windows hand to FrameSetTip: a text tip that shows
// a coded markup text, and a content tip whose content object supplies the text and says when it
// must be rebuilt. Both sit on the skinned tip (UiCtlTipProc) and size themselves by its styles.
// Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "base/rtl/Array.h"
#include "engine/frame/Frame.h"

// Tip styles that narrow the text: at most 200 wide, or 600; without either 400.
enum : uint32_t {
    UI_TIP_STYLE_NARROW = 0x1000,
    UI_TIP_STYLE_WIDE = 0x2000,
};

// The content of a content tip; the tip deletes it when the tip frame goes.
class UiTipContent {
public:
    virtual ~UiTipContent() = default;
    // The coded markup text to show.
    virtual const char16_t* GetText() = 0;
    // A message the tip received; non-zero when the text must be rebuilt.
    virtual uint32_t OnMessage(const FrameMsgHdr* hdr, void* payload, void* out) = 0;
    // The frame message ids (broadcasts) the tip is to receive.
    virtual void GetMessageIds(TArray<uint32_t>* ids) = 0;
};

// The create parameter of UiTipFactoryProc starts with the factory, which receives the whole
// parameter (callers append their own fields after it) and returns a new content object.
struct UiTipFactoryParam;
using FUiTipFactory = UiTipContent* (*)(const UiTipFactoryParam* param);
struct UiTipFactoryParam {
    FUiTipFactory factory;
};

// Create parameter: the coded markup text.
uint32_t UiTipTextProc(const FrameMsgHdr* hdr, void* payload, void* out);
// Create parameter: a UiTipFactoryParam (or a record that begins with one).
uint32_t UiTipFactoryProc(const FrameMsgHdr* hdr, void* payload, void* out);
