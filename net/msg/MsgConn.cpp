// net/msg/MsgConn.cpp: the encrypted message connection.
//
// Invariants:
// 1. mode goes from MSGCONN_MODE_KEY_AGREEMENT to MSGCONN_MODE_ENCRYPTED once, on an accepted
//    key reply (MsgConnReceive); nothing is sent before, and nothing received after it is clear.
// 2. Both directions start from one cipher state; the send cipher advances only when the buffer
//    is written (MsgConnWriteBuffer), so the bytes on the wire are exactly the buffered bytes in
//    order.
// 3. The send buffer never holds MSGCONN_SEND_BUFFER_BYTES bytes between calls: a full buffer is
//    written at once.
// 4. Once receiving failed (receiveEnabled false) every later chunk is refused; the owner closes.
// 5. A connection with unsent bytes and a queue is linked in that queue; MsgConnClose unlinks it.
#include "net/msg/MsgConn.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/crypt/BigNum.h"
#include "base/os/win32/exe/Exe.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Bytes.h"
#include "base/rtl/Mem.h"
#include "base/rtl/Prop.h"
#include "base/rtl/Rand.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConnInt.h"

namespace {
// Largest clear handshake record: its length is one byte.
constexpr uint32_t HANDSHAKE_MAX_BYTES = 255;
// Received bytes are decrypted in pieces of this size on the stack.
constexpr uint32_t RECEIVE_PIECE_BYTES = 4096;
}   // namespace

struct MsgConn {
    MsgConn(uint8_t* record, uint32_t recordBytes, const MsgUnpackHooks& hooks)
        : unpacker(record, recordBytes, hooks) {}

    ExeSocket* socket = nullptr;
    uint32_t protocolId = 0;
    MsgChannel* channel = nullptr;
    MsgQ* queue = nullptr;
    MsgQLink queueLink;
    MsgConnStatusProc statusProc = nullptr;
    uint32_t mode = MSGCONN_MODE_KEY_AGREEMENT;
    bool receiveEnabled = true;

    // Seed of the agreement, then the low bytes of the secret, then the RC4 key.
    uint8_t key[MSGCONN_KEY_BYTES] = {};
    MsgCipher recvCipher = {};
    MsgCipher sendCipher = {};

    // A handshake record may arrive in pieces; it is gathered here until its length is reached.
    uint8_t handshake[HANDSHAKE_MAX_BYTES] = {};
    uint32_t handshakeBytes = 0;

    // Set for the duration of one MsgConnReceive: what the handlers get.
    void* recvParam = nullptr;
    const MsgRecvEntry* recvEntry = nullptr;
    CMsgUnpacker unpacker;

    uint8_t sendBuffer[MSGCONN_SEND_BUFFER_BYTES] = {};
    uint32_t sendBytes = 0;
};

static bool MsgConnLookup(void* param, uint32_t id, const uint32_t** cmds, uint32_t* count) {
    auto* conn = static_cast<MsgConn*>(param);
    conn->recvEntry = MsgChannelGetRecvMsg(conn->channel, id);
    if (!conn->recvEntry)
        return false;
    *cmds = conn->recvEntry->cmds;
    *count = conn->recvEntry->count;
    return true;
}

static bool MsgConnDispatch(void* param, const void* record) {
    auto* conn = static_cast<MsgConn*>(param);
    ASSERT(conn->recvEntry);
    const MsgRecvEntry* entry = conn->recvEntry;
    conn->recvEntry = nullptr;
    return entry->dispatch(record, conn->recvParam) != 0;
}

void MsgConnAgreeKey(uint8_t key[MSGCONN_KEY_BYTES], uint32_t paramBytes, const void* params,
                     BigNum* publicValue) {
    const auto* record = static_cast<const uint8_t*>(params);
    uint32_t version = 0;
    if (record && paramBytes == MSG_KEY_EXCHANGE_BYTES)
        std::memcpy(&version, record, 4);

    BigNum secret;
    BigNumInit(&secret);
    if (version == MSG_KEY_EXCHANGE_VERSION) {
        uint32_t generator;
        std::memcpy(&generator, record + 4, 4);
        BigNum prime, serverPublic, base, seed, exponent;
        for (BigNum* number : {&prime, &serverPublic, &base, &seed, &exponent})
            BigNumInit(number);
        bool ok = BigNumFromBytes(&prime, MSG_KEY_EXCHANGE_NUMBER_BYTES, record + 8);
        ok &= BigNumFromBytes(&serverPublic, MSG_KEY_EXCHANGE_NUMBER_BYTES,
                              record + 8 + MSG_KEY_EXCHANGE_NUMBER_BYTES);
        ok &= BigNumFromBytes(&seed, MSGCONN_KEY_BYTES, key);
        ASSERT(ok);
        BigNumFromU32(&base, generator);
        BigNumRandom(&exponent, 512, &seed);
        BigNumPowMod(&secret, &serverPublic, &exponent, &prime);
        BigNumPowMod(publicValue, &base, &exponent, &prime);
        for (BigNum* number : {&prime, &serverPublic, &base, &seed, &exponent})
            BigNumFree(number);
    }

    std::memset(key, 0, MSGCONN_KEY_BYTES);
    uint32_t secretBytes = 0;
    const uint8_t* secretData = BigNumToBytes(&secret, &secretBytes);
    if (secretBytes)
        std::memcpy(key, secretData, std::min(secretBytes, MSGCONN_KEY_BYTES));
    BigNumFree(&secret);
}

MsgConn* MsgConnOpen(ExeSocket* socket, uint32_t protocolId, MsgConnStatusProc proc,
                     uint32_t paramBytes, const void* params, uint32_t seedBytes,
                     const void* seed) {
    uint32_t maxRecvBytes = 0;
    MsgChannel* channel = MsgChannelAcquire(protocolId, 0, &maxRecvBytes);
    if (!channel)
        return nullptr;

    // The receive record follows the connection; 3 spare bytes let a field be copied as words.
    uint32_t recordBytes = maxRecvBytes + 3;
    void* block = MEMALLOC(sizeof(MsgConn) + recordBytes, 0);
    auto* record = static_cast<uint8_t*>(block) + sizeof(MsgConn);
    std::memset(record, 0, recordBytes);
    MsgUnpackHooks hooks{MsgConnLookup, MsgConnDispatch, block};
    auto* conn = new (block) MsgConn(record, recordBytes, hooks);
    conn->socket = socket;
    conn->protocolId = protocolId;
    conn->channel = channel;
    conn->statusProc = proc;

    if (seedBytes) {
        ASSERT(seed);
        std::memcpy(conn->key, seed, std::min(seedBytes, MSGCONN_KEY_BYTES));
    } else {
        for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; i += 4) {
            uint32_t word = RandUnsigned();
            std::memcpy(conn->key + i, &word, 4);
        }
    }

    BigNum publicValue;
    BigNumInit(&publicValue);
    MsgConnAgreeKey(conn->key, paramBytes, params, &publicValue);
    if (socket) {
        uint32_t publicBytes = 0;
        const uint8_t* publicData = BigNumToBytes(&publicValue, &publicBytes);
        ASSERT(publicBytes <= MSGCONN_PUBLIC_MAX_BYTES);
        uint8_t message[2 + MSGCONN_PUBLIC_MAX_BYTES];
        message[0] = MSGCONN_HS_CLIENT_PUBLIC;
        message[1] = uint8_t(publicBytes + 2);
        if (publicBytes)
            std::memcpy(message + 2, publicData, publicBytes);
        ExeSocketWrite(socket, message, publicBytes + 2);
    }
    BigNumFree(&publicValue);
    return conn;
}

static void MsgConnWriteBuffer(MsgConn* conn) {
    ASSERT(conn->mode == MSGCONN_MODE_ENCRYPTED);
    uint32_t bytes = conn->sendBytes;
    // The plain buffer is not overwritten: a copy is encrypted and written.
    uint8_t out[MSGCONN_SEND_BUFFER_BYTES];
    MsgCipherProcess(&conn->sendCipher, out, conn->sendBuffer, bytes);
    if (conn->socket)
        ExeSocketWrite(conn->socket, out, bytes);
    conn->sendBytes = 0;
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_SENT, bytes + MSG_PERF_OVERHEAD_BYTES);
}

static void MsgConnAppend(MsgConn* conn, const uint8_t* data, size_t bytes) {
    while (bytes) {
        size_t take = std::min<size_t>(bytes, MSGCONN_SEND_BUFFER_BYTES - conn->sendBytes);
        std::memcpy(conn->sendBuffer + conn->sendBytes, data, take);
        conn->sendBytes += uint32_t(take);
        data += take;
        bytes -= take;
        if (conn->sendBytes == MSGCONN_SEND_BUFFER_BYTES)
            MsgConnWriteBuffer(conn);
    }
}

// Packing goes through one scratch vector per thread, which stops allocating once it has grown
// to the largest message.
static std::vector<uint8_t>& MsgConnScratch() {
    thread_local std::vector<uint8_t> scratch;
    scratch.clear();
    return scratch;
}

static const MsgSendEntry* MsgConnFindSend(MsgConn* conn, uint32_t id) {
    return MsgChannelGetSendMsg(conn->channel, id & 0xffff);
}

void MsgConnSend(MsgConn* conn, uint32_t bytes, const void* record) {
    ASSERT(conn);
    ASSERT(record);
    ASSERT(bytes >= sizeof(uint32_t));
    if (conn->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    uint32_t id;
    std::memcpy(&id, record, 4);
    const MsgSendEntry* entry = MsgConnFindSend(conn, id);
    std::vector<uint8_t>& wire = MsgConnScratch();
    MsgPackRecord(entry->cmds, entry->count, record, bytes, wire);
    MsgConnAppend(conn, wire.data(), wire.size());
    if (conn->queue)
        MsgQMoveToTail(conn->queue, conn);
}

void MsgConnSendArgs(MsgConn* conn, const uintptr_t* args, uint32_t count) {
    ASSERT(conn);
    ASSERT(args);
    ASSERT(count);
    if (conn->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    const MsgSendEntry* entry = MsgConnFindSend(conn, uint32_t(args[0]));
    std::vector<uint8_t>& wire = MsgConnScratch();
    MsgPackArgs(entry->cmds, entry->count, args, count, wire);
    MsgConnAppend(conn, wire.data(), wire.size());
    if (conn->queue)
        MsgQMoveToTail(conn->queue, conn);
}

void MsgConnFlush(MsgConn* conn) {
    ASSERT(conn);
    if (conn->sendBytes)
        MsgConnWriteBuffer(conn);
}

// One whole clear record in conn->handshake. False refuses the connection.
static bool MsgConnHandshake(MsgConn* conn, void* param) {
    const uint8_t* message = conn->handshake;
    uint32_t bytes = message[1];
    switch (message[0]) {
        case MSGCONN_HS_SERVER_KEY: {
            if (bytes != MSGCONN_SERVER_KEY_MSG_BYTES)
                return false;
            for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; ++i)
                conn->key[i] ^= message[2 + i];
            conn->mode = MSGCONN_MODE_ENCRYPTED;
            MsgCipherInit(&conn->recvCipher, conn->key, MSGCONN_KEY_BYTES);
            conn->sendCipher = conn->recvCipher;
            return !conn->statusProc || conn->statusProc(param, 0) != 0;
        }
        case MSGCONN_HS_REFUSE: {
            if (bytes < MSGCONN_REFUSE_MSG_MIN_BYTES)
                return false;
            uint32_t code = BytesGetLe32(message + 2);
            if (conn->statusProc)
                conn->statusProc(param, code);
            return false;
        }
        default:
            return false;
    }
}

// A record header is refused as soon as it arrives when no record of its type and length can
// be valid, so that a bad server is not waited for.
static bool MsgConnHeaderValid(const uint8_t* header) {
    switch (header[0]) {
        case MSGCONN_HS_SERVER_KEY:
            return header[1] == MSGCONN_SERVER_KEY_MSG_BYTES;
        case MSGCONN_HS_REFUSE:
            return header[1] >= MSGCONN_REFUSE_MSG_MIN_BYTES;
        default:
            return false;
    }
}

static int MsgConnFail(MsgConn* conn) {
    conn->receiveEnabled = false;
    return 0;
}

int MsgConnReceive(MsgConn* conn, const void* data, uint32_t bytes, void* param) {
    ASSERT(conn);
    ASSERT(data || !bytes);
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_RECEIVED, bytes + MSG_PERF_OVERHEAD_BYTES);
    if (!conn->receiveEnabled)
        return 0;

    const auto* in = static_cast<const uint8_t*>(data);
    // Clear records of the key agreement. TCP may cut one anywhere, so a partial record is kept
    // until its length byte is satisfied.
    while (conn->mode == MSGCONN_MODE_KEY_AGREEMENT) {
        if (!bytes)
            return 1;
        uint32_t want = conn->handshakeBytes < 2 ? 2 : conn->handshake[1];
        uint32_t take = std::min(want - conn->handshakeBytes, bytes);
        std::memcpy(conn->handshake + conn->handshakeBytes, in, take);
        conn->handshakeBytes += take;
        in += take;
        bytes -= take;
        if (conn->handshakeBytes < 2)
            return 1;
        if (conn->handshakeBytes == 2 && !MsgConnHeaderValid(conn->handshake))
            return MsgConnFail(conn);
        if (conn->handshakeBytes < conn->handshake[1])
            continue;
        conn->handshakeBytes = 0;
        if (!MsgConnHandshake(conn, param))
            return MsgConnFail(conn);
    }

    conn->recvParam = param;
    while (bytes) {
        uint8_t plain[RECEIVE_PIECE_BYTES];
        uint32_t piece = std::min(bytes, RECEIVE_PIECE_BYTES);
        MsgCipherProcess(&conn->recvCipher, plain, in, piece);
        if (!conn->unpacker.Feed(plain, piece)) {
            conn->recvParam = nullptr;
            return MsgConnFail(conn);
        }
        in += piece;
        bytes -= piece;
    }
    conn->recvParam = nullptr;
    return 1;
}

void MsgConnSetNagle(MsgConn* conn, uint32_t enable) {
    ASSERT(conn);
    if (conn->socket)
        ExeSocketSetDelay(conn->socket, enable);
}

void MsgConnSetQueue(MsgConn* conn, MsgQ* queue) {
    ASSERT(conn);
    if (conn->queue == queue)
        return;
    if (conn->queue)
        MsgQUnlink(conn->queue, conn);
    conn->queue = queue;
    // Bytes buffered before the change must still be written by the next flush.
    if (queue && conn->sendBytes)
        MsgQMoveToTail(queue, conn);
}

void MsgConnClose(MsgConn* conn, uint32_t closeSocket, uint32_t playerId) {
    ASSERT(conn);
    // The client keeps no table of connections by player id: it closes with 0 only.
    (void)playerId;
    MsgChannelDecRef(conn->channel);
    if (conn->socket && closeSocket)
        ExeSocketDelete(conn->socket);
    if (conn->queue)
        MsgQUnlink(conn->queue, conn);
    std::memset(conn->key, 0, sizeof(conn->key));
    conn->~MsgConn();
    MemFree(conn);
}

uint32_t MsgConnGetMode(const MsgConn* conn) {
    ASSERT(conn);
    return conn->mode;
}

uint32_t MsgConnGetBufferedBytes(const MsgConn* conn) {
    ASSERT(conn);
    return conn->sendBytes;
}

MsgQLink* MsgConnGetQueueLink(MsgConn* conn) {
    return &conn->queueLink;
}

void MsgConnDetachQueue(MsgConn* conn) {
    conn->queue = nullptr;
}
