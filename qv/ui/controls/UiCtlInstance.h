// qv/ui/controls/UiCtlInstance.h: the object behind every product control class. A class procedure
// keeps one object in its instance slot from FRAME_MSG_CREATE to FRAME_MSG_DESTROY and turns each
// frame message it knows into one of 31 operations before passing the message on to the class
// below. Call on the frame system's thread; the frame owns the object through its slot.
#pragma once
#include <cstdint>

#include "base/rtl/Assert.h"
#include "engine/frame/Frame.h"
#include "engine/frame/FrameText.h"

// The 31 operations, in slot order: every derived class's table keeps this order, so it must not
// change. No return value is used. The base class does nothing in any of them.
class UiCtlInstance {
public:
    UiCtlInstance() = default;
    UiCtlInstance(const UiCtlInstance&) = delete;
    UiCtlInstance& operator=(const UiCtlInstance&) = delete;

    virtual void OnFrameUpdate(const FrameMsgRenderBegin* update) { (void)update; }        // 60
    virtual void OnTick(const FrameMsgTick* tick) { (void)tick; }                          // 61
    virtual void OnBuildContent(FrameContentBuildParams* params) { (void)params; }         // 1
    virtual void OnChar(const FrameMsgChar* ch) { (void)ch; }                              // 3
    virtual void OnCloseQuery(uint32_t* refuse) { (void)refuse; }                          // 7
    virtual void OnBuildLayers(const FrameContentLayersParams* params) { (void)params; }   // 8
    virtual void OnCreate(void* createParam) { (void)createParam; }                        // 9
    // Three operations that no message drives; they keep their places so the others stand.
    virtual void OnReserved0() {}
    virtual void OnDestroy() {}                                  // 11
    virtual void OnEnable(uint32_t enabled) { (void)enabled; }   // 12
    virtual void OnGetInsets(RectF* insets) { (void)insets; }    // 19
    virtual void OnReserved1(uintptr_t value) { (void)value; }
    virtual void OnReserved2(uintptr_t value) { (void)value; }
    virtual void OnKeyDown(const FrameMsgKey* key) { (void)key; }                       // 30
    virtual void OnKeyMapChanged() {}                                                   // 63
    virtual void OnLanguageChanged(const FrameMsgFontSet* fontSet) { (void)fontSet; }   // 64
    virtual void OnMouseDown(const FrameMouseMsg* mouse) { (void)mouse; }               // 34
    virtual void OnMouseHover(uint32_t over) { (void)over; }                            // 35
    virtual void OnMouseDrag(const FrameMouseMsg* mouse) { (void)mouse; }               // 42
    virtual void OnMouseUp(const FrameMouseMsg* mouse) { (void)mouse; }                 // 44
    virtual void OnServerReply(const FrameMsgAppEvent* reply) { (void)reply; }          // 66
    virtual void OnChildNotify(const FrameNotify* notify) { (void)notify; }             // 46
    virtual void OnNotify(const FrameNotify* notify, uint32_t* handled) {               // 47
        (void)notify;
        (void)handled;
    }
    virtual void OnMove(const FrameMsgMoved* moved) { (void)moved; }                     // 48
    virtual void OnPreDraw(const FrameMsgRenderUpdate* update) { (void)update; }         // 67
    virtual void OnCacheViewport(const FrameCacheDrawParams* params) { (void)params; }   // 49
    virtual void OnShow(uint32_t shown) { (void)shown; }                                 // 50
    virtual void OnResize(FrameMsgLayout* layout) { (void)layout; }                      // 51
    virtual void OnGetContentSize(const FrameMsgIdealSize* query) { (void)query; }       // 52
    virtual void OnDecodedText(const FrameMsgTextDecoded* decoded) { (void)decoded; }    // 54
    virtual void OnTimer(const FrameMsgTimer* timer) { (void)timer; }                    // 55

    // Runs when the class procedure frees the object, after OnDestroy.
    virtual ~UiCtlInstance() = default;

    FrameId ThisFrame() const { return m_frameId; }

    // Set once, by the class procedure, right after construction.
    FrameId m_frameId = 0;
};

// The object in the receiving class's slot. Asserts that the slot and the object exist.
UiCtlInstance* UiCtlInstanceGet(const FrameMsgHdr* hdr);

template <typename T>
T* UiCtlInstanceGet(const FrameMsgHdr* hdr) {
    return static_cast<T*>(UiCtlInstanceGet(hdr));
}

// Runs the operation that the message drives, if any, then the class below; returns the class
// below's answer.
uint32_t UiCtlInstanceDispatch(UiCtlInstance* object, const FrameMsgHdr* hdr, void* payload,
                               void* out);

// FRAME_MSG_CREATE and FRAME_MSG_DESTROY of a product class procedure: the object's birth and death
// around the dispatch, which every message with a live object goes through. The class procedure
// handles its own messages (70 and up, its broadcasts) and the class query before calling this.
template <typename T>
uint32_t UiCtlInstanceClassProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ASSERT_TEXT(hdr->param, "hdr.param");
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        T* object = new T();
        object->m_frameId = hdr->frameId;
        *hdr->param = object;
    }
    if (!hdr->param || !*hdr->param)
        return FrameMsgCallBase(hdr, payload, out);
    auto* object = static_cast<UiCtlInstance*>(*hdr->param);
    uint32_t result = UiCtlInstanceDispatch(object, hdr, payload, out);
    if (hdr->msgId == FRAME_MSG_DESTROY) {
        delete object;
        *hdr->param = nullptr;
    }
    return result;
}
