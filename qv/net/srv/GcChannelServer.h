// qv/net/srv/GcChannelServer.h: loopback servers for the client's message connections.
// A CGcChannelServer listens on 127.0.0.1, runs the server side of the key agreement and then
// speaks the channel of its protocol with the client's tables mirrored: it decodes what the
// client sends and packs what the client receives. Every accepted connection runs on its own
// thread with blocking sockets; scripted handlers run there too. The test thread configures the
// server before the client connects and reads what it saw through the locked accessors.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/msg/Msg.h"
#include "net/msg/MsgConn.h"

struct ExeSocket;
struct MsgChannel;
class CGcChannelServer;

// How a server answers the client's public value.
enum : uint32_t {
    GC_SERVER_HS_ACCEPT = 0,   // key reply (and the greeting in the same write), then messages
    GC_SERVER_HS_REFUSE = 1,   // refusal record with the refuse code, then the connection is closed
    GC_SERVER_HS_SILENT = 2,   // reads everything, answers nothing
    GC_SERVER_HS_DROP = 3,     // closes as soon as the public value arrived
};

// A message the client sent, as a native record {u32 id, fields} sized for its definition.
struct GcClientMessage {
    uint32_t id = 0;   // without the client flag
    std::vector<uint8_t> record;
    uint32_t connIndex = 0;
};

// The authentication and game channels from their tables, for a process that runs the servers
// without the client's network layer (the development realm). Start-up only.
void GcServerRegisterChannels();

// The native record size of a message the client sends, by the protocol's table: the size of
// every GcClientMessage of that id; 0 when the table defines none.
uint32_t GcServerCommandBytes(uint32_t protocolId, uint32_t id);

// The private half of the key-exchange record that MsgGetKeyExchangeParams returns.
const uint32_t* GcServerPrivateKey(uint32_t* words);

// One accepted connection. Send* may be called from any thread; writes are serialised.
class CGcChannelConn {
public:
    // Packs a native record by the client's receive definition of its id and writes it
    // encrypted, at once.
    void Send(uint32_t bytes, const void* record);
    // Plain stream bytes (several messages, a broken id word...) encrypted and written.
    void SendStream(const void* data, uint32_t bytes);
    // Bytes written as they are, outside the cipher (handshake records of a test's own).
    void SendRaw(const void* data, uint32_t bytes);
    // Closes the connection from the server's side.
    void Drop();

    uint32_t Index() const { return m_index; }
    bool Closed() const;
    bool Encrypted() const;
    // The bytes that came before the handshake, and the client's public value.
    std::vector<uint8_t> Prologue() const;
    std::vector<uint8_t> ClientPublic() const;
    // Encrypted bytes received after the key reply, whole messages or not.
    uint64_t StreamBytes() const;
    // The 20-byte key both ends derived.
    std::vector<uint8_t> Key() const;

private:
    friend class CGcChannelServer;
    CGcChannelConn(CGcChannelServer* server, uint32_t index, int socket)
        : m_server(server), m_index(index), m_socket(socket) {}
    void Run();
    bool ReadExactly(uint8_t* out, uint32_t bytes);
    bool Handshake();
    void WriteLocked(const void* data, uint32_t bytes);
    void FeedClient(const uint8_t* plain, uint32_t bytes);

    CGcChannelServer* m_server;
    uint32_t m_index;
    int m_socket;
    std::thread m_thread;
    mutable std::mutex m_writeLock;   // guards the send cipher and writes
    MsgCipher m_sendCipher = {};
    MsgCipher m_recvCipher = {};
    uint8_t m_key[MSGCONN_KEY_BYTES] = {};
    std::vector<uint8_t> m_prologue;   // guarded by the server's lock, as is what follows
    std::vector<uint8_t> m_public;
    bool m_encrypted = false;
    bool m_closed = false;
    uint64_t m_streamBytes = 0;
    // Unpacking of the client's stream (connection thread only). Bytes go in one at a time so
    // that the client flag can be taken off each id word before the unpacker sees it.
    std::vector<uint8_t> m_record;
    std::unique_ptr<CMsgUnpacker> m_unpacker;
    uint32_t m_idByte = 0;   // bytes of the current id word fed so far
    bool m_atId = true;
    bool m_protocolError = false;
};

// Scripted answer to one client message; runs on the connection's thread.
using FGcClientHandler = std::function<void(CGcChannelConn& conn, const GcClientMessage& msg)>;

class CGcChannelServer {
public:
    // protocolId names the channel whose tables both ends use; it must be registered before
    // AddGreeting and before the first message either way.
    static constexpr uint32_t IPV4_LOOPBACK = 0x7f000001;
    explicit CGcChannelServer(uint32_t protocolId);
    // Closes every connection and joins the threads.
    virtual ~CGcChannelServer();

    // Listens on address (127.0.0.1 unless given) at port (0: a free one); false when that
    // failed.
    [[nodiscard]] bool Start(uint16_t port = 0, uint32_t address = IPV4_LOOPBACK);
    uint16_t Port() const { return m_port; }

    // ---- Before the client connects ----
    // Bytes the client sends ahead of the handshake (its connect data), kept as the prologue.
    void SetPrologueBytes(uint32_t bytes) { m_prologueBytes = bytes; }
    void SetHandshake(uint32_t mode, uint32_t refuseCode = 0) {
        m_handshake = mode;
        m_refuseCode = refuseCode;
    }
    // A message packed into the same write as the key reply.
    void AddGreeting(uint32_t bytes, const void* record);
    void OnMessage(uint32_t id, FGcClientHandler handler);

    // ---- What the server saw (any thread) ----
    // Bounded waits (real time, generous): false when the state never came.
    bool WaitConnections(uint32_t count);
    bool WaitMessages(size_t count);
    bool WaitStreamBytes(uint32_t connIndex, uint64_t bytes);
    bool WaitEncrypted(uint32_t connIndex);
    bool WaitClosed(uint32_t connIndex);
    // Waits until pred holds, testing it again after every change the server sees. pred runs
    // on the calling thread without the server's lock, so it may use the accessors.
    bool WaitUntil(const std::function<bool()>& pred);

    std::vector<GcClientMessage> Messages() const;
    std::vector<GcClientMessage> Messages(uint32_t id) const;
    uint32_t ConnectionCount() const;
    // The connection accepted index-th (0 first); null before it exists.
    CGcChannelConn* Conn(uint32_t index);

protected:
    // Called on the connection's thread for every complete client message, after it is
    // recorded. The default runs the handler registered for the id.
    virtual void OnClientMessage(CGcChannelConn& conn, const GcClientMessage& msg);
    // Called on the connection's thread once the connection is encrypted.
    virtual void OnEncrypted(CGcChannelConn& conn) {}
    // Called on the connection's thread once it closed, whichever end closed it.
    virtual void OnClosed(CGcChannelConn& conn) {}
    // Closes every connection and joins the threads (the destructor does it too): a server
    // whose hooks use members of its own calls it first in its destructor.
    void Stop();

private:
    friend class CGcChannelConn;
    void AcceptLoop();
    void Notify();
    MsgChannel* Channel();
    // As Channel, but null when the client's tables are gone: a connection's thread may read
    // the client's first message only after the client shut down and released them.
    MsgChannel* ChannelIfRegistered();

    uint32_t m_protocolId;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_acceptThread;
    uint32_t m_prologueBytes = 0;
    uint32_t m_handshake = GC_SERVER_HS_ACCEPT;
    uint32_t m_refuseCode = 0;
    std::vector<std::vector<uint8_t>> m_greeting;   // packed plain messages
    std::map<uint32_t, FGcClientHandler> m_handlers;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_version = 0;   // counts changes, so that no wake-up is missed
    bool m_stopping = false;
    MsgChannel* m_channel = nullptr;   // acquired on first use
    std::vector<std::unique_ptr<CGcChannelConn>> m_conns;
    std::vector<GcClientMessage> m_messages;
};

// The client's end for tests that drive a connection themselves: an executive socket whose
// notices are queued for the test thread. Destroying it shuts the socket down and deletes it.
class CGcSocketClient {
public:
    CGcSocketClient() = default;
    ~CGcSocketClient();
    // Connects to 127.0.0.1:port sending `initial` first; waits for the connected notice.
    [[nodiscard]] bool Connect(uint16_t port, const void* initial = nullptr, uint32_t bytes = 0);
    ExeSocket* Socket() const { return m_socket; }
    // Waits for the next received chunk (as the socket delivered it); false when the connection
    // closed (Disconnected) or nothing came.
    bool NextChunk(std::vector<uint8_t>* out);
    // True when the next thing to come is the disconnected notice (bounded wait).
    bool WaitDisconnected();

private:
    static int Notify(ExeSocket* socket, uint32_t code, void* record, uintptr_t* userArea);

    ExeSocket* m_socket = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_connected = false;
    bool m_failed = false;
    bool m_disconnected = false;
    std::deque<std::vector<uint8_t>> m_chunks;
};
