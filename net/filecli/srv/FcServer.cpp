/*
 * Serves files over the file client's message format and carries the bytes between client and
 * server inside one process. Client bytes enter OnBytes through ProcSend or the connect event and
 * are framed for OnMessage, which updates the request queue, window and acknowledgements; Serve
 * then sends what the window admits. Replies leave through SendRaw into the network's event queue,
 * and Pump hands them to the connection side. The static transport procedures find their network
 * through s_net, so a CFcLoopbackNet must exist before the client connects or a server without its
 * own m_output sends.
 */
#include "net/filecli/srv/FcServer.h"

#include <algorithm>
#include <cstring>

#include "base/compress/Cmp.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/Log.h"
#include "platform/win32/Win32Clock.h"

// The transport procedures carry no context argument, so they reach the network through this
// pointer. That allows one CFcLoopbackNet at a time, which the constructor asserts.
static CFcLoopbackNet* s_net = nullptr;

void CFcServer::AddFile(uint32_t fileId, std::vector<uint8_t> content) {
    m_files[fileId] = std::move(content);
    // A coded form depends on the bytes of both its file and its delta base, so replacing either
    // makes it stale. Adding file 7 again drops {7, 0}, {7, 5} and {9, 7} but keeps {9, 0}. Forms
    // given through AddCoded go too, so they must be added after their files.
    std::erase_if(m_coded, [fileId](const auto& entry) {
        return entry.first.first == fileId || entry.first.second == fileId;
    });
}

// The coded form of a file (stored or compressed, whole or against a delta base).
const std::vector<uint8_t>& CFcServer::Coded(uint32_t fileId, uint32_t deltaBase) {
    // The key holds the delta base as well, since one file has different coded bytes against each
    // base. Both ids must be in m_files when the form is not cached yet, because at() throws
    // otherwise; Serve checks them first.
    auto known = m_coded.find({fileId, deltaBase});
    if (known != m_coded.end())
        return known->second;
    const std::vector<uint8_t>& content = m_files.at(fileId);
    std::vector<uint8_t> coded(content.size());
    uint32_t codedBytes = uint32_t(content.size());
    // With a limit of 1000, a file of 1000 bytes is compressed and one of 1001 is stored. A stored
    // file ignores the delta base, and its coded size equals its content size.
    if (m_storeAbove && content.size() > m_storeAbove) {
        std::copy(content.begin(), content.end(), coded.begin());
    } else {
        const std::vector<uint8_t>* old = deltaBase ? &m_files.at(deltaBase) : nullptr;
        CmpCompress(coded.data(), &codedBytes, content.data(), uint32_t(content.size()),
                    old ? old->data() : nullptr, old ? uint32_t(old->size()) : 0, 0);
        coded.resize(codedBytes);
    }
    return m_coded[{fileId, deltaBase}] = std::move(coded);
}

// m_hello is laid out with the message header's four bytes in front, and SendHello sends bytes 4
// to 31. In the body, word4 is therefore at offset 0, the dependency file at 4, the program file
// at 8 and the second program file at 24; the words between stay zero.
void CFcServer::SetHello(uint32_t depFileId, uint32_t programFileId, uint32_t programFileId2,
                         uint32_t word4) {
    memset(m_hello, 0, sizeof(m_hello));
    FcPutU32(m_hello + 4, word4);
    FcPutU32(m_hello + 8, depFileId);
    FcPutU32(m_hello + 12, programFileId);
    FcPutU32(m_hello + 28, programFileId2);
}

// The result is grouped by connection in the order they were accepted, so messages of two
// connections do not appear in order of arrival. Messages read while the server is silent are
// included.
std::vector<FcServerMessage> CFcServer::Received(uint8_t type) const {
    std::vector<FcServerMessage> out;
    for (const auto& conn : m_conns) {
        for (const FcServerMessage& msg : conn->received) {
            if (msg.type == type)
                out.push_back(msg);
        }
    }
    return out;
}

void CFcServer::SendRaw(FcServerConn* conn, const std::vector<uint8_t>& bytes) {
    if (m_output)
        return m_output(conn, bytes.data(), uint32_t(bytes.size()));
    // Deliver only queues the bytes, so the client does not react until a Pump, after the sending
    // code has moved on.
    s_net->Deliver(conn, bytes.data(), uint32_t(bytes.size()));
}

void CFcServer::SendMessage(FcServerConn* conn, uint8_t type, const std::vector<uint8_t>& body) {
    // This fault clears itself after one message. The jump stays in conn->sequence until the next
    // client message overwrites it.
    if (m_faults & FC_SERVER_FAULT_SEQUENCE_JUMP) {
        m_faults &= ~FC_SERVER_FAULT_SEQUENCE_JUMP;
        conn->sequence += 2;
    }
    std::vector<uint8_t> msg(FCMSG_HEADER_BYTES + body.size());
    FcMsgWriteHeader(msg.data(), conn->sequence, type, uint32_t(msg.size()));
    // Only the size field is falsified; the whole body still follows. The fault lasts until its
    // bit is cleared from outside.
    if (m_faults & FC_SERVER_FAULT_SHORT_SIZE)
        FcMsgWriteHeader(msg.data(), conn->sequence, type, 2);
    if (!body.empty())
        memcpy(msg.data() + FCMSG_HEADER_BYTES, body.data(), body.size());
    SendRaw(conn, msg);
}

// The file goes out at once if nothing is ahead of it and the window has room, otherwise when
// acknowledgements make room. It is sent whole unless the client named a delta base for this id
// earlier.
void CFcServer::PushFile(FcServerConn* conn, uint32_t fileId) {
    conn->queue.push_back(fileId);
    Serve(conn);
}

void CFcServer::SendHello(FcServerConn* conn) {
    SendMessage(conn, FCMSG_S_HELLO, std::vector<uint8_t>(m_hello + 4, m_hello + 32));
}

void CFcServer::OnBytes(FcServerConn* conn, const uint8_t* data, uint32_t bytes) {
    conn->in.insert(conn->in.end(), data, data + bytes);
    // The connect block has no message header, so it is cut off by its fixed length before framing
    // starts. Until it is complete connectBlock stays empty, which is how later calls know that it
    // is still due.
    if (conn->connectBlock.size() < FCMSG_CONNECT_BYTES) {
        if (conn->in.size() < FCMSG_CONNECT_BYTES)
            return;
        conn->connectBlock.assign(conn->in.begin(), conn->in.begin() + FCMSG_CONNECT_BYTES);
        conn->in.erase(conn->in.begin(), conn->in.begin() + FCMSG_CONNECT_BYTES);
        conn->sequence = conn->connectBlock[5];   // both ends start from the block's tag byte
        if (m_autoHello && !(m_faults & FC_SERVER_FAULT_SILENT))
            SendHello(conn);
    }
    while (conn->in.size() >= FCMSG_HEADER_BYTES) {
        FcMsgHeader header = FcMsgReadHeader(conn->in.data());
        // Whatever reaches the realm's port is read by the channel's table: a message the table
        // has no row for, or one whose size does not fit its row, ends the connection unread.
        const MsgTableRow* row =
            MsgTableFind(FC_TABLE, FC_TABLE_SIZE, MSG_DIR_TO_SERVER, header.type);
        // The size is checked from the header alone, before waiting for the body, so a message
        // that can never fit is refused instead of being gathered. Clearing open also stops Serve
        // on this connection.
        if (!row || !FcChannelFits(*row, header.bytes)) {
            LogMsg(2, "File server: message type %u of %u bytes refused", header.type,
                   header.bytes);
            conn->in.clear();
            conn->open = false;
            return;
        }
        // header.bytes counts the header too. An incomplete message stays in conn->in until a
        // later call brings the rest.
        if (conn->in.size() < header.bytes)
            return;
        FcServerMessage msg{header.sequence, header.type,
                            std::vector<uint8_t>(conn->in.begin() + FCMSG_HEADER_BYTES,
                                                 conn->in.begin() + header.bytes)};
        conn->in.erase(conn->in.begin(), conn->in.begin() + header.bytes);
        conn->received.push_back(msg);
        OnMessage(conn, msg);
    }
}

void CFcServer::OnMessage(FcServerConn* conn, const FcServerMessage& msg) {
    conn->sequence = msg.sequence;   // echo the step the client has reached
    if (m_faults & FC_SERVER_FAULT_SILENT)
        return;
    switch (msg.type) {
        case FCMSG_C_REQUEST:
            // The body is a row of 8-byte pairs, file id then delta base; a trailing part shorter
            // than a pair is ignored.
            for (size_t i = 0; i + 8 <= msg.body.size(); i += 8) {
                conn->queue.push_back(FcGetU32(msg.body.data() + i));
                conn->deltaOf[FcGetU32(msg.body.data() + i)] = FcGetU32(msg.body.data() + i + 4);
            }
            break;
        case FCMSG_C_ACK:
            // Clamped so the unsigned count cannot wrap: an acknowledgement of 5000 with 4000
            // outstanding leaves 0.
            conn->unacknowledged -= std::min(conn->unacknowledged, FcGetU32(msg.body.data()));
            break;
        case FCMSG_C_WINDOW:
            conn->window = FcGetU32(msg.body.data() + 4);
            break;
        case FCMSG_C_CANCEL: {
            // Names the last file it will still deliver: the one in transfer, else the next one.
            std::vector<uint8_t> body(4);
            // The file in transfer is finished although the queue is emptied. With 10 half sent
            // and 11, 12 queued, the answer names 10 and neither 11 nor 12 follows. With nothing
            // in transfer it names 11, which is put back alone; with an empty queue as well it
            // names 0.
            bool midFile = conn->sendPos < conn->sending.size();
            uint32_t last = midFile               ? conn->sendingId
                            : conn->queue.empty() ? 0
                                                  : conn->queue.front();
            FcPutU32(body.data(), last);
            conn->queue.clear();
            if (!midFile && last)
                conn->queue.push_back(last);
            SendMessage(conn, FCMSG_S_CANCEL_ACK, body);
            break;
        }
        default:
            break;
    }
    if (m_faults & FC_SERVER_FAULT_BAD_TYPE) {
        m_faults &= ~FC_SERVER_FAULT_BAD_TYPE;
        SendMessage(conn, 4, {});
    }
    // Requests fill the queue, while acknowledgements and window changes make room, so sending is
    // tried again after each message.
    Serve(conn);
}

// Sends while the client's window has room: the header of the next file, then its chunks.
void CFcServer::Serve(FcServerConn* conn) {
    // The window is tested before a chunk, not against its size, so the last chunk may overshoot.
    // With a window of 16384 and chunks of 4000, four chunks make 16000, a fifth makes 20000, and
    // sending stops until an acknowledgement brings the count below 16384. File headers need room
    // but are not counted.
    while (conn->open && conn->unacknowledged < conn->window) {
        if (conn->sendPos == conn->sending.size()) {
            if (conn->queue.empty())
                return;
            uint32_t fileId = conn->queue.front();
            conn->queue.pop_front();
            auto it = m_files.find(fileId);
            // An id the server does not hold is skipped without any answer to the client.
            if (it == m_files.end())
                continue;
            const std::vector<uint8_t>& content = it->second;
            // A base the server does not hold falls back to 0, which sends the file whole. The
            // count test keeps the lookup from adding entries for files that were pushed rather
            // than requested.
            uint32_t deltaBase = conn->deltaOf.count(fileId) ? conn->deltaOf[fileId] : 0;
            if (!m_files.count(deltaBase))
                deltaBase = 0;
            // This is a copy, because it is moved into conn->sending and may get an extra byte
            // below, while the cached form must stay intact.
            std::vector<uint8_t> coded = Coded(fileId, deltaBase);
            const uint32_t codedBytes = uint32_t(coded.size());
            m_sent.emplace_back(fileId, deltaBase);
            conn->sendingId = fileId;
            uint8_t idBytes[4];
            FcPutU32(idBytes, fileId);
            // The CRC runs over the uncompressed content followed by the four id bytes. It is thus
            // the same whether the file goes whole or as a delta, and differs from a plain CRC of
            // the content.
            uint32_t crc = CrcCompute(CrcCompute(0, content.data(), content.size()), idBytes, 4);
            if (m_faults & FC_SERVER_FAULT_BAD_CRC)
                crc ^= 1;
            std::vector<uint8_t> header(16);
            FcPutU32(header.data(), fileId);
            FcPutU32(header.data() + 4, uint32_t(content.size()));
            FcPutU32(header.data() + 8, codedBytes);
            FcPutU32(header.data() + 12, crc);
            SendMessage(conn, FCMSG_S_FILE_HEADER, header);
            // Added after the header was sent, so the announced size remains one byte short of the
            // data.
            if (m_faults & FC_SERVER_FAULT_OVERFLOW)
                coded.push_back(0);
            // From here sendPos below sending.size() means a file is in transfer. Once they are
            // equal, the next pass takes the next file from the queue.
            conn->sending = std::move(coded);
            conn->sendPos = 0;
            continue;
        }
        uint32_t chunk =
            std::min<uint32_t>(m_chunkBytes, uint32_t(conn->sending.size()) - conn->sendPos);
        // A non-zero sendPos means part of the file has gone, so this fault waits for a file
        // longer than one chunk.
        if ((m_faults & FC_SERVER_FAULT_SECOND_HEADER) && conn->sendPos) {
            SendMessage(conn, FCMSG_S_FILE_HEADER, std::vector<uint8_t>(16, 1));
            m_faults &= ~FC_SERVER_FAULT_SECOND_HEADER;
        }
        SendMessage(conn, FCMSG_S_FILE_DATA,
                    std::vector<uint8_t>(conn->sending.begin() + conn->sendPos,
                                         conn->sending.begin() + conn->sendPos + chunk));
        conn->sendPos += chunk;
        conn->unacknowledged += chunk;
    }
}

// ---- The network ----

CFcLoopbackNet::CFcLoopbackNet() {
    ASSERT(!s_net);
    s_net = this;
    m_transport = FcTransport{ProcLookup,   ProcCancelLookups, ProcConnect, ProcCancelConnects,
                              ProcSend,     ProcShutdown,      ProcRelease, ProcReadPort,
                              ProcSavePort, ProcPump,          true};
    FcSrvSetTransport(&m_transport);
    // The clock reads m_now itself, so Advance and Tick move the time the client sees. The network
    // must stay at its address while installed, as the transport is also held by pointer.
    Win32ClockSetManual(&m_now);
}

CFcLoopbackNet::~CFcLoopbackNet() {
    FcSrvSetTransport(nullptr);
    Win32ClockSetManual(nullptr);
    s_net = nullptr;
}

CFcServer* CFcLoopbackNet::AddServer(uint32_t ipv4, uint32_t port) {
    // Servers are held by pointer, so the returned address stays valid when more are added. If two
    // share an address and port, ProcConnect takes the later one.
    m_servers.push_back(std::make_unique<CFcServer>(ipv4, port));
    return m_servers.back().get();
}

void CFcLoopbackNet::Tick(uint64_t ms) {
    // Tick(700) makes steps of 300, 300 and 100 ms, with the timer and a Pump after each, so
    // answers from one step are in before the next.
    for (uint64_t done = 0; done < ms; done += 300) {
        m_now += std::min<uint64_t>(300, ms - done);
        FcSrvTimer(0);
        Pump();
    }
}

void CFcLoopbackNet::ReleaseLookups() {
    // Cleared first, so later look-ups of these names are no longer held. The released ones are
    // answered at the next Pump.
    m_heldIndexes.clear();
    for (Event& ev : m_heldLookups)
        m_events.push_back(std::move(ev));
    m_heldLookups.clear();
}

void CFcLoopbackNet::ReleaseHeld() {
    m_hold = false;
    m_holdConnects = false;
    // Held connects and held data share one queue, so a connection's connect event still comes
    // before its data.
    for (Event& ev : m_held)
        m_events.push_back(std::move(ev));
    m_held.clear();
}

void CFcLoopbackNet::Deliver(FcServerConn* conn, const uint8_t* data, uint32_t bytes) {
    (m_hold ? m_held : m_events)
        .push_back(
            Event{FCSRV_EVENT_DATA, 0, conn->id, std::vector<uint8_t>(data, data + bytes), 0});
}

void CFcLoopbackNet::Close(uint32_t connId) {
    auto it = m_links.find(connId);
    // A second close does nothing, so the client gets one disconnect per connection. The event
    // bypasses the hold; data released later for this link is dropped by Pump.
    if (it == m_links.end() || it->second.closed)
        return;
    it->second.closed = true;
    it->second.conn->open = false;
    m_events.push_back(Event{FCSRV_EVENT_DISCONNECTED, it->second.key, connId, {}, 0});
}

void CFcLoopbackNet::Pump() {
    while (!m_events.empty()) {
        // The event is taken off the queue before it is handled, because handlers queue further
        // events and the client may call Pump again through ProcPump.
        Event ev = std::move(m_events.front());
        m_events.pop_front();
        uint32_t consumed = 0;
        switch (ev.kind) {
            case EVENT_LOOKUP: {
                std::vector<FcAddr> addrs;
                for (uint32_t ip : m_lookup[ev.index])
                    addrs.push_back(FcAddrMake(
                        ip, ev.data.empty() ? FCSRV_PORT_MAIN : FcGetU32(ev.data.data())));
                FcSrvOnLookup(ev.index, uint32_t(addrs.size()), addrs.data());
                break;
            }
            case FCSRV_EVENT_CONNECT_FAILED:
                FcSrvNotify(ev.key, ev.kind, 0, nullptr, 0, nullptr);
                break;
            case FCSRV_EVENT_CONNECTED: {
                Link& link = m_links[ev.connId];
                // A zero return means the client no longer wants the connection. The link is
                // closed and the server does not get the connect block.
                if (!FcSrvNotify(ev.key, ev.kind, ev.connId, nullptr, 0, nullptr)) {
                    Close(ev.connId);
                    break;
                }
                link.server->OnBytes(link.conn, ev.data.data(), uint32_t(ev.data.size()));
                break;
            }
            case FCSRV_EVENT_DISCONNECTED:
                FcSrvNotify(ev.key, ev.kind, ev.connId, nullptr, 0, nullptr);
                break;
            case FCSRV_EVENT_DATA: {
                Link& link = m_links[ev.connId];
                if (link.closed)
                    break;
                link.pending.insert(link.pending.end(), ev.data.begin(), ev.data.end());
                // Hand the bytes over in pieces that cut messages anywhere, as a socket does.
                uint32_t piece = 1000;
                while (!link.closed && !link.pending.empty()) {
                    // The client may take less than it is offered, and the remainder is offered
                    // again with what follows it. If it takes 500 of the last 700 bytes, the other
                    // 200 wait for the next data event. If it takes nothing of 1000 out of 5000,
                    // the next offer is 2000, so a message longer than one piece still gets
                    // through.
                    uint32_t offer = std::min<uint32_t>(piece, uint32_t(link.pending.size()));
                    std::vector<uint8_t> chunk(link.pending.begin(), link.pending.begin() + offer);
                    if (!FcSrvNotify(link.key, FCSRV_EVENT_DATA, ev.connId, chunk.data(), offer,
                                     &consumed)) {
                        Close(ev.connId);
                        break;
                    }
                    ASSERT(consumed <= offer);
                    link.pending.erase(link.pending.begin(), link.pending.begin() + consumed);
                    if (consumed < offer && offer == link.pending.size() + consumed)
                        break;   // the rest waits for more bytes
                    if (!consumed)
                        piece += 1000;
                }
                break;
            }
            default:
                break;
        }
    }
}

void CFcLoopbackNet::ProcLookup(const char16_t* name, uint32_t port, uint32_t index) {
    s_net->m_lookups.push_back(name);
    std::vector<uint8_t> portBytes(4);
    FcPutU32(portBytes.data(), port);
    bool held = std::find(s_net->m_heldIndexes.begin(), s_net->m_heldIndexes.end(), index) !=
                s_net->m_heldIndexes.end();
    (held ? s_net->m_heldLookups : s_net->m_events)
        .push_back(Event{EVENT_LOOKUP, 0, 0, portBytes, index});
}

// Nothing is withdrawn: a look-up already queued is still answered.
void CFcLoopbackNet::ProcCancelLookups() {}

uint32_t CFcLoopbackNet::ProcConnect(const FcAddr* addr, const void* initial, uint32_t bytes,
                                     uintptr_t key) {
    uint32_t ip = uint32_t(addr->bytes[4]) << 24 | uint32_t(addr->bytes[5]) << 16 |
                  uint32_t(addr->bytes[6]) << 8 | addr->bytes[7];
    uint32_t port = FcAddrGetPort(*addr);
    s_net->m_connects.emplace_back(ip, port);
    uint32_t id = s_net->m_nextId++;
    CFcServer* server = nullptr;
    for (auto& s : s_net->m_servers) {
        if (s->m_ipv4 == ip && s->m_port == port)
            server = s.get();
    }
    if (!server) {
        // A refused connect is also reported through the queue, after the id has been returned,
        // and HoldConnects does not delay it.
        s_net->m_events.push_back(Event{FCSRV_EVENT_CONNECT_FAILED, key, id, {}, 0});
        return id;
    }
    // The server's side exists from here on, before the client hears of the connection, so Last()
    // already returns it while the connect is held.
    server->m_conns.push_back(std::make_unique<FcServerConn>());
    FcServerConn* conn = server->m_conns.back().get();
    conn->id = id;
    s_net->m_links[id] = Link{key, server, conn, {}, false};
    const uint8_t* p = static_cast<const uint8_t*>(initial);
    (s_net->m_holdConnects ? s_net->m_held : s_net->m_events)
        .push_back(Event{FCSRV_EVENT_CONNECTED, key, id, std::vector<uint8_t>(p, p + bytes), 0});
    return id;
}

void CFcLoopbackNet::ProcCancelConnects() {}

void CFcLoopbackNet::ProcSend(uintptr_t socket, const void* data, uint32_t bytes) {
    auto it = s_net->m_links.find(uint32_t(socket));
    ASSERT(it != s_net->m_links.end());
    if (it->second.closed)
        return;
    // The server handles the bytes inside this call; only its replies wait for Pump.
    it->second.server->OnBytes(it->second.conn, static_cast<const uint8_t*>(data), bytes);
}

void CFcLoopbackNet::ProcShutdown(uintptr_t socket) {
    s_net->Close(uint32_t(socket));
}

uint32_t CFcLoopbackNet::ProcReadPort() {
    return s_net->m_storedPort;
}

void CFcLoopbackNet::ProcSavePort(uint32_t port) {
    // Only recorded: ProcReadPort goes on answering m_storedPort.
    s_net->m_savedPorts.push_back(port);
}

void CFcLoopbackNet::ProcPump() {
    s_net->Pump();
}
