// engine/controls/CtlInstance.h: a frame procedure made from a class. The frame's class instance
// slot holds one object of the class from message 9 to message 11, and the procedure routes each
// message to it. Call on the frame system's thread.
#pragma once
#include <cstdint>

#include "base/rtl/Assert.h"
#include "engine/controls/Ctl.h"

// The object a control's class keeps in its instance slot. A handler returns true when it answered
// the message completely (written to *result); otherwise the message goes on to the base class.
class CCtlInstance {
public:
    virtual ~CCtlInstance() = default;
    // Message 9: builds the object from the class's create parameter.
    virtual void Create(const FrameMsgHdr* hdr, void* createParam) {
        (void)hdr;
        (void)createParam;
    }
    // Message 11, before the object is freed.
    virtual void Destroy(const FrameMsgHdr* hdr) { (void)hdr; }
    // The frame messages a control commonly handles (CtlInstanceIsFrameMsg).
    virtual bool FrameMsg(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result) {
        (void)hdr;
        (void)payload;
        (void)out;
        (void)result;
        return false;
    }
    // Every other message, the control messages (70 and up) among them.
    virtual bool CtlMsg(const FrameMsgHdr* hdr, void* payload, void* out, uint32_t* result) {
        (void)hdr;
        (void)payload;
        (void)out;
        (void)result;
        return false;
    }
};

// Message 9 of a control that keeps its state in its class's instance slot: stores the new state
// object in the empty slot.
template <typename T>
T* CtlInstanceStore(const FrameMsgHdr* hdr, T* ptr) {
    ASSERT_TEXT(!*hdr->param, "!*hdr.param");
    *hdr->param = ptr;
    return ptr;
}

// The state object of a control whose proc keeps it in its instance slot (CtlInstanceStore).
template <typename T>
T* CtlInstanceState(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param, "hdr.param");
    auto* ptr = static_cast<T*>(*hdr->param);
    ASSERT(ptr);
    return ptr;
}

// The frame messages that go to CCtlInstance::FrameMsg.
bool CtlInstanceIsFrameMsg(uint32_t msgId);

// The object of the receiving class, as its type.
template <typename T>
T* CtlInstanceGet(const FrameMsgHdr* hdr) {
    return static_cast<T*>(static_cast<CCtlInstance*>(CtlInstanceGet(hdr)));
}

// The procedure of class T (derived from CCtlInstance). Messages 4, 5 and 6 carry no instance slot
// and go to T's static ClassQuery(FrameMsgClassQuery*), ClassFirstUse() and ClassRelease() when T
// has them.
template <typename T>
uint32_t CtlInstanceProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY:
            if constexpr (requires(FrameMsgClassQuery * query) { T::ClassQuery(query); })
                T::ClassQuery(static_cast<FrameMsgClassQuery*>(payload));
            return FrameMsgCallBase(hdr, payload, out);
        case FRAME_MSG_PROC_FIRST_USE:
            if constexpr (requires { T::ClassFirstUse(); })
                T::ClassFirstUse();
            return FrameMsgCallBase(hdr, payload, out);
        case FRAME_MSG_PROC_RELEASE:
            if constexpr (requires { T::ClassRelease(); })
                T::ClassRelease();
            return FrameMsgCallBase(hdr, payload, out);
        case FRAME_MSG_CREATE: {
            T* ptr = new T();
            CtlInstanceStore<CCtlInstance>(hdr, ptr);
            ASSERT_TEXT(CtlInstanceGet<T>(hdr) == ptr, "Ptr(hdr) == ptr");
            ptr->Create(hdr, payload ? *static_cast<void**>(payload) : nullptr);
            return FrameMsgCallBase(hdr, payload, out);
        }
        case FRAME_MSG_DESTROY: {
            CCtlInstance* ptr = static_cast<CCtlInstance*>(CtlInstanceGet(hdr));
            ptr->Destroy(hdr);
            delete ptr;
            *hdr->param = nullptr;
            return FrameMsgCallBase(hdr, payload, out);
        }
        default:
            break;
    }
    uint32_t result = 0;
    if (CtlInstanceIsFrameMsg(hdr->msgId)) {
        if (CtlInstanceGet<T>(hdr)->FrameMsg(hdr, payload, out, &result))
            return result;
    } else {
        ASSERT_TEXT(hdr->param == nullptr || *hdr->param != nullptr,
                    "hdr.param == NULL || *hdr.param != NULL");
        if (hdr->param &&
            static_cast<CCtlInstance*>(*hdr->param)->CtlMsg(hdr, payload, out, &result))
            return result;
    }
    return FrameMsgCallBase(hdr, payload, out);
}
