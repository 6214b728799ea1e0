// engine/frame/FrameBroadcast.h: what travels with each UI broadcast (FrameMsgBroadcast), bound to
// its id at compile time. The sender's message header declares every id's payload beside the id:
//
//     enum : uint32_t { PARTY_UI_MSG_CHANGED = 0x10000112 };
//     struct PartyUiMsgChanged { uint32_t party, members; };
//     static_assert(sizeof(PartyUiMsgChanged) == 8);
//     FRAME_BROADCAST_PAYLOAD(PARTY_UI_MSG_CHANGED, PartyUiMsgChanged);
//
// and the two sides meet only through the declared type: FrameBroadcastSend<Id>(payload) (or a
// module's own typed send over FrameBroadcastPack, where a test may catch its broadcasts) and
// FrameBroadcastRead<Id>(payload) in the receiving procedure. Renumber an id or change its payload
// and every sender and receiver follows; send a wrong record and it does not compile.
#pragma once
#include <cstdint>
#include <type_traits>

#include "engine/frame/Frame.h"

// The payload of a broadcast that carries nothing: a null payload pointer.
struct FrameNoPayload {};

// A record (a class type) travels as a pointer to the sender's copy, valid only during the
// broadcast. A word (an unsigned integer, an enum or a pointer) travels in the payload pointer
// itself, zero-extended as FrameMsgWord packs it. A broadcast that asks its receivers for an
// answer also names the record they write through the out pointer.
template <uint32_t Id>
struct FrameBroadcastPayload;   // no definition: an id without a declared payload has no send

#define FRAME_BROADCAST_PAYLOAD(id, payload) \
    template <>                              \
    struct FrameBroadcastPayload<id> {       \
        using Type = payload;                \
        using Out = void;                    \
    }
#define FRAME_BROADCAST_QUERY(id, payload, out) \
    template <>                                 \
    struct FrameBroadcastPayload<id> {          \
        using Type = payload;                   \
        using Out = out;                        \
    }

template <uint32_t Id>
using FrameBroadcastType = typename FrameBroadcastPayload<Id>::Type;
template <uint32_t Id>
using FrameBroadcastOut = typename FrameBroadcastPayload<Id>::Out;

template <uint32_t Id>
constexpr bool FRAME_BROADCAST_HAS_PAYLOAD =
    !std::is_same_v<FrameBroadcastType<Id>, FrameNoPayload>;

template <typename T>
constexpr bool FRAME_BROADCAST_WORD =
    std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>;

// A signed word would travel sign-extended, unlike every word the interface sends.
template <typename T>
constexpr bool FrameBroadcastPayloadValid() {
    if constexpr (std::is_integral_v<T>)
        return std::is_unsigned_v<T>;
    else if constexpr (std::is_enum_v<T>)
        return std::is_unsigned_v<std::underlying_type_t<T>>;
    else
        return std::is_pointer_v<T> || std::is_class_v<T>;
}

// The payload pointer that carries a broadcast's payload.
template <uint32_t Id>
requires(!FRAME_BROADCAST_HAS_PAYLOAD<Id>) void* FrameBroadcastPack() {
    return nullptr;
}

template <uint32_t Id>
requires FRAME_BROADCAST_HAS_PAYLOAD<Id>
void* FrameBroadcastPack(const FrameBroadcastType<Id>& payload) {
    using T = FrameBroadcastType<Id>;
    static_assert(FrameBroadcastPayloadValid<T>(),
                  "a broadcast payload is a record or an unsigned word");
    if constexpr (std::is_pointer_v<T>)
        return const_cast<void*>(static_cast<const void*>(payload));
    else if constexpr (FRAME_BROADCAST_WORD<T>)
        return FrameMsgWord(uintptr_t(payload));
    else
        return const_cast<T*>(&payload);
}

// The payload a receiving procedure was handed: the word itself, or the record (null when a
// sender outside the interface passed none).
template <uint32_t Id>
requires FRAME_BROADCAST_HAS_PAYLOAD<Id>
auto FrameBroadcastRead(const void* payload) {
    using T = FrameBroadcastType<Id>;
    static_assert(FrameBroadcastPayloadValid<T>(),
                  "a broadcast payload is a record or an unsigned word");
    if constexpr (std::is_pointer_v<T>)
        return static_cast<T>(const_cast<void*>(payload));
    else if constexpr (FRAME_BROADCAST_WORD<T>)
        return T(reinterpret_cast<uintptr_t>(payload));
    else
        return static_cast<const T*>(payload);
}

// The answer record of a broadcast that asks.
template <uint32_t Id>
requires(!std::is_void_v<FrameBroadcastOut<Id>>) FrameBroadcastOut<Id>
*FrameBroadcastReadOut(void* out) {
    return static_cast<FrameBroadcastOut<Id>*>(out);
}

// A module whose broadcasts go through a hook of its own (where its tests catch them) sends them
// with FrameBroadcastVia<Hook>::Send<Id>(payload).
template <void (*Hook)(uint32_t msgId, void* payload)>
struct FrameBroadcastVia {
    template <uint32_t Id>
    requires FRAME_BROADCAST_HAS_PAYLOAD<Id>
    static void Send(const FrameBroadcastType<Id>& payload) {
        Hook(Id, FrameBroadcastPack<Id>(payload));
    }
    template <uint32_t Id>
    requires(!FRAME_BROADCAST_HAS_PAYLOAD<Id>) static void Send() { Hook(Id, nullptr); }
};

// Broadcasts to every registered frame.
template <uint32_t Id>
requires(!FRAME_BROADCAST_HAS_PAYLOAD<Id> &&
         std::is_void_v<FrameBroadcastOut<Id>>) void FrameBroadcastSend() {
    FrameMsgBroadcast(Id, nullptr, nullptr);
}

template <uint32_t Id>
requires(FRAME_BROADCAST_HAS_PAYLOAD<Id>&& std::is_void_v<
         FrameBroadcastOut<Id>>) void FrameBroadcastSend(const FrameBroadcastType<Id>& payload) {
    FrameMsgBroadcast(Id, FrameBroadcastPack<Id>(payload), nullptr);
}

// Broadcasts a question; the receivers answer in *out.
template <uint32_t Id>
requires(
    !FRAME_BROADCAST_HAS_PAYLOAD<Id> &&
    !std::is_void_v<FrameBroadcastOut<Id>>) void FrameBroadcastAsk(FrameBroadcastOut<Id>* out) {
    FrameMsgBroadcast(Id, nullptr, out);
}

template <uint32_t Id>
requires(FRAME_BROADCAST_HAS_PAYLOAD<Id> &&
         !std::is_void_v<
             FrameBroadcastOut<Id>>) void FrameBroadcastAsk(const FrameBroadcastType<Id>& payload,
                                                            FrameBroadcastOut<Id>* out) {
    FrameMsgBroadcast(Id, FrameBroadcastPack<Id>(payload), out);
}
