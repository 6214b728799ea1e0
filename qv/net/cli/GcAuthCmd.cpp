// The authentication protocol: channel tables, connection life, handshake, keep-alive, commands.
// Client context thread only; the server object calls GcAuthOnSocket.
//
// Connection life:
//   connect notice  -> GcAuthOnSocket(1): object created, pending (flag 1, pending count + 1)
//   key agreement   -> GcAuthOnStatus(0): commands 1, 2 and 22, Nagle off, queue attached
//   hello (reply 1) -> GcAuthOnHello: the first becomes current, keep-alive, command 35
//   account data    -> reply 17 (GcAuthMsg.cpp): ready (flag 4)
//   loss            -> GcAuthLoss: no longer current; a ready account posts code 43
//   close           -> GcAuthOnSocket(3): object freed
#include "qv/net/cli/GcAuthCmd.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/os/win32/OsSystemInfo.h"
#include "base/os/win32/exe/ExeTime.h"
#include "base/rtl/Assert.h"
#include "base/rtl/Crc32.h"
#include "base/rtl/File.h"
#include "base/rtl/Log.h"
#include "base/rtl/Product.h"
#include "base/rtl/Str.h"
#include "engine/event/Event.h"
#include "net/msg/Msg.h"
#include "net/msg/MsgChannel.h"
#include "net/msg/MsgConn.h"
#include "qv/net/cli/GcAuthCmdInt.h"
#include "qv/net/cli/GcAuthMsg.h"
#include "qv/net/cli/GcConn.h"
#include "qv/net/cli/GcSrv.h"

// Keeps the client's end of the authentication channel: one object per connection, held in the
// socket's user slot, and one module state that names the current connection. Socket notices enter
// at GcAuthOnSocket, and received bytes go on to MsgConnReceive, which works with the handlers
// that GcAuthRegisterChannel bound to the table rows. Commands leave through GcAuthSendArgs, which
// needs a current connection, or through GcAuthSendArgsOn, which the handshake uses before there
// is one. The channel has to be registered before any connect, and the queue set before key
// agreement, because GcAuthOnStatus attaches whatever queue it finds then.
const uint32_t* GcAuthGetCmdDef(uint32_t id, uint32_t* count) {
    const MsgTableRow* row = MsgTableFind(GC_AUTH_TABLE, GC_AUTH_TABLE_SIZE, MSG_DIR_TO_SERVER, id);
    *count = row ? row->count : 0;
    return row ? row->words : nullptr;
}

const uint32_t* GcAuthGetMsgDef(uint32_t id, uint32_t* count) {
    const MsgTableRow* row = MsgTableFind(GC_AUTH_TABLE, GC_AUTH_TABLE_SIZE, MSG_DIR_TO_CLIENT, id);
    *count = row ? row->count : 0;
    return row ? row->words : nullptr;
}

// ---- Module state ----
struct CGcAuthState {
    // Owns the connection objects: added on socket code 1, erased and deleted on code 3.
    std::vector<CGcAuthConn*> conns;
    CGcAuthConn* current = nullptr;
    // Equals the number of connections whose GC_AUTH_CONN_PENDING flag is set; GcAuthClearPending
    // keeps the two in step.
    uint32_t pendingCount = 0;
    uint32_t language = 0;
    // Open from registration until the first hello that makes a connection current; that hello
    // takes the CRC and releases it.
    HFile serverFile = nullptr;
    uint32_t serverFileCrc = 0;
    MsgQ* queue = nullptr;
    // GcAuthReleaseChannel leaves this set, so the id stays the same if the channel is registered
    // again in the same run.
    bool machineIdMade = false;
    uint8_t machineId[16] = {};
    bool sysInfoMade = false;
    OsSystemInfo sysInfo{};
};
static CGcAuthState s_auth;

void GcAuthRegisterChannel() {
    // Both arrays have room for the whole table, so any split between the two directions fits.
    MsgSendEntry send[GC_AUTH_TABLE_SIZE];
    MsgRecvEntry recv[GC_AUTH_TABLE_SIZE];
    uint32_t sends = 0, recvs = 0;
    for (const MsgTableRow& row : GC_AUTH_TABLE) {
        if (row.dir == MSG_DIR_TO_SERVER) {
            send[sends++] = {row.words, row.count};
            continue;
        }
        // The handler is bound by message id here, so an incoming row added to the table without a
        // case in GcAuthGetMsgHandler stops at the assertion below.
        recv[recvs] = {row.words, row.count, GcAuthGetMsgHandler(row.Id())};
        ASSERT(recv[recvs].dispatch);
        ++recvs;
    }
    MsgChannelRegister(GC_PROTOCOL_AUTH, 0, send, sends, recv, recvs);
    s_auth.serverFile = FileOpenId(GC_SERVER_FILE_ID, FILE_OPEN_READ, nullptr);
    GcAuthMsgInitialize();
}

void GcAuthReleaseChannel() {
    MsgChannelRelease(GC_PROTOCOL_AUTH, 0);
    // The handle is already null here if a hello has used it up.
    HandleReleaseSafe(s_auth.serverFile);
    s_auth.serverFile = nullptr;
    GcAuthMsgShutdown();
    s_auth.current = nullptr;
    s_auth.pendingCount = 0;
    s_auth.queue = nullptr;
    s_auth.language = 0;
}

CGcAuthConn* GcAuthGetCurrent() {
    return s_auth.current;
}

void GcAuthSetQueue(MsgQ* queue) {
    s_auth.queue = queue;
}

void GcAuthSetServerFileCrc(uint32_t crc) {
    s_auth.serverFileCrc = crc;
}

uint32_t GcAuthGetServerFileCrc() {
    return s_auth.serverFileCrc;
}

uint32_t GcAuthGetChallenge() {
    return s_auth.current ? s_auth.current->challenge : 0;
}

uint32_t GcAuthGetLanguage() {
    return s_auth.language;
}

void GcAuthSendArgsOn(CGcAuthConn* conn, const uintptr_t* args, uint32_t count) {
    ASSERT(conn && conn->conn);
    MsgConnSendArgs(conn->conn, args, count);
}

bool GcAuthSendArgs(const uintptr_t* args, uint32_t count) {
    if (!s_auth.current)
        return false;
    GcAuthSendArgsOn(s_auth.current, args, count);
    return true;
}

// ---- Keep-alive ----
static void GcAuthKeepAliveTimer(const EvtHandlerHdr*, const void* payload);

static void GcAuthSendKeepAlive(CGcAuthConn* conn) {
    // Setting the lowest bit keeps the time value from being 0: a clock of 1000 goes out as 1001,
    // and 0 as 1.
    const uintptr_t args[] = {GC_AUTH_CMD_KEEP_ALIVE, uintptr_t(ExeTimeGetMs() | 1)};
    GcAuthSendArgsOn(conn, args, 2);
    // Each send arms the next one. The timer carries the connection id and not the pointer, so a
    // late timer never reaches a deleted object.
    EventSetTimer(float(GC_AUTH_KEEP_ALIVE_SECONDS), GcAuthKeepAliveTimer, conn->id);
}

static void GcAuthKeepAliveTimer(const EvtHandlerHdr*, const void* payload) {
    const auto* timer = static_cast<const EventTimerPayload*>(payload);
    // A timer armed for an earlier connection finds another id, or no current connection, and ends
    // its chain here.
    if (s_auth.current && s_auth.current->id == timer->param)
        GcAuthSendKeepAlive(s_auth.current);
}

// ---- Machine id ----
void GcGetMachineId(uint8_t out[16]) {
    ASSERT(out);
    if (!s_auth.machineIdMade) {
        char16_t name[256];
        OsGetComputerName(256, name);
        uint32_t hash = StrHashI(name);
        uint32_t count = 0;
        bool have = false;
        if (HFile file = FileOpenIdEx(nullptr, GC_MACHINE_ID_FILE_ID, GC_MACHINE_ID_STREAM,
                                      FILE_OPEN_READ, nullptr)) {
            uint32_t bytes = 0;
            const auto* data = static_cast<const uint8_t*>(FileLock(file, &bytes));
            // Only a record of exactly 16 + 4 + 4 bytes is read; with any other size the count
            // stays 0 and a new id is made.
            if (data && bytes == 24) {
                uint32_t storedHash;
                memcpy(&count, data + 16, 4);
                memcpy(&storedHash, data + 20, 4);
                // A changed computer name normally calls for a new id, but only while the stored
                // count is at most 2. The first id is stored with count 1, a rename gives 2,
                // another gives 3, and from then on the stored id is kept whatever the name.
                if (storedHash == hash || count > 2) {
                    memcpy(s_auth.machineId, data, 16);
                    have = true;
                }
            }
            if (data)
                FileUnlock(file, data);
            HandleRelease(file);
        }
        if (!have) {
            if (OsCreateGuid(s_auth.machineId)) {
                uint8_t record[24];
                memcpy(record, s_auth.machineId, 16);
                // Counts the ids made so far, carrying on from the record that was just turned
                // down.
                uint32_t next = count + 1;
                memcpy(record + 16, &next, 4);
                memcpy(record + 20, &hash, 4);
                if (HFile file = FileOpenIdEx(nullptr, GC_MACHINE_ID_FILE_ID, GC_MACHINE_ID_STREAM,
                                              FILE_OPEN_WRITE, nullptr)) {
                    (void)FileWrite(file, record, sizeof record);
                    HandleRelease(file);
                }
            } else {
                // Without a GUID the id is all zeros for this run. It is not written to the file,
                // so the next run tries again.
                memset(s_auth.machineId, 0, 16);
            }
        }
        s_auth.machineIdMade = true;
    }
    memcpy(out, s_auth.machineId, 16);
}

void GcAuthTestResetMachineId() {
    s_auth.machineIdMade = false;
}

void GcSetLanguage(uint32_t language) {
    if (language > GC_AUTH_LANGUAGE_MAX || language == s_auth.language)
        return;
    // Kept even when there is no current connection to send it on; GcAuthOnStatus sends the kept
    // value during a later handshake.
    s_auth.language = language;
    const uintptr_t args[] = {GC_AUTH_CMD_LANGUAGE, language};
    (void)GcAuthSendArgs(args, 2);
}

// ---- Status ----
int32_t GcAuthGetStatus(uint32_t* id) {
    // A current connection outranks pending ones, so further attempts still under way do not turn
    // the status back to -1.
    if (s_auth.current) {
        if (id)
            *id = s_auth.current->id;
        return 0;
    }
    if (s_auth.pendingCount)
        return -1;
    // With nothing current and nothing pending there has to be a failure to report, as 0 would
    // tell the caller that it is connected.
    int32_t error = GcConnGetAuthError();
    ASSERT(error);
    return error;
}

bool GcAuthIsReady() {
    return s_auth.current && (s_auth.current->flags & GC_AUTH_CONN_READY);
}

void GcAuthLogout(uint32_t value) {
    if (!s_auth.current) {
        (void)GcAuthGetStatus(nullptr);
        return;
    }
    const uintptr_t args[] = {GC_AUTH_CMD_LOGOUT, value};
    GcAuthSendArgsOn(s_auth.current, args, 2);
    // The connection itself stays current and can serve another login. With the flag cleared, a
    // later loss posts no character state.
    s_auth.current->flags &= ~GC_AUTH_CONN_READY;
}

void GcAuthSendSystemInfo(CGcAuthConn* conn) {
    // The system data is gathered once per run and kept in the module state, whose address goes
    // into the argument list.
    if (!s_auth.sysInfoMade) {
        OsGetSystemInfo(&s_auth.sysInfo);
        s_auth.sysInfoMade = true;
    }
    uint8_t machineId[16];
    GcGetMachineId(machineId);
    const uintptr_t args[] = {GC_AUTH_CMD_SYSTEM_INFO, sizeof(OsSystemInfo),
                              reinterpret_cast<uintptr_t>(&s_auth.sysInfo),
                              reinterpret_cast<uintptr_t>(machineId)};
    GcAuthSendArgsOn(conn, args, 4);
}

// ---- Connection life ----
static void GcAuthClearPending(CGcAuthConn* conn) {
    // Hello, loss and close all come through here; the flag makes sure that each connection is
    // subtracted only once.
    if (conn->flags & GC_AUTH_CONN_PENDING) {
        conn->flags &= ~GC_AUTH_CONN_PENDING;
        ASSERT(s_auth.pendingCount);
        --s_auth.pendingCount;
    }
}

static void GcAuthLeaveCurrent(CGcAuthConn* conn) {
    if (s_auth.current == conn) {
        s_auth.current = nullptr;
        // The timer is found by handler and id together, the same pair that GcAuthSendKeepAlive
        // armed it with.
        EventKillTimer(GcAuthKeepAliveTimer, conn->id);
    }
}

static void GcAuthLoss(CGcAuthConn* conn) {
    GcAuthClearPending(conn);
    // Has to come before the post below: GcAuthPostCharacterState works out its value from the
    // current connection, and must find the account no longer ready so that it posts 0. The object
    // itself lives on until socket code 3.
    GcAuthLeaveCurrent(conn);
    if (conn->flags & GC_AUTH_CONN_READY) {
        conn->flags &= ~GC_AUTH_CONN_READY;
        LogMsg(0, "Login server connection lost");
        GcAuthPostCharacterState();
    }
}

static int GcAuthOnStatus(void* param, uint32_t code) {
    auto* conn = static_cast<CGcAuthConn*>(param);
    if (code)
        return 0;
    struct {
        uint32_t id;
        char16_t user[32];
        char16_t computer[32];
    } names{};
    // 4 + 32 * 2 + 32 * 2 = 132. The structure is sent as it lies in memory, so padding or a
    // changed array size would break the command.
    static_assert(sizeof(names) == 132, "command 1 as a native record");
    names.id = GC_AUTH_CMD_HOST_NAMES;
    OsGetUserName(32, names.user);
    OsGetComputerName(32, names.computer);
    MsgConnSend(conn->conn, sizeof names, &names);
    uint8_t machineId[16];
    GcGetMachineId(machineId);
    const uintptr_t version[] = {GC_AUTH_CMD_VERSION, ProductGetBuildId(),
                                 reinterpret_cast<uintptr_t>(machineId)};
    GcAuthSendArgsOn(conn, version, 3);
    // 0 is the starting value and is not announced.
    if (s_auth.language) {
        const uintptr_t language[] = {GC_AUTH_CMD_LANGUAGE, s_auth.language};
        GcAuthSendArgsOn(conn, language, 2);
    }
    // The opening commands are flushed while the connection still has its first settings; Nagle
    // and the queue change only afterwards.
    MsgConnFlush(conn->conn);
    MsgConnSetNagle(conn->conn, 0);
    MsgConnSetQueue(conn->conn, s_auth.queue);
    return 1;
}

int GcAuthOnHello(const void* record, void* param) {
    auto* conn = static_cast<CGcAuthConn*>(param);
    struct Hello {
        uint32_t id, challenge, territory, word2, word3;
    } hello;
    memcpy(&hello, record, sizeof hello);
    // Kept for each connection, though GcAuthGetChallenge reads only the current one's.
    conn->challenge = hello.challenge;
    // Several connections may be pending at once and the first hello wins. A hello that finds a
    // current connection only updates the challenge and the territory.
    if (!s_auth.current) {
        s_auth.current = conn;
        GcAuthSendKeepAlive(conn);
        if (s_auth.serverFile) {
            uint32_t bytes = 0;
            const void* data = FileLock(s_auth.serverFile, &bytes);
            // A file that cannot be locked counts as CRC 0. Later hellos skip this block and send
            // the kept value, which a received server file may have replaced.
            s_auth.serverFileCrc = data ? CrcCompute(0, data, bytes) : 0;
            if (data)
                FileUnlock(s_auth.serverFile, data);
            HandleRelease(s_auth.serverFile);
            s_auth.serverFile = nullptr;
        }
        const uintptr_t args[] = {GC_AUTH_CMD_SERVER_FILE_CRC, s_auth.serverFileCrc};
        GcAuthSendArgsOn(conn, args, 2);
        GcAuthClearPending(conn);
    }
    GcAccount& account = GcAuthGetAccount();
    account.serverTerritory = int32_t(hello.territory);
    account.serverTerritoryStatus = 0;
    (void)GcPost(GC_CODE_SERVER_TERRITORY, &hello.territory, 4);
    return 1;
}

bool GcAuthOnSocket(uint32_t code, ExeSocket* socket, uint32_t bytes, const void* data,
                    uintptr_t* userSlot) {
    auto* conn = userSlot ? reinterpret_cast<CGcAuthConn*>(*userSlot) : nullptr;
    switch (code) {
        case 0: {
            // Code 0 replaces the preferred server with an empty address, so the one saved by an
            // earlier connect notice is forgotten.
            const ExeAddr none{};
            GcSavePreferredAuthServer(&none);
            return false;
        }
        case 1: {
            // Once a connection is current, further ones are turned down before an object is made
            // for them.
            if (s_auth.current)
                return false;
            const auto* notice = static_cast<const GcConnNotice*>(data);
            auto* object = new CGcAuthConn;
            object->id = notice->recordId;
            object->socket = socket;
            uint32_t paramBytes = 0;
            const void* params = MsgGetKeyExchangeParams(&paramBytes);
            object->conn = MsgConnOpen(socket, GC_PROTOCOL_AUTH, GcAuthOnStatus, paramBytes, params,
                                       GC_NOTICE_RANDOM_BYTES, notice->random);
            ASSERT(object->conn);   // the channel is registered before any connect
            s_auth.conns.push_back(object);
            ++s_auth.pendingCount;
            object->flags |= GC_AUTH_CONN_PENDING;
            *userSlot = reinterpret_cast<uintptr_t>(object);
            GcSavePreferredAuthServer(&notice->address);
            return true;
        }
        case 2:
            // The object stays in the user slot, since code 3 still has to free it.
            if (conn)
                GcAuthLoss(conn);
            return false;
        case 3:
            if (conn) {
                GcAuthClearPending(conn);
                GcAuthLeaveCurrent(conn);
                // Cleared without an event: code 43 for a lost connection comes from GcAuthLoss
                // alone.
                conn->flags &= ~GC_AUTH_CONN_READY;
                MsgConnClose(conn->conn, 0, 0);
                s_auth.conns.erase(std::find(s_auth.conns.begin(), s_auth.conns.end(), conn));
                delete conn;
                *userSlot = 0;
            }
            return false;
        case 4:
            if (!conn)
                return false;
            // The connection object is passed along as the parameter that the message handlers
            // receive. A failed receive is treated like a loss.
            if (!MsgConnReceive(conn->conn, data, bytes, conn)) {
                GcAuthLoss(conn);
                return false;
            }
            return true;
        default:
            ASSERT_NO_CASE(code);
            return false;
    }
}
