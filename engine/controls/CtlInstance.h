// engine/controls/CtlInstance.h: frame procedures made from a class. The frame's class instance
// slot holds one object of the class from message 9 to message 11: CtlInstanceProc routes each
// message to it, CtlClassProc answers the class's own messages for a control procedure that
// handles the rest itself. Call on the frame system's thread.
#pragma once
#include <cstdint>
#include <optional>
#include <type_traits>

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

// Messages 4, 5 and 6, which carry no instance slot and belong to class T: the class query names
// T::kBaseProc as the base class and goes to T's static ClassQuery(FrameMsgClassQuery*) for the
// rest; 5 and 6 go to T's static ClassFirstUse() and ClassRelease(). Each only when T has it.
// True when the message was one of the three.
template <typename T>
bool CtlClassMsg(const FrameMsgHdr* hdr, void* payload) {
    switch (hdr->msgId) {
        case FRAME_MSG_CLASS_QUERY: {
            auto* query = static_cast<FrameMsgClassQuery*>(payload);
            if constexpr (requires { T::kBaseProc; })
                query->baseProc = T::kBaseProc;
            if constexpr (requires { T::ClassQuery(query); })
                T::ClassQuery(query);
            return true;
        }
        case FRAME_MSG_PROC_FIRST_USE:
            if constexpr (requires { T::ClassFirstUse(); })
                T::ClassFirstUse();
            return true;
        case FRAME_MSG_PROC_RELEASE:
            if constexpr (requires { T::ClassRelease(); })
                T::ClassRelease();
            return true;
        default:
            return false;
    }
}

// The object in the instance slot of class T's frame: a T derived from CCtlInstance is kept as its
// CCtlInstance (CtlInstanceGet), any other as itself (CtlInstanceState).
template <typename T>
void* CtlClassSlotValue(T* ptr) {
    if constexpr (std::is_base_of_v<CCtlInstance, T>)
        return static_cast<CCtlInstance*>(ptr);
    else
        return ptr;
}
template <typename T>
T* CtlClassSlotObject(const FrameMsgHdr* hdr) {
    if constexpr (std::is_base_of_v<CCtlInstance, T>)
        return CtlInstanceGet<T>(hdr);
    else
        return CtlInstanceState<T>(hdr);
}

// The class messages of a control procedure that keeps its state in a T in its instance slot and
// handles every other message itself: CtlClassMsg's three, and the object's making (9) and freeing
// (11). Gives the procedure's answer for those five messages, and nothing for the others.
// - 9: asserts that the slot is empty (the text is T::kSlotCheck when T has one, else
//   "!*hdr.param"), makes the object (with T's static New(const FrameMsgHdr*) when T has one, for
//   a class whose styles choose a derived object), stores it, then calls its
//   Create(const FrameMsgHdr*, void* createParam) or Create(const FrameMsgHdr*) if it has one;
// - 11: calls its Destroy(const FrameMsgHdr*) or Destroy() if it has one, frees the object and
//   empties the slot.
// A T derived from CCtlInstance sits in the slot as its CCtlInstance.
template <typename T>
std::optional<uint32_t> CtlClassProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    if (CtlClassMsg<T>(hdr, payload))
        return FrameMsgCallBase(hdr, payload, out);
    switch (hdr->msgId) {
        case FRAME_MSG_CREATE: {
            if constexpr (requires { T::kSlotCheck; })
                ASSERT_TEXT(!*hdr->param, T::kSlotCheck);
            else
                ASSERT_TEXT(!*hdr->param, "!*hdr.param");
            T* ptr = nullptr;
            if constexpr (requires { T::New(hdr); })
                ptr = T::New(hdr);
            else
                ptr = new T();
            *hdr->param = CtlClassSlotValue(ptr);
            if constexpr (requires { ptr->Create(hdr, payload); })
                ptr->Create(hdr, payload ? *static_cast<void**>(payload) : nullptr);
            else if constexpr (requires { ptr->Create(hdr); })
                ptr->Create(hdr);
            return FrameMsgCallBase(hdr, payload, out);
        }
        case FRAME_MSG_DESTROY: {
            T* ptr = CtlClassSlotObject<T>(hdr);
            if constexpr (requires { ptr->Destroy(hdr); })
                ptr->Destroy(hdr);
            else if constexpr (requires { ptr->Destroy(); })
                ptr->Destroy();
            delete ptr;
            *hdr->param = nullptr;
            return FrameMsgCallBase(hdr, payload, out);
        }
        default:
            return std::nullopt;
    }
}

// The procedure of class T (derived from CCtlInstance). Messages 4, 5 and 6 go to T as in
// CtlClassMsg; 9 and 11 make and free the object as in CtlClassProc.
template <typename T>
uint32_t CtlInstanceProc(const FrameMsgHdr* hdr, void* payload, void* out) {
    static_assert(std::is_base_of_v<CCtlInstance, T>);
    if (const std::optional<uint32_t> answer = CtlClassProc<T>(hdr, payload, out))
        return *answer;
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
