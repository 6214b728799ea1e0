// The file-server framing: builders of the client's messages and the server's size table.
#include "net/filecli/FcInt.h"

#include <cstring>

#include "base/rtl/Assert.h"

// Lays out the client's outgoing messages in buffers the caller supplies and returns the length
// written; no state is kept here, so the caller also supplies each sequence number. The connect
// block alone has no frame header: its 21 bytes are zeroed first and then partly filled. The
// remaining functions give the least size of a server message and pack addresses byte by byte.
uint32_t FcMsgBuildConnect(uint8_t out[FCMSG_CONNECT_BYTES], uint32_t programId) {
    memset(out, 0, FCMSG_CONNECT_BYTES);
    out[0] = 1;
    const uint8_t tag[4] = {0xF1, 0x00, 0x10, 0x00};   // sent as it stands; the server knows it
    memcpy(out + 5, tag, 4);
    FcPutU32(out + 9, programId);
    return FCMSG_CONNECT_BYTES;
}

uint32_t FcMsgBuildRequests(uint8_t* out, uint8_t sequence, uint32_t count,
                            const FcSrvRequest* requests) {
    // The protocol wants at least one pair. Two requests make 4 + 8 * 2 = 20 bytes, with pairs at
    // offsets 4 and 12.
    ASSERT(count >= 1 && count <= FCSRV_MAX_BATCH);
    uint32_t bytes = FCMSG_HEADER_BYTES + 8 * count;
    FcMsgWriteHeader(out, sequence, FCMSG_C_REQUEST, bytes);
    for (uint32_t i = 0; i < count; ++i) {
        FcPutU32(out + 4 + 8 * i, requests[i].fileId);
        FcPutU32(out + 8 + 8 * i, requests[i].deltaBaseFileId);
    }
    return bytes;
}

uint32_t FcMsgBuildAck(uint8_t* out, uint8_t sequence, uint32_t bytes) {
    FcMsgWriteHeader(out, sequence, FCMSG_C_ACK, 8);
    FcPutU32(out + 4, bytes);
    return 8;
}

uint32_t FcMsgBuildEmpty(uint8_t* out, uint8_t sequence, uint8_t type) {
    FcMsgWriteHeader(out, sequence, type, FCMSG_HEADER_BYTES);
    return FCMSG_HEADER_BYTES;
}

uint32_t FcMsgBuildWindow(uint8_t* out, uint8_t sequence, uint32_t window) {
    FcMsgWriteHeader(out, sequence, FCMSG_C_WINDOW, 12);
    FcPutU32(out + 4, 4);
    FcPutU32(out + 8, window);
    return 12;
}

// Every row counts at least the 4-byte header, so 0 can only mean an unknown type.
uint32_t FcMsgServerMinBytes(uint8_t type) {
    const MsgTableRow* row = MsgTableFind(FC_TABLE, FC_TABLE_SIZE, MSG_DIR_TO_CLIENT, type);
    return row ? FcChannelMinBytes(*row) : 0;
}

FcAddr FcAddrMake(uint32_t ipv4HostOrder, uint32_t port) {
    FcAddr addr{};
    addr.bytes[0] = 2;   // family, little-endian u16
    FcAddrSetPort(&addr, port);
    addr.bytes[4] = uint8_t(ipv4HostOrder >> 24);
    addr.bytes[5] = uint8_t(ipv4HostOrder >> 16);
    addr.bytes[6] = uint8_t(ipv4HostOrder >> 8);
    addr.bytes[7] = uint8_t(ipv4HostOrder);
    return addr;
}

// High byte first: port 6112 (0x17E0) is stored as 0x17, 0xE0.
uint32_t FcAddrGetPort(const FcAddr& addr) {
    return uint32_t(addr.bytes[2]) << 8 | addr.bytes[3];
}

void FcAddrSetPort(FcAddr* addr, uint32_t port) {
    addr->bytes[2] = uint8_t(port >> 8);
    addr->bytes[3] = uint8_t(port);
}
