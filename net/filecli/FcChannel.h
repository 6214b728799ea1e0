// net/filecli/FcChannel.h: the file server's channel: every framed message either end sends, by
// name, type and fields. A message is the 4-byte header {u8 sequence, u8 type, u16 size}, then
// its fields in order; FC_REST(n) takes the rest of the message in elements of n bytes, which
// the header's size counts. The client's builders and its size checks, the loopback file server's
// parser and the tests take the types and the sizes from here.
#pragma once
#include <cstdint>

#include "net/msg/MsgTable.h"

constexpr uint32_t FC_REST(uint32_t elementBytes) {
    return MSG_FIELD(MSG_FIELD_VAR_BYTES, 0, elementBytes);
}

// clang-format off
#define FC_CHANNEL(TO_SERVER, TO_CLIENT) \
    /* {file id, delta base file id} pairs, at least one */ \
    TO_SERVER(FCMSG_C_REQUEST, 3, FC_REST(8)) \
    TO_SERVER(FCMSG_C_ACK, 7, MSG_U32) /* bytes since the last acknowledgement */ \
    TO_SERVER(FCMSG_C_KEEPALIVE, 8) \
    TO_SERVER(FCMSG_C_CANCEL, 15) \
    TO_SERVER(FCMSG_C_WINDOW, 16, MSG_U32, MSG_U32) /* {4, window bytes} */ \
    TO_CLIENT(FCMSG_S_PING, 1, MSG_U32) \
    TO_CLIENT(FCMSG_S_HELLO, 2, MSG_U32, MSG_U32, MSG_U32, MSG_U32, MSG_U32, MSG_U32, MSG_U32) \
    TO_CLIENT(FCMSG_S_FILE_HEADER, 5, MSG_U32, MSG_U32, MSG_U32, MSG_U32) \
    TO_CLIENT(FCMSG_S_FILE_DATA, 6, FC_REST(1)) \
    TO_CLIENT(FCMSG_S_IDLE, 9) \
    TO_CLIENT(FCMSG_S_CANCEL_ACK, 15, MSG_U32)
// clang-format on

MSG_TABLE(FC_TABLE, FC_CHANNEL);

// One past the highest type the server sends.
constexpr uint32_t FCMSG_S_TYPE_COUNT = MsgTableEnd(FC_TABLE, FC_TABLE_SIZE, MSG_DIR_TO_CLIENT);

// The least size of a message of a row, header included; whether its size may grow past it (by
// whole elements of *elementBytes).
constexpr uint32_t FcChannelMinBytes(const MsgTableRow& row, uint32_t* elementBytes = nullptr) {
    uint32_t bytes = 4;
    if (elementBytes)
        *elementBytes = 0;
    for (uint32_t i = 1; i < row.count; ++i) {
        if (MSG_FIELD_TYPE_GET(row.words[i]) == MSG_FIELD_VAR_BYTES) {
            if (elementBytes)
                *elementBytes = MSG_FIELD_COUNT_GET(row.words[i]);
            continue;
        }
        bytes += MSG_FIELD_COUNT_GET(row.words[i]);
    }
    return bytes;
}

// Whether a message of `bytes` (header included) fits its row: the fixed fields whole, then
// whole elements of a FC_REST field, and nothing more.
constexpr bool FcChannelFits(const MsgTableRow& row, uint32_t bytes) {
    uint32_t element = 0;
    const uint32_t least = FcChannelMinBytes(row, &element);
    if (bytes < least)
        return false;
    return element ? (bytes - least) % element == 0 : bytes == least;
}
