// qv/net/srv/GcChannelServer.cpp: the loopback servers' transport. Plain blocking
// POSIX sockets: one accepting thread per server, one reading thread per connection.
#include "qv/net/srv/GcChannelServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "base/crypt/BigNum.h"
#include "base/os/win32/exe/Exe.h"
#include "base/os/win32/exe/ExeAddr.h"
#include "base/rtl/Assert.h"
#include "net/msg/MsgChannel.h"

namespace {
// Long enough for a loaded CI machine; a wait that runs out fails the test that waited.
constexpr auto WAIT_LIMIT = std::chrono::seconds(20);
// Bounds both the buffer the unpacker writes to and the copy kept in each GcClientMessage.
constexpr uint32_t RECORD_BYTES = MSG_MAX_BUFFER_SIZE + 4;

void WriteAll(int socket, const uint8_t* data, size_t bytes) {
    while (bytes) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a signal that would end the process.
        ssize_t sent = ::send(socket, data, bytes, MSG_NOSIGNAL);
        if (sent <= 0)
            return;   // the client is gone; the reading thread sees the close
        data += sent;
        bytes -= size_t(sent);
    }
}

void PutU32(uint8_t* out, uint32_t value) {
    // Low byte first: 0x12345678 is written as 78 56 34 12.
    for (uint32_t b = 0; b < 4; ++b)
        out[b] = uint8_t(value >> (8 * b));
}
}   // namespace

// ---- Connection ----

bool CGcChannelConn::ReadExactly(uint8_t* out, uint32_t bytes) {
    // A single recv may return fewer bytes than asked for. A close or an error midway gives false
    // and leaves out partly filled.
    while (bytes) {
        ssize_t got = ::recv(m_socket, out, bytes, 0);
        if (got <= 0)
            return false;
        out += got;
        bytes -= uint32_t(got);
    }
    return true;
}

// The caller must hold m_writeLock, so that writes from different threads do not mix on the wire.
void CGcChannelConn::WriteLocked(const void* data, uint32_t bytes) {
    WriteAll(m_socket, static_cast<const uint8_t*>(data), bytes);
}

// The server's side of the key agreement: secret = client public ^ z mod prime, its low 20 bytes
// XOR a value of our choosing is the key; the choice travels in the key reply.
bool CGcChannelConn::Handshake() {
    CGcChannelServer& server = *m_server;
    std::vector<uint8_t> prologue(server.m_prologueBytes);
    if (!prologue.empty() && !ReadExactly(prologue.data(), uint32_t(prologue.size())))
        return false;
    uint8_t header[2];
    // The second byte is the length of the whole message with its 2 header bytes: 66 means 64
    // bytes of public value. A length under 2 would wrap in the subtraction below.
    if (!ReadExactly(header, 2) || header[0] != MSGCONN_HS_CLIENT_PUBLIC || header[1] < 2)
        return false;
    std::vector<uint8_t> clientPublic(header[1] - 2u);
    if (!clientPublic.empty() && !ReadExactly(clientPublic.data(), uint32_t(clientPublic.size())))
        return false;
    {
        // Stored before the scripted outcomes below, so a test can inspect both values even on a
        // connection that is then refused or dropped.
        std::lock_guard<std::mutex> guard(server.m_lock);
        m_prologue = prologue;
        m_public = clientPublic;
    }
    server.Notify();

    switch (server.m_handshake) {
        case GC_SERVER_HS_DROP:
            return false;
        case GC_SERVER_HS_SILENT:
            // Keeps the connection open without an answer, discarding input until the client
            // closes or Stop shuts the socket down.
            for (uint8_t sink[4096]; ::recv(m_socket, sink, sizeof(sink), 0) > 0;) {
            }
            return false;
        case GC_SERVER_HS_REFUSE: {
            // Type, length, then the refusal code from offset 2.
            uint8_t refuse[MSGCONN_REFUSE_MSG_MIN_BYTES] = {MSGCONN_HS_REFUSE,
                                                            MSGCONN_REFUSE_MSG_MIN_BYTES};
            PutU32(refuse + 2, server.m_refuseCode);
            {
                std::lock_guard<std::mutex> guard(m_writeLock);
                WriteLocked(refuse, sizeof(refuse));
            }
            // The client ends the connection once it read the refusal.
            for (uint8_t sink[4096]; ::recv(m_socket, sink, sizeof(sink), 0) > 0;) {
            }
            return false;
        }
        default:
            break;
    }

    uint32_t paramBytes = 0;
    const auto* params = static_cast<const uint8_t*>(MsgGetKeyExchangeParams(&paramBytes));
    uint32_t privateWords = 0;
    const uint32_t* privateKey = GcServerPrivateKey(&privateWords);
    BigNum prime, clientValue, exponent, secret;
    for (BigNum* number : {&prime, &clientValue, &exponent, &secret})
        BigNumInit(number);
    // The &= operators do not short-circuit, so all three conversions run and one check covers
    // them.
    bool ok = BigNumFromBytes(&prime, MSG_KEY_EXCHANGE_NUMBER_BYTES, params + 8);
    ok &= BigNumFromBytes(&clientValue, uint32_t(clientPublic.size()), clientPublic.data());
    ok &= BigNumFromBytes(&exponent, privateWords * 4, privateKey);
    ASSERT(ok);
    BigNumPowMod(&secret, &clientValue, &exponent, &prime);
    uint8_t key[MSGCONN_KEY_BYTES] = {};
    uint32_t secretBytes = 0;
    const uint8_t* secretData = BigNumToBytes(&secret, &secretBytes);
    // When the secret is shorter than the key, the remaining key bytes stay zero from the
    // initialiser.
    std::memcpy(key, secretData, std::min(secretBytes, MSGCONN_KEY_BYTES));
    for (BigNum* number : {&prime, &clientValue, &exponent, &secret})
        BigNumFree(number);

    uint8_t reply[MSGCONN_SERVER_KEY_MSG_BYTES] = {MSGCONN_HS_SERVER_KEY,
                                                   MSGCONN_SERVER_KEY_MSG_BYTES};
    std::random_device random;
    // The client gets the same key by XORing the reply with its own secret: with secret byte 0x5A
    // and random byte 0x0F, both ends arrive at 0x55.
    for (uint32_t i = 0; i < MSGCONN_KEY_BYTES; ++i) {
        reply[2 + i] = uint8_t(random());
        key[i] ^= reply[2 + i];
    }

    {
        // Held from setting up the ciphers to the end of the write, so a Send on another thread
        // cannot put encrypted bytes ahead of the key reply.
        std::lock_guard<std::mutex> guard(m_writeLock);
        std::memcpy(m_key, key, sizeof(key));
        MsgCipherInit(&m_recvCipher, key, MSGCONN_KEY_BYTES);
        // Both directions start from the same cipher state and then advance separately, so the
        // copy must be taken before either is used.
        m_sendCipher = m_recvCipher;
        // The key reply and the greeting leave in one write, so the client may well read them
        // as one chunk.
        std::vector<uint8_t> out(reply, reply + sizeof(reply));
        // Only the greetings are encrypted; the key reply in front of them stays plain. They use
        // the start of the send cipher's stream, so they must keep this order.
        for (const std::vector<uint8_t>& message : server.m_greeting) {
            size_t at = out.size();
            out.resize(at + message.size());
            MsgCipherProcess(&m_sendCipher, out.data() + at, message.data(),
                             uint32_t(message.size()));
        }
        WriteLocked(out.data(), uint32_t(out.size()));
    }
    {
        // Set only after the key reply is written, so a test released by WaitEncrypted can send at
        // once.
        std::lock_guard<std::mutex> guard(server.m_lock);
        m_encrypted = true;
    }
    server.Notify();
    // Called with no lock held, because the hook may send, and Send takes both the server's lock
    // and the write lock.
    server.OnEncrypted(*this);
    return true;
}

// Feeds the unpacker byte by byte, because a chunk may hold several messages and only Dispatch,
// running inside Feed, tells where the next id begins. Larger pieces would carry a later id past
// the flag check.
void CGcChannelConn::FeedClient(const uint8_t* plain, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes && !m_protocolError; ++i) {
        uint8_t byte = plain[i];
        if (m_atId) {
            // The id's high byte comes second: id 56 arrives as 38 80, and the unpacker is given
            // 38 00.
            if (m_idByte == 1) {
                // Every message from the client carries the flag in the id word's top bit.
                if (!(byte & 0x80)) {
                    m_protocolError = true;
                    break;
                }
                byte &= 0x7f;
                // Cleared before Feed: a message of nothing but its id is dispatched inside that
                // call, and Dispatch sets the flag again for the next one.
                m_atId = false;
            }
            ++m_idByte;
        }
        if (!m_unpacker->Feed(&byte, 1))
            m_protocolError = true;
    }
}

// The body of the connection's thread: handshake, then a loop that receives, decrypts and feeds.
// Every way out passes through the same closing steps. The descriptor itself is left to Stop,
// which closes it after joining this thread, so its number cannot be reused while the connection
// still refers to it.
void CGcChannelConn::Run() {
    if (Handshake()) {
        m_record.assign(RECORD_BYTES, 0);
        // The hooks are static functions that get the connection through param. A local class has
        // the access rights of its enclosing member function, so they can reach private members.
        struct IHooks {
            static bool Lookup(void* param, uint32_t id, const uint32_t** cmds, uint32_t* count) {
                auto* conn = static_cast<CGcChannelConn*>(param);
                MsgChannel* channel = conn->m_server->ChannelIfRegistered();
                if (!channel)
                    return false;   // the client is gone: the connection ends
                // An id the client's tables do not define is the peer's fault: the connection
                // ends as on any other protocol failure.
                const MsgSendEntry* entry = MsgChannelFindSendMsg(channel, id);
                if (!entry)
                    return false;
                *cmds = entry->cmds;
                *count = entry->count;
                return true;
            }
            static bool Dispatch(void* param, const void* record) {
                auto* conn = static_cast<CGcChannelConn*>(param);
                CGcChannelServer& server = *conn->m_server;
                GcClientMessage msg;
                std::memcpy(&msg.id, record, 4);
                const MsgSendEntry* entry = MsgChannelGetSendMsg(server.Channel(), msg.id);
                // Takes the definition's largest size rather than the number of bytes received,
                // bounded by the buffer.
                uint32_t bytes = MsgDefGetMaxBytes(entry->cmds, entry->count, 4096);
                const auto* data = static_cast<const uint8_t*>(record);
                msg.record.assign(data, data + std::min(bytes, RECORD_BYTES));
                msg.connIndex = conn->m_index;
                // The next byte fed starts a new id, so its flag has to be checked and removed
                // again.
                conn->m_atId = true;
                conn->m_idByte = 0;
                {
                    // Stored before the handler runs, so a test released by WaitMessages may
                    // continue while the handler is still at work.
                    std::lock_guard<std::mutex> guard(server.m_lock);
                    server.m_messages.push_back(msg);
                }
                server.Notify();
                server.OnClientMessage(*conn, msg);
                return true;
            }
        };
        // The unpacker is given a raw pointer into m_record, so that vector must not be resized
        // while it is in use.
        m_unpacker = std::make_unique<CMsgUnpacker>(
            m_record.data(), RECORD_BYTES, MsgUnpackHooks{IHooks::Lookup, IHooks::Dispatch, this});
        uint8_t cipher[4096], plain[4096];
        for (;;) {
            ssize_t got = ::recv(m_socket, cipher, sizeof(cipher), 0);
            if (got <= 0)
                break;
            // The cipher state runs on through the whole stream, so every received byte must pass
            // through it once and in order. Chunk boundaries need not match message boundaries.
            MsgCipherProcess(&m_recvCipher, plain, cipher, uint32_t(got));
            {
                std::lock_guard<std::mutex> guard(m_server->m_lock);
                // Counted before the bytes are unpacked, so WaitStreamBytes can return before
                // their messages are in the list.
                m_streamBytes += uint64_t(got);
            }
            m_server->Notify();
            FeedClient(plain, uint32_t(got));
            if (m_protocolError)
                break;
        }
    }
    ::shutdown(m_socket, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> guard(m_server->m_lock);
        m_closed = true;
    }
    m_server->OnClosed(*this);
    m_server->Notify();
}

// Packs a plain record into wire form by the client's own receive table, clears the client flag
// from the id, and hands it to SendStream. The record must begin with its 4-byte message id.
void CGcChannelConn::Send(uint32_t bytes, const void* record) {
    ASSERT(bytes >= 4);
    uint32_t id;
    std::memcpy(&id, record, 4);
    // The server's own replies (the hello after the handshake) may come after the client shut
    // down and released its tables: there is no one to send to.
    MsgChannel* channel = m_server->ChannelIfRegistered();
    if (!channel)
        return;
    const MsgRecvEntry* entry = MsgChannelGetRecvMsg(channel, id);
    ASSERT(entry);   // the test sends only what the client's tables define
    std::vector<uint8_t> wire;
    MsgPackRecord(entry->cmds, entry->count, record, bytes, wire);
    wire[1] &= uint8_t(~(MSG_ID_CLIENT_FLAG >> 8));   // server messages go without the flag
    SendStream(wire.data(), uint32_t(wire.size()));
}

void CGcChannelConn::SendStream(const void* data, uint32_t bytes) {
    // Encryption and write share one lock, because the bytes must reach the socket in the order in
    // which the cipher produced them.
    std::lock_guard<std::mutex> guard(m_writeLock);
    std::vector<uint8_t> out(bytes);
    MsgCipherProcess(&m_sendCipher, out.data(), data, bytes);
    WriteLocked(out.data(), bytes);
}

void CGcChannelConn::SendRaw(const void* data, uint32_t bytes) {
    std::lock_guard<std::mutex> guard(m_writeLock);
    // The bytes bypass the send cipher, whose state does not advance.
    WriteLocked(data, bytes);
}

void CGcChannelConn::Drop() {
    // Wakes the reading thread, which then marks the connection closed.
    ::shutdown(m_socket, SHUT_RDWR);
}

bool CGcChannelConn::Closed() const {
    // The connection's state is guarded by the server's lock, not one of its own, so a caller must
    // not already hold m_lock.
    std::lock_guard<std::mutex> guard(m_server->m_lock);
    return m_closed;
}

bool CGcChannelConn::Encrypted() const {
    std::lock_guard<std::mutex> guard(m_server->m_lock);
    return m_encrypted;
}

std::vector<uint8_t> CGcChannelConn::Prologue() const {
    std::lock_guard<std::mutex> guard(m_server->m_lock);
    return m_prologue;
}

std::vector<uint8_t> CGcChannelConn::ClientPublic() const {
    std::lock_guard<std::mutex> guard(m_server->m_lock);
    return m_public;
}

// Counts only what arrives after the handshake; the prologue and the key message are not included.
uint64_t CGcChannelConn::StreamBytes() const {
    std::lock_guard<std::mutex> guard(m_server->m_lock);
    return m_streamBytes;
}

std::vector<uint8_t> CGcChannelConn::Key() const {
    // The key is written under the write lock during the handshake, so it is read under the same
    // one.
    std::lock_guard<std::mutex> guard(m_writeLock);
    return std::vector<uint8_t>(m_key, m_key + MSGCONN_KEY_BYTES);
}

// ---- Server ----

CGcChannelServer::CGcChannelServer(uint32_t protocolId) : m_protocolId(protocolId) {}

CGcChannelServer::~CGcChannelServer() {
    // Joins the threads that use the channel before its reference is given up.
    Stop();
    if (m_channel)
        MsgChannelDecRef(m_channel);
}

// Ends the accepting thread first, then each connection in turn. A second call returns at once, so
// the destructor may follow an explicit Stop.
void CGcChannelServer::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopping)
            return;
        // Set under the lock, so AcceptLoop has either already added its connection to the list or
        // sees the flag and closes the socket itself.
        m_stopping = true;
    }
    if (m_listener >= 0)
        ::shutdown(m_listener, SHUT_RDWR);   // wakes the blocked accept
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    // With the accepting thread joined nothing adds to the list, so it is walked without m_lock.
    // Holding it here would deadlock with the connection threads, which take it on their way out.
    for (auto& conn : m_conns) {
        ::shutdown(conn->m_socket, SHUT_RDWR);
        if (conn->m_thread.joinable())
            conn->m_thread.join();
        ::close(conn->m_socket);
    }
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

// The address is in host byte order, 0x7F000001 for 127.0.0.1. With port 0 the system picks a free
// port, and getsockname reads the real number back for m_port. After a failure the listener is
// left for Stop to close.
bool CGcChannelServer::Start(uint16_t port, uint32_t address) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(address);
    addr.sin_port = htons(port);
    // A port is taken again at once after a restart, not after the old one's wait; the
    // connections this one accepts must allow it too, so a free port gets it as well.
    int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    socklen_t addrBytes = sizeof(addr);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &addrBytes) != 0)
        return false;
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void CGcChannelServer::AcceptLoop() {
    for (;;) {
        int socket = ::accept(m_listener, nullptr, nullptr);
        std::unique_lock<std::mutex> guard(m_lock);
        // A failed accept ends the loop for good. A socket accepted during a stop is closed here,
        // because Stop will not find it in the list.
        if (socket < 0 || m_stopping) {
            if (socket >= 0)
                ::close(socket);
            return;
        }
        auto index = uint32_t(m_conns.size());
        // Connections are held by pointer, so the address given to the thread stays valid when the
        // vector grows.
        m_conns.push_back(std::unique_ptr<CGcChannelConn>(new CGcChannelConn(this, index, socket)));
        CGcChannelConn* conn = m_conns.back().get();
        conn->m_thread = std::thread([conn] { conn->Run(); });
        // Notify takes the same lock, so it has to be released first.
        guard.unlock();
        Notify();
    }
}

MsgChannel* CGcChannelServer::ChannelIfRegistered() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Tried again on each call until the client has registered its tables. The reference is then
    // kept until the destructor; the lock keeps two threads from acquiring one each.
    if (!m_channel) {
        uint32_t maxRecvBytes = 0;
        m_channel = MsgChannelAcquire(m_protocolId, 0, &maxRecvBytes);
    }
    return m_channel;
}

MsgChannel* CGcChannelServer::Channel() {
    MsgChannel* channel = ChannelIfRegistered();
    ASSERT(channel);   // the client's tables are registered before anything is sent
    return channel;
}

void CGcChannelServer::Notify() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Changing the version under the lock keeps WaitUntil from missing a change that falls
        // between its test and its wait. Callers must not hold m_lock.
        ++m_version;
    }
    m_changed.notify_all();
}

void CGcChannelServer::AddGreeting(uint32_t bytes, const void* record) {
    uint32_t id;
    std::memcpy(&id, record, 4);
    const MsgRecvEntry* entry = MsgChannelGetRecvMsg(Channel(), id);
    ASSERT(entry);
    std::vector<uint8_t> wire;
    MsgPackRecord(entry->cmds, entry->count, record, bytes, wire);
    wire[1] &= uint8_t(~(MSG_ID_CLIENT_FLAG >> 8));
    // Kept packed but not encrypted, since each connection has a key of its own. Handshake reads
    // the list without a lock, so greetings belong before the first client connects.
    m_greeting.push_back(std::move(wire));
}

void CGcChannelServer::OnMessage(uint32_t id, FGcClientHandler handler) {
    // One handler per id; a later one replaces it. The map has no lock, so register handlers
    // before the client sends.
    m_handlers[id] = std::move(handler);
}

void CGcChannelServer::OnClientMessage(CGcChannelConn& conn, const GcClientMessage& msg) {
    // The handler runs on the connection's thread, and until it returns that connection reads no
    // further input.
    auto found = m_handlers.find(msg.id);
    if (found != m_handlers.end())
        found->second(conn, msg);
}

bool CGcChannelServer::WaitUntil(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        // The version is noted before the predicate runs: if it was 7 and a change makes it 8
        // during the test, the wait ends at once and the predicate is tried again.
        uint64_t seen = m_version;
        // Predicates call accessors that take m_lock themselves, so it must be free while they
        // run.
        guard.unlock();
        if (pred())
            return true;
        guard.lock();
        if (!m_changed.wait_until(guard, deadline, [&] { return m_version != seen; })) {
            guard.unlock();
            // One last test after the time limit decides the result.
            return pred();
        }
    }
}

bool CGcChannelServer::WaitConnections(uint32_t count) {
    // Closed connections stay in the list, so they still count.
    return WaitUntil([&] { return ConnectionCount() >= count; });
}

bool CGcChannelServer::WaitMessages(size_t count) {
    return WaitUntil([&] {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_messages.size() >= count;
    });
}

bool CGcChannelServer::WaitStreamBytes(uint32_t connIndex, uint64_t bytes) {
    return WaitUntil([&] {
        CGcChannelConn* conn = Conn(connIndex);
        // Conn returns null until the connection is accepted, so the wait may start before the
        // client connects.
        return conn && conn->StreamBytes() >= bytes;
    });
}

bool CGcChannelServer::WaitEncrypted(uint32_t connIndex) {
    return WaitUntil([&] {
        CGcChannelConn* conn = Conn(connIndex);
        return conn && conn->Encrypted();
    });
}

bool CGcChannelServer::WaitClosed(uint32_t connIndex) {
    return WaitUntil([&] {
        CGcChannelConn* conn = Conn(connIndex);
        return conn && conn->Closed();
    });
}

std::vector<GcClientMessage> CGcChannelServer::Messages() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages;
}

std::vector<GcClientMessage> CGcChannelServer::Messages(uint32_t id) const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<GcClientMessage> out;
    for (const GcClientMessage& msg : m_messages)
        if (msg.id == id)
            out.push_back(msg);
    return out;
}

uint32_t CGcChannelServer::ConnectionCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return uint32_t(m_conns.size());
}

CGcChannelConn* CGcChannelServer::Conn(uint32_t index) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The pointer stays usable after the lock is released, because connections are not removed
    // from the list while the server exists.
    return index < m_conns.size() ? m_conns[index].get() : nullptr;
}

// ---- Client end ----

int CGcSocketClient::Notify(ExeSocket* socket, uint32_t code, void* record, uintptr_t* userArea) {
    CGcSocketClient* client = nullptr;
    // The connect notifications carry the client pointer that Connect passed as the key. A
    // successful one stores it in the socket's user area, where the later notifications find it.
    if (code == EXE_SOCKET_CONNECTED || code == EXE_SOCKET_CONNECT_FAILED) {
        client =
            reinterpret_cast<CGcSocketClient*>(static_cast<ExeSocketConnectRecord*>(record)->key);
        if (code == EXE_SOCKET_CONNECTED)
            *userArea = reinterpret_cast<uintptr_t>(client);
    } else {
        client = reinterpret_cast<CGcSocketClient*>(*userArea);
    }
    if (!client)
        return 1;
    std::lock_guard<std::mutex> guard(client->m_lock);
    switch (code) {
        case EXE_SOCKET_CONNECTED:
            client->m_socket = socket;
            client->m_connected = true;
            break;
        case EXE_SOCKET_CONNECT_FAILED:
            client->m_failed = true;
            break;
        case EXE_SOCKET_DATA: {
            auto* data = static_cast<ExeSocketDataRecord*>(record);
            // Each delivery becomes one queue entry, so a test can see where the chunks were
            // split.
            client->m_chunks.emplace_back(data->data, data->data + data->bytes);
            data->consumed = data->bytes;
            break;
        }
        case EXE_SOCKET_DISCONNECTED:
            client->m_disconnected = true;
            break;
        default:
            break;
    }
    client->m_changed.notify_all();
    return 1;
}

bool CGcSocketClient::Connect(uint16_t port, const void* initial, uint32_t bytes) {
    ExeAddr addr;
    if (!ExeAddrParse(&addr, u"127.0.0.1", port))
        return false;
    uint32_t socketId = 0;
    // This object's address travels as the key, so it must stay alive until the outcome of the
    // attempt is notified.
    ExeSocketConnect(&socketId, &addr, Notify, nullptr, reinterpret_cast<uintptr_t>(this), initial,
                     bytes, 0, 0, 0, 0);
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait_for(guard, WAIT_LIMIT, [&] { return m_connected || m_failed; });
    // False covers both a failed attempt and one still undecided at the time limit.
    return m_connected;
}

bool CGcSocketClient::NextChunk(std::vector<uint8_t>* out) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait_for(guard, WAIT_LIMIT, [&] { return !m_chunks.empty() || m_disconnected; });
    // Chunks that arrived before a disconnect are still handed out; false means the queue is empty
    // after the disconnect or the time limit.
    if (m_chunks.empty())
        return false;
    *out = std::move(m_chunks.front());
    m_chunks.pop_front();
    return true;
}

bool CGcSocketClient::WaitDisconnected() {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, WAIT_LIMIT, [&] { return m_disconnected; });
}

CGcSocketClient::~CGcSocketClient() {
    ExeSocket* socket;
    bool disconnected;
    {
        // The state is copied and the lock released, because WaitDisconnected below takes it
        // again.
        std::lock_guard<std::mutex> guard(m_lock);
        socket = m_socket;
        disconnected = m_disconnected;
    }
    // Without a successful connect there is no socket to shut down or delete.
    if (!socket)
        return;
    if (!disconnected) {
        ExeSocketShutdown(socket, 1);
        // Waits for the disconnect notification before deleting the socket, because that
        // notification still writes to this object.
        WaitDisconnected();
    }
    ExeSocketDelete(socket);
}
