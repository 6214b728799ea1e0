// net/filecli/srv/FcServer.h: the file server, the one the development realm serves its files
// with, and the loopback network the file client's tests run it on. Single-threaded: the test
// drives everything through Pump on its own thread. The network stands in for the transport of the
// connection side (FcSrvSetTransport): look-ups answer from a table, connects reach the servers
// registered at an address and port, and every byte a server writes is handed to FcSrvNotify on the
// next Pump.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/filecli/FcInt.h"

class CFcServer;

// Faults the server can be told to commit.
enum : uint32_t {
    FC_SERVER_FAULT_SEQUENCE_JUMP = 1u << 0,   // the next message skips a sequence value
    FC_SERVER_FAULT_SECOND_HEADER = 1u << 1,   // a second file header in the middle of a file
    FC_SERVER_FAULT_OVERFLOW = 1u << 2,        // one byte more data than the header announced
    FC_SERVER_FAULT_BAD_CRC = 1u << 3,         // the header carries a wrong CRC
    FC_SERVER_FAULT_SILENT = 1u << 4,          // reads everything, answers nothing
    FC_SERVER_FAULT_BAD_TYPE = 1u << 5,        // sends a message of a type the client lacks
    FC_SERVER_FAULT_SHORT_SIZE = 1u << 6,      // a header whose size is below 4
};

struct FcServerMessage {
    uint8_t sequence;
    uint8_t type;
    std::vector<uint8_t> body;
};

// One accepted connection as the server sees it.
struct FcServerConn {
    uint32_t id = 0;
    bool open = true;
    std::vector<uint8_t> connectBlock;
    std::vector<uint8_t> in;                 // bytes not yet parsed
    std::vector<FcServerMessage> received;   // framed messages from the client, in order
    uint8_t sequence = 0;                    // echoed: the client's last sequence byte
    uint32_t window = 16384;
    uint32_t unacknowledged = 0;
    std::deque<uint32_t> queue;             // requested file ids not yet sent
    std::map<uint32_t, uint32_t> deltaOf;   // file id -> the delta base it was asked against
    std::vector<uint8_t> sending;           // compressed bytes of the file being sent
    uint32_t sendingId = 0;
    uint32_t sendPos = 0;
};

class CFcServer {
public:
    CFcServer(uint32_t ipv4, uint32_t port) : m_ipv4(ipv4), m_port(port) {}

    void AddFile(uint32_t fileId, std::vector<uint8_t> content);
    void SetHello(uint32_t depFileId, uint32_t programFileId, uint32_t programFileId2 = 0,
                  uint32_t word4 = 0);

    uint32_t m_ipv4;
    uint32_t m_port;
    uint32_t m_faults = 0;
    uint32_t m_chunkBytes = 4000;   // file data per message (larger than the in-place limit)
    // Files above this size go out stored rather than compressed (0: every file is compressed).
    // Compressing a program image takes seconds, and a server that says nothing meanwhile is
    // dropped by its clients.
    uint32_t m_storeAbove = 0;
    bool m_autoHello = true;
    std::map<uint32_t, std::vector<uint8_t>> m_files;
    // Files started, in order: {file id, delta base it was coded against (0 whole)}.
    std::vector<std::pair<uint32_t, uint32_t>> m_sent;
    std::vector<std::unique_ptr<FcServerConn>> m_conns;
    uint8_t m_hello[32] = {};
    // Where the server's bytes go; unset: to the client through the loopback network.
    std::function<void(FcServerConn*, const uint8_t*, uint32_t)> m_output;
    void OnBytes(FcServerConn* conn, const uint8_t* data, uint32_t bytes);

    // Messages of one type received on any connection.
    std::vector<FcServerMessage> Received(uint8_t type) const;
    FcServerConn* Last() { return m_conns.empty() ? nullptr : m_conns.back().get(); }
    void SendHello(FcServerConn* conn);
    void PushFile(FcServerConn* conn, uint32_t fileId);   // sends a file nobody asked for
    void SendRaw(FcServerConn* conn, const std::vector<uint8_t>& bytes);
    void SendMessage(FcServerConn* conn, uint8_t type, const std::vector<uint8_t>& body);
    // The coded forms made so far, by {file id, delta base}, and one made by an earlier server of
    // the same files (a cache of them): it is sent as it is, so it must be what Coded would make.
    const std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>& CodedForms() const {
        return m_coded;
    }
    void AddCoded(uint32_t fileId, uint32_t deltaBase, std::vector<uint8_t> coded) {
        m_coded[{fileId, deltaBase}] = std::move(coded);
    }

private:
    friend class CFcLoopbackNet;
    void OnMessage(FcServerConn* conn, const FcServerMessage& msg);
    void Serve(FcServerConn* conn);
    const std::vector<uint8_t>& Coded(uint32_t fileId, uint32_t deltaBase);

    // Coded forms already made, by {file id, delta base}: a file asked for again (by another
    // client, or by one that reconnected) is not compressed again.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> m_coded;
};

class CFcLoopbackNet {
public:
    // Installs itself as the transport and the manual clock; the destructor undoes both.
    CFcLoopbackNet();
    ~CFcLoopbackNet();

    CFcServer* AddServer(uint32_t ipv4, uint32_t port);
    // The loopback transport, for owners that install it themselves.
    const FcTransport* Transport() const { return &m_transport; }
    // Name index (0..11) -> the addresses its look-up returns (none: the look-up fails).
    void SetLookup(uint32_t index, std::vector<uint32_t> ipv4s) {
        m_lookup[index] = std::move(ipv4s);
    }
    // Look-ups of a held name index wait until ReleaseLookups (a slow name server).
    void HoldLookup(uint32_t index) { m_heldIndexes.push_back(index); }
    void ReleaseLookups();
    // Delivers queued events until none is left.
    void Pump();
    void Advance(uint64_t ms) { m_now += ms; }
    // Advances in timer steps, running the connection's timer after each.
    void Tick(uint64_t ms);

    // What the client did.
    std::vector<std::u16string> m_lookups;
    std::vector<std::pair<uint32_t, uint32_t>> m_connects;   // {ipv4, port}
    std::vector<uint32_t> m_savedPorts;
    uint32_t m_storedPort = 0;   // readPort's answer

    // While held, what the servers write waits until ReleaseHeld (a slow answer).
    void Hold() { m_hold = true; }
    void ReleaseHeld();
    // While held, connects stay in progress until ReleaseHeld (a slow TCP handshake).
    void HoldConnects() { m_holdConnects = true; }
    // Queues bytes from a server to the client.
    void Deliver(FcServerConn* conn, const uint8_t* data, uint32_t bytes);

private:
    struct Event {
        uint32_t kind;   // FCSRV_EVENT_* or LOOKUP
        uintptr_t key;
        uint32_t connId;
        std::vector<uint8_t> data;
        uint32_t index;
    };
    struct Link {
        uintptr_t key;
        CFcServer* server;
        FcServerConn* conn;
        std::vector<uint8_t> pending;   // handed to the client, not yet consumed
        bool closed;
    };
    static constexpr uint32_t EVENT_LOOKUP = 100;

    static void ProcLookup(const char16_t* name, uint32_t port, uint32_t index);
    static void ProcCancelLookups();
    static uint32_t ProcConnect(const FcAddr* addr, const void* initial, uint32_t bytes,
                                uintptr_t key);
    static void ProcCancelConnects();
    static void ProcSend(uintptr_t socket, const void* data, uint32_t bytes);
    static void ProcShutdown(uintptr_t socket);
    static void ProcRelease(uintptr_t socket) {}
    static uint32_t ProcReadPort();
    static void ProcSavePort(uint32_t port);
    static void ProcPump();
    void Close(uint32_t connId);

    uint64_t m_now = 1000000;
    std::map<uint32_t, std::vector<uint32_t>> m_lookup;
    std::vector<std::unique_ptr<CFcServer>> m_servers;
    std::map<uint32_t, Link> m_links;   // by connection id (the client's socket value)
    std::deque<Event> m_events;
    std::vector<std::pair<uintptr_t, uint32_t>> m_pendingConnects;   // {key, handle}
    uint32_t m_nextId = 1;
    bool m_hold = false;
    bool m_holdConnects = false;
    std::vector<uint32_t> m_heldIndexes;
    std::deque<Event> m_heldLookups;
    std::deque<Event> m_held;
    FcTransport m_transport;
};
