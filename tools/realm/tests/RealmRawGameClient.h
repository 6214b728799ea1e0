// tools/realm/tests/RealmRawGameClient.h: a game connection to the realm written from the wire up,
// for tests that need a second client beside the one the client's own network layer runs (one a
// process). It agrees the key, sends the prologue and native records packed by the client's send
// definitions, and keeps every record the realm sends, unpacked by the client's receive
// definitions but handed to none of the client's handlers. Test thread only.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/crypt/BigNum.h"
#include "net/game/GcGameChannel.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConn.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcGame.h"
#include "tools/realm/RealmAccounts.h"
#include "tools/realm/RealmCharacter.h"
#include "tools/realm/RealmGameServer.h"

class CRealmRawGameClient {
public:
    CRealmRawGameClient() {
        m_channel = MsgChannelAcquire(GC_PROTOCOL_GAME, 0, &m_recordBytes);
        m_record.assign(m_recordBytes, 0);
        m_unpacker = std::make_unique<CMsgUnpacker>(m_record.data(), m_recordBytes,
                                                    MsgUnpackHooks{Lookup, Dispatch, this});
    }
    ~CRealmRawGameClient() {
        Close();
        if (m_channel)
            MsgChannelDecRef(m_channel);
    }
    CRealmRawGameClient(const CRealmRawGameClient&) = delete;
    CRealmRawGameClient& operator=(const CRealmRawGameClient&) = delete;

    // Connects to address:port (host order), sends the prologue and the public value and waits
    // for the key; false when any of it fails.
    [[nodiscard]] bool Connect(uint32_t address, uint16_t port, const RealmGameHello& hello) {
        if (!m_channel)
            return false;
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(address);
        if (m_socket < 0 || ::connect(m_socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return false;
        uint32_t paramBytes = 0;
        const void* params = MsgGetKeyExchangeParams(&paramBytes);
        std::random_device random;
        for (uint8_t& byte : m_key)
            byte = uint8_t(random());
        BigNum mine;
        BigNumInit(&mine);
        MsgConnAgreeKey(m_key, paramBytes, params, &mine);
        uint32_t bytes = 0;
        const uint8_t* data = BigNumToBytes(&mine, &bytes);
        std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(&hello),
                                 reinterpret_cast<const uint8_t*>(&hello) + sizeof hello);
        out.push_back(MSGCONN_HS_CLIENT_PUBLIC);
        out.push_back(uint8_t(2 + bytes));
        out.insert(out.end(), data, data + bytes);
        BigNumFree(&mine);
        return bytes <= MSGCONN_PUBLIC_MAX_BYTES && Write(out) &&
               WaitUntil([this] { return m_encrypted; });
    }

    // A native record {id, fields} as the client's send definition has it.
    bool Send(const std::vector<uint32_t>& record) {
        const MsgSendEntry* entry = MsgChannelGetSendMsg(m_channel, record.at(0));
        std::vector<uint8_t> wire;
        MsgPackRecord(entry->cmds, entry->count, record.data(), uint32_t(record.size() * 4), wire);
        MsgCipherProcess(&m_sendCipher, wire.data(), wire.data(), uint32_t(wire.size()));
        return Write(wire);
    }

    // Reads what came until the condition holds, the connection closed or the time passed.
    bool WaitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Read(int(left.count())))
                return done();
        }
        return true;
    }

    // The records received so far, each {id, fields} as the receive definition lays it out.
    const std::vector<std::vector<uint8_t>>& Records() const { return m_records; }
    // The ids of the records received so far that `of` takes, in the order they came.
    std::vector<uint32_t> Ids(const std::function<bool(uint32_t)>& of) const {
        std::vector<uint32_t> ids;
        for (const std::vector<uint8_t>& record : m_records) {
            uint32_t id = 0;
            memcpy(&id, record.data(), sizeof id);
            if (of(id))
                ids.push_back(id);
        }
        return ids;
    }
    // The records of one id, their words.
    std::vector<std::vector<uint32_t>> Of(uint32_t id) const {
        std::vector<std::vector<uint32_t>> out;
        for (const std::vector<uint8_t>& record : m_records) {
            std::vector<uint32_t> words(record.size() / 4);
            memcpy(words.data(), record.data(), words.size() * 4);
            if (words.at(0) == id)
                out.push_back(std::move(words));
        }
        return out;
    }
    // The coded texts the realm sent in chat pieces (s2c 92), one for each player's line (93).
    std::vector<std::u16string> CodedLines() const {
        std::vector<std::u16string> lines;
        std::u16string text;
        for (const std::vector<uint8_t>& record : m_records) {
            uint32_t id = 0;
            memcpy(&id, record.data(), 4);
            if (id == 92) {
                for (size_t at = 4; at + 1 < record.size(); at += 2) {
                    char16_t c;
                    memcpy(&c, record.data() + at, 2);
                    if (!c)
                        break;
                    text += c;
                }
            } else if (id == 93) {
                lines.push_back(text);
                text.clear();
            } else if (id >= 94 && id <= 96) {   // the other lines that take the pieces
                text.clear();
            }
        }
        return lines;
    }

    bool Closed() const { return m_closed; }
    // The stream broke the protocol: nothing after it was read.
    bool Failed() const { return m_unpacker->Failed(); }

    // The connection ends at once, as a client that vanishes.
    void Close() {
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        m_closed = true;
    }

private:
    static bool Lookup(void* param, uint32_t id, const uint32_t** cmds, uint32_t* count) {
        const MsgTableRow* row =
            MsgTableFind(GC_GAME_TABLE, GC_GAME_TABLE_SIZE, MSG_DIR_TO_CLIENT, id);
        if (!row)
            return false;
        *cmds = row->words;
        *count = row->count;
        return true;
    }
    static bool Dispatch(void* param, const void* record) {
        auto* self = static_cast<CRealmRawGameClient*>(param);
        uint32_t id;
        memcpy(&id, record, 4);
        const MsgTableRow* row =
            MsgTableFind(GC_GAME_TABLE, GC_GAME_TABLE_SIZE, MSG_DIR_TO_CLIENT, id);
        const uint32_t bytes = MsgDefGetMaxBytes(row->words, row->count, MSG_MAX_BUFFER_SIZE);
        const auto* data = static_cast<const uint8_t*>(record);
        self->m_records.emplace_back(data, data + std::min(bytes, self->m_recordBytes));
        return true;
    }

    bool Write(const std::vector<uint8_t>& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t put =
                ::send(m_socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (put <= 0)
                return false;
            at += size_t(put);
        }
        return true;
    }

    // One read of what the socket holds, within ms; false when it closed or broke the protocol.
    bool Read(int ms) {
        if (m_socket < 0)
            return false;
        pollfd wait = {m_socket, POLLIN, 0};
        if (::poll(&wait, 1, ms) <= 0)
            return true;
        uint8_t chunk[4096];
        const ssize_t got = ::recv(m_socket, chunk, sizeof chunk, 0);
        if (got <= 0) {
            Close();
            return false;
        }
        size_t at = 0;
        if (!m_encrypted) {
            // The key reply in the clear first, then the stream.
            m_handshake.insert(m_handshake.end(), chunk, chunk + got);
            if (m_handshake.size() < MSGCONN_SERVER_KEY_MSG_BYTES)
                return true;
            if (m_handshake[0] != MSGCONN_HS_SERVER_KEY ||
                m_handshake[1] != MSGCONN_SERVER_KEY_MSG_BYTES)
                return false;
            for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; ++i)
                m_key[i] ^= m_handshake[2 + i];
            MsgCipherInit(&m_recvCipher, m_key, MSGCONN_KEY_BYTES);
            m_sendCipher = m_recvCipher;
            m_encrypted = true;
            at = size_t(got) - (m_handshake.size() - MSGCONN_SERVER_KEY_MSG_BYTES);
        }
        const uint32_t bytes = uint32_t(size_t(got) - at);
        MsgCipherProcess(&m_recvCipher, chunk + at, chunk + at, bytes);
        return m_unpacker->Feed(chunk + at, bytes);
    }

    MsgChannel* m_channel = nullptr;
    uint32_t m_recordBytes = 0;
    std::vector<uint8_t> m_record;
    std::unique_ptr<CMsgUnpacker> m_unpacker;
    int m_socket = -1;
    bool m_closed = false;
    bool m_encrypted = false;
    std::vector<uint8_t> m_handshake;
    uint8_t m_key[MSGCONN_KEY_BYTES] = {};
    MsgCipher m_sendCipher = {}, m_recvCipher = {};
    std::vector<std::vector<uint8_t>> m_records;
};

// Connects the client to the realm's game server and agrees the key: the server's connection of
// it, or null when either failed.
inline CGcChannelConn* RealmRawGameClientJoin(CRealmRawGameClient& client, CRealmGameServer& game) {
    RealmGameHello hello = {};
    hello.hello = GC_GAME_HELLO;
    const uint32_t index = game.ConnectionCount();
    if (!client.Connect(CGcChannelServer::IPV4_LOOPBACK, game.Port(), hello) ||
        !game.WaitEncrypted(index))
        return nullptr;
    return game.Conn(index);
}

// The game and authentication channels from their tables, as the realm program registers them:
// once for the test process, whichever of its suites talks raw to the realm first.
inline void RealmRawGameClientChannels() {
    static std::once_flag s_once;
    std::call_once(s_once, RealmAccountsRegisterChannels);
}

// A raw client playing a body of the realm's world (0, REALM_CHAR_SECOND or a made one), entered
// by the test itself once the connection is encrypted; null unless the record of firstId came.
inline std::unique_ptr<CRealmRawGameClient> RealmRawEnter(CRealmGameServer& game,
                                                          CRealmCharacter& world, uint32_t body,
                                                          uint32_t firstId) {
    auto client = std::make_unique<CRealmRawGameClient>();
    CGcChannelConn* conn = RealmRawGameClientJoin(*client, game);
    if (!conn)
        return nullptr;
    world.Enter(*conn, body);
    if (!client->WaitUntil([&] { return !client->Of(firstId).empty(); }))
        return nullptr;
    return client;
}

// A text in a native record's slot of slotChars characters.
inline std::vector<uint32_t> RealmRawTextSlot(const std::u16string& text, uint32_t slotChars) {
    std::vector<uint32_t> words(slotChars / 2, 0);
    memcpy(words.data(), text.data(), std::min<size_t>(text.size(), slotChars - 1) * 2);
    return words;
}

// A native record: its id, its words, then a text in a slot of slotChars characters, then words.
inline std::vector<uint32_t> RealmRawTextRecord(uint32_t id, std::vector<uint32_t> before,
                                                const std::u16string& text, uint32_t slotChars,
                                                std::vector<uint32_t> after = {}) {
    std::vector<uint32_t> record = {id};
    record.insert(record.end(), before.begin(), before.end());
    const std::vector<uint32_t> slot = RealmRawTextSlot(text, slotChars);
    record.insert(record.end(), slot.begin(), slot.end());
    record.insert(record.end(), after.begin(), after.end());
    return record;
}

// The text of a received record's slot of slotChars characters at a word.
inline std::u16string RealmRawTextAt(const std::vector<uint32_t>& record, size_t word,
                                     uint32_t slotChars) {
    std::u16string text(slotChars, 0);
    memcpy(text.data(), record.data() + word, slotChars * 2);
    return text.substr(0, text.find(u'\0'));
}

// A chat line record {98, value, text} as a client sends it: at most 137 characters, terminated.
inline std::vector<uint32_t> RealmRawChatRecord(const std::u16string& line) {
    std::vector<uint32_t> record(2 + 138 / 2, 0);
    record[0] = 98;
    memcpy(record.data() + 2, line.data(), std::min<size_t>(line.size(), 137) * 2);
    return record;
}
